/*
 * Turns the figures that benchmarks leave in one shared Results object into plain-text tables, and
 * supplies the median and quantile that reduce samples to such figures. PrintTables goes through
 * the groups in a fixed sequence, formats their figures as strings and collects them in a Table,
 * which needs its rows complete before it can work out column widths. Where a group has targets, a
 * cell says "ok" or names the limits missed. A group has to finish before PrintTables runs for its
 * rows to appear.
 */
#include "bench/results.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "bench/bench_env.h"

namespace bench {

namespace {

// Fields never hold spaces, so a row splits on whitespace.
std::string Word(std::string s) {
    // Each blank becomes one underscore, so a non-empty cell keeps its length and Table::Print can
    // pad from the raw size. An empty field becomes "-", since a missing word would shift the
    // later columns.
    std::replace(s.begin(), s.end(), ' ', '_');
    std::replace(s.begin(), s.end(), '\t', '_');
    return s.empty() ? "-" : s;
}

std::string Num(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. The first match stands for the whole machine. If the file cannot be
        // opened, getline fails at once and "unknown" is returned.
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "unknown";
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "-" : one;
}

// Rows of words printed as aligned columns.
class Table {
public:
    // The header is stored as row 0, so it counts towards the column widths, and Empty has to
    // compare with 1 instead of 0.
    explicit Table(std::vector<std::string> header) { m_rows.push_back(std::move(header)); }
    void Add(std::vector<std::string> row) { m_rows.push_back(std::move(row)); }
    void Print(std::FILE* out, const char* name) const {
        std::vector<std::size_t> width;
        for (const auto& row : m_rows) {
            width.resize(std::max(width.size(), row.size()));
            for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
        }
        std::fprintf(out, "table %s\n", name);
        for (const auto& row : m_rows) {
            std::string line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                line += Word(row[i]);
                // Pads to the column width plus two: in a column 9 wide, "car" is followed by 9 -
                // 3 + 2 = 8 spaces. The last cell gets no padding.
                if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
            }
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fprintf(out, "\n");
    }
    bool Empty() const { return m_rows.size() <= 1; }

private:
    std::vector<std::vector<std::string>> m_rows;
};

// Sets the row order of the compose, webp and process tables, which look these names up one by
// one. A result stored under another name gets no row there, so a new effect must be added here.
const char* kEffectOrder[] = {"balloon", "car", "car2", "car3", "castle", "fireworks", "plane", "steamship"};

}  // namespace

Results& GlobalResults() {
    static Results results;
    return results;
}

// Takes a copy, so sorting leaves the caller's samples in order. An even count averages the two
// middle values: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Ranks count from 1, indices from 0: with 5 values and p = 0.5, ceil(2.5) is rank 3, so index
    // 2. Rank 0, from p = 0, maps to index 0 so that the unsigned subtraction does not wrap, and
    // min keeps the index within the values.
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void PrintTables(const Results& r, std::FILE* out) {
    std::fprintf(out, "giftfx-bench tables 1\n");
    std::fprintf(out, "machine cpu=%s cores=%ld load1=%s clock=%s\n\n", Word(CpuModel()).c_str(),
                 ::sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str(), WorkClockName());

    Table compose({"effect", "frames", "runs", "median_ms", "worst_ms", "worst_frame", "mean_ms", "floor_median_ms",
                   "compose_per_floor", "MB_written", "x1.5_median_ms", "x1.5_per_s2", "x2_median_ms", "x2_per_s2",
                   "targets"});
    for (const char* name : kEffectOrder) {
        auto it = r.compose.find(name);
        if (it == r.compose.end()) continue;
        const ComposeRow& c = it->second;
        // Without a floor total the ratio is 0, which passes the floor check below.
        const double ratio = c.floorTotalMs > 0 ? c.composeTotalMs / c.floorTotalMs : 0;
        std::string miss;
        // The labels spell the limits out as text, so changing a constant in results.h means
        // changing its label too. Each label brings a trailing comma, and the last one is popped
        // when the list is complete.
        if (c.medianMs > kMedianFrameTargetMs) miss += "median>0.5ms,";
        if (c.worstMs > kWorstFrameTargetMs) miss += "worst>1.5ms,";
        if (ratio > kComposeFloorTarget) miss += "floor>2x,";
        // At scale s a frame has s^2 times the pixels: its cost against s^2 times the 1x cost.
        const double per15 = c.medianMs > 0 ? c.median15Ms / (2.25 * c.medianMs) : 0;
        // For example, 2.0 ms at scale 2 against 0.4 ms at 1 gives 2.0 / (4 * 0.4) = 1.25, over
        // the 1.2 allowed. A scaled median left at 0 gives 0 and raises no miss.
        const double per2 = c.medianMs > 0 ? c.median2Ms / (4.0 * c.medianMs) : 0;
        if (per15 > kScaledCostTarget) miss += "x1.5>1.2s2,";
        if (per2 > kScaledCostTarget) miss += "x2>1.2s2,";
        if (!miss.empty()) miss.pop_back();
        compose.Add({name, std::to_string(c.frames), std::to_string(c.runs), Num(c.medianMs, 3), Num(c.worstMs, 3),
                     std::to_string(c.worstFrame), Num(c.meanMs, 3), Num(c.floorMedianMs, 3), Num(ratio, 2),
                     Num(c.mbWritten, 1), Num(c.median15Ms, 3), Num(per15, 2), Num(c.median2Ms, 3), Num(per2, 2),
                     miss.empty() ? "ok" : miss});
    }
    if (!compose.Empty()) compose.Print(out, "compose");

    Table webp({"effect", "frames", "file_KiB", "decode_ms", "compose_ms", "decode_per_compose", "targets"});
    for (const char* name : kEffectOrder) {
        auto it = r.webp.find(name);
        if (it == r.webp.end()) continue;
        const WebpRow& w = it->second;
        auto c = r.compose.find(name);
        std::string composeMs = "-", ratio = "-", verdict = "-";
        // The ratio needs the compose group's mean for the same effect; without one the three
        // cells stay "-". With 3 ms of decoding over 0.5 ms of composing they read 0.500, 6.00 and
        // ok.
        if (c != r.compose.end() && c->second.meanMs > 0) {
            const double q = w.decodeMeanMs / c->second.meanMs;
            composeMs = Num(c->second.meanMs, 3);
            ratio = Num(q, 2);
            verdict = q >= kDecodeComposeTarget ? "ok" : "decode<5x";
        }
        webp.Add({name, std::to_string(w.frames), Num(w.fileKiB, 0), Num(w.decodeMeanMs, 3), composeMs, ratio, verdict});
    }
    if (!webp.Empty()) webp.Print(out, "webp");

    Table process({"effect", "compositor", "frames", "runs", "play_s", "giftfx_pct", "xserver_pct", "picom_pct",
                   "targets", "first_play_giftfx_pct", "xserver_own_pct"});
    Table frame({"effect", "compositor", "frames", "giftfx_ms", "compose_ms", "present_ms", "diff_ms", "mask_ms",
                 "push_ms", "loop_ms", "start_ms", "masks", "wakeups_per_frame"});
    // "sway": the Wayland backend; sway is server and compositor in one, its share under xserver_pct.
    for (const char* mode : {"none", "picom", "sway"}) {
        for (const char* name : kEffectOrder) {
            // Keys join effect and mode, as in "balloon/picom". One ProcessRow feeds both tables,
            // so their rows come in the same order.
            auto it = r.process.find(std::string(name) + "/" + mode);
            if (it == r.process.end()) continue;
            const ProcessRow& p = it->second;
            // Both "picom" and "sway" count as composited: they get the tighter giftfx limit and
            // no check of the server's share. In bare mode a negative serverOwnPct means there is
            // no such figure, and the check falls back to serverPct.
            const bool composited = std::string(mode) != "none";
            std::string miss;
            if (composited && p.giftfxPct > kGiftfxCompositedPctTarget) miss += "giftfx>1.5%,";
            if (!composited && p.giftfxPct > kGiftfxBarePctTarget) miss += "giftfx>3%,";
            // The server's share that our requests cause: without the refill of what the outline uncovers.
            if (!composited && (p.serverOwnPct < 0 ? p.serverPct : p.serverOwnPct) > kServerBarePctTarget)
                miss += "xserver>3%,";
            if (!miss.empty()) miss.pop_back();
            process.Add({name, mode, std::to_string(p.frames), std::to_string(p.runs), Num(p.playS, 2),
                         Num(p.giftfxPct, 2), Num(p.serverPct, 2), p.compositorPct >= 0 ? Num(p.compositorPct, 2) : "-",
                         miss.empty() ? "ok" : miss, Num(p.firstGiftfxPct, 2),
                         p.serverOwnPct >= 0 ? Num(p.serverOwnPct, 2) : "-"});
            // The present_ms cell is the sum of the three cells after it: 0.1 diff, 0.05 mask and
            // 0.2 push print as 0.350.
            frame.Add({name, mode, std::to_string(p.frames), Num(p.giftfxMsPerFrame, 3), Num(p.composeMs, 3),
                       Num(p.diffMs + p.maskMs + p.pushMs, 3), Num(p.diffMs, 3), Num(p.maskMs, 3), Num(p.pushMs, 3),
                       Num(p.loopMs, 3), Num(p.startMs, 1), p.masks >= 0 ? std::to_string(p.masks) : "-",
                       p.wakeupsPerFrame >= 0 ? Num(p.wakeupsPerFrame, 2) : "-"});
        }
    }
    if (!process.Empty()) process.Print(out, "process");
    if (!frame.Empty()) frame.Print(out, "process_frame");

    Table peer({"peer", "effect", "frames", "peer_ms", "giftfx_ms", "peer_per_giftfx", "targets"});
    for (const auto& [key, p] : r.peer) {
        // Splits at the first slash. In a key without one, find returns npos and npos + 1 wraps to
        // 0, so both cells show the whole key.
        const std::string renderer = key.substr(0, key.find('/'));
        const std::string effect = key.substr(key.find('/') + 1);
        const double q = p.giftfxMs > 0 ? p.peerMs / p.giftfxMs : 0;
        peer.Add({renderer, effect, std::to_string(p.frames), Num(p.peerMs, 3), Num(p.giftfxMs, 3), Num(q, 2),
                  q >= kPeerTarget ? "ok" : "peer<5x"});
    }
    if (!peer.Empty()) peer.Print(out, "peer");

    Table gifts({"gift", "format", "frames", "paints", "decode_ms", "compose_ms", "frame_ms", "floor_ms",
                 "decode_per_floor", "held_MiB", "box_frame_MiB", "file_MiB", "rss_growth_MiB", "first_frame_ms",
                 "first_interval_ms", "targets"});
    for (const auto& [name, g] : r.fileGifts) {
        std::string miss;
        // The limit grows with the gift's box: at 1.5 MiB a frame, up to 4.5 MiB may be held.
        if (g.heldMiB > kFileGiftFramesHeldTarget * g.boxFrameMiB) miss += "held>3frames,";
        if (g.firstFrameMs > g.firstIntervalMs) miss += "first>interval,";
        // A negative floorMs means there is nothing to compare with: the check is skipped and both
        // floor cells print "-". With a floor of 1 ms, 1.2 ms of decoding gives 1.20 and misses
        // the 1.1 limit.
        const double q = g.floorMs > 0 ? g.decodeMs / g.floorMs : 0;
        if (g.floorMs > 0 && q > kFileGiftFloorTarget) miss += "decode>floor,";
        if (!miss.empty()) miss.pop_back();
        gifts.Add({name, g.format, std::to_string(g.frames), std::to_string(g.paints), Num(g.decodeMs, 3),
                   Num(g.composeMs, 3), Num(g.decodeMs + g.composeMs, 3), g.floorMs >= 0 ? Num(g.floorMs, 3) : "-",
                   g.floorMs > 0 ? Num(q, 2) : "-", Num(g.heldMiB, 2), Num(g.boxFrameMiB, 2), Num(g.fileMiB, 2),
                   Num(g.rssGrowthMiB, 2), Num(g.firstFrameMs, 2), Num(g.firstIntervalMs, 0),
                   miss.empty() ? "ok" : miss});
    }
    if (!gifts.Empty()) gifts.Print(out, "file_gifts");

    Table decode({"format", "files", "Mpix", "ms_per_Mpix", "file_MB_per_s"});
    for (const char* name : {"webp", "png", "jpeg"}) {
        auto it = r.decode.find(name);
        if (it == r.decode.end()) continue;
        const DecodeRow& d = it->second;
        decode.Add({name, std::to_string(d.files), Num(d.megapixels, 3), Num(d.msPerMpix, 2), Num(d.mbPerS, 1)});
    }
    if (!decode.Empty()) decode.Print(out, "decode");

    if (r.haveHost) {
        Table host({"texts", "rtt_median_us", "rtt_p99_us", "rtt_max_us", "texts_per_s", "pipelined_per_s"});
        const HostRow& h = r.host;
        host.Add({std::to_string(h.texts), Num(h.rttMedianUs, 1), Num(h.rttP99Us, 1), Num(h.rttMaxUs, 1),
                  Num(h.sequentialPerS, 0), Num(h.pipelinedPerS, 0)});
        host.Print(out, "host");
    }
    Table flood({"run", "texts", "senders", "answered_per_s", "accepted", "busy", "waiting", "keys", "rss_before_MiB",
                 "rss_peak_MiB", "rss_after_MiB", "bytes_per_gift", "string_bytes", "bytes_per_key", "targets"});
    for (const char* run : {"queue", "busy"}) {
        auto it = r.flood.find(run);
        if (it == r.flood.end()) continue;
        const FloodRow& f = it->second;
        std::string miss;
        // The measured growth includes the gift's strings, so their size is added to the limit:
        // with 300 bytes of strings, 812 are allowed. A negative bytesPerGift means no gift
        // waited, and skips the check.
        if (f.bytesPerGift >= 0 && f.bytesPerGift > kFloodGiftBytesTarget + f.stringBytes) miss += "gift>512B,";
        if (f.bytesPerKey > kFloodKeyBytesTarget) miss += "key>32B,";
        if (f.rssAfterMiB - f.rssBeforeMiB > kFloodRssBackMiBTarget) miss += "rss_after>5MiB,";
        if (!miss.empty()) miss.pop_back();
        flood.Add({run, std::to_string(f.texts), std::to_string(f.senders), Num(f.answeredPerS, 0),
                   std::to_string(f.accepted), std::to_string(f.busy), std::to_string(f.waitingGifts),
                   std::to_string(f.keys), Num(f.rssBeforeMiB, 1), Num(f.rssPeakMiB, 1), Num(f.rssAfterMiB, 1),
                   f.bytesPerGift >= 0 ? Num(f.bytesPerGift, 0) : "-", f.stringBytes >= 0 ? Num(f.stringBytes, 0) : "-",
                   Num(f.bytesPerKey, 1), miss.empty() ? "ok" : miss});
    }
    if (!flood.Empty()) flood.Print(out, "flood");
    if (r.haveStartup) {
        Table start({"runs", "first_frame_median_ms", "first_frame_min_ms", "first_frame_max_ms",
                     "effect_started_median_ms"});
        const StartupRow& s = r.startup;
        start.Add({std::to_string(s.runs), Num(s.firstFrameMedianMs, 1), Num(s.firstFrameMinMs, 1),
                   Num(s.firstFrameMaxMs, 1), Num(s.effectStartedMedianMs, 1)});
        start.Print(out, "startup");
    }
    // The two memory figures are recorded separately, so either one is enough for a row, and the
    // other prints "-".
    if (r.haveMemory || r.memory.imageCacheMiB > 0) {
        Table mem({"effects_played", "peak_rss_MiB", "image_cache_MiB"});
        const MemoryRow& m = r.memory;
        mem.Add({r.haveMemory ? std::to_string(m.effectsPlayed) : "-", r.haveMemory ? Num(m.peakRssMiB, 1) : "-",
                 m.imageCacheMiB > 0 ? Num(m.imageCacheMiB, 1) : "-"});
        mem.Print(out, "memory");
    }
    if (!r.errors.empty()) {
        Table errors({"item", "reason"});
        // A reason may carry a child's output over several lines. Word does not replace newlines,
        // so the text is cut at the first one to keep the error on one row; without a newline,
        // npos keeps it whole.
        for (const auto& [item, why] : r.errors) errors.Add({item, why.substr(0, why.find('\n'))});
        errors.Print(out, "errors");
    }
}

}  // namespace bench
