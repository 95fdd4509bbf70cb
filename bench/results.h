#pragma once
// What each benchmark found, kept for the tables printed at the end of a run. The tables' layout
// is read by machines: columns are only ever added at the end of a row.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

/// Targets the tables check.
inline constexpr double kMedianFrameTargetMs = 0.5;
inline constexpr double kWorstFrameTargetMs = 1.5;
inline constexpr double kComposeFloorTarget = 2.0;
/// A frame at scale s costs at most this times s^2 times its cost at 1.
inline constexpr double kScaledCostTarget = 1.2;
inline constexpr double kDecodeComposeTarget = 5.0;
/// The whole process on a display: % of one core while an effect plays.
inline constexpr double kGiftfxCompositedPctTarget = 1.5;
inline constexpr double kGiftfxBarePctTarget = 3.0;
inline constexpr double kServerBarePctTarget = 3.0;
/// A peer renderer's time per frame over giftfx's, at least.
inline constexpr double kPeerTarget = 5.0;
/// A file gift: frames held while playing, in frames of its box, at most.
inline constexpr double kFileGiftFramesHeldTarget = 3.0;
/// A WebP gift's decoding per frame over libwebp's own decode of the file, at most (noise allowed).
inline constexpr double kFileGiftFloorTarget = 1.1;

struct ComposeRow {
    int frames = 0;
    int runs = 0;
    double medianMs = 0;        ///< median over frames of each frame's median over runs
    double worstMs = 0;         ///< the slowest frame (its median over runs)
    double meanMs = 0;          ///< total / frames
    double floorMedianMs = 0;
    double composeTotalMs = 0;  ///< one play, summed over frames
    double floorTotalMs = 0;
    double mbWritten = 0;       ///< MB the drawing of one play writes
    int worstFrame = 0;         ///< paint index of the slowest frame
    double median15Ms = 0;      ///< the median frame on a screen at 1.5, measured in the same run
    double median2Ms = 0;       ///< the same at 2
};

struct WebpRow {
    int frames = 0;
    double fileKiB = 0;
    double decodeMeanMs = 0;  ///< per frame
    double decodeWorstMs = 0;
};

struct DecodeRow {
    int files = 0;
    double megapixels = 0;   ///< all files together
    double msPerMpix = 0;
    double mbPerS = 0;       ///< file bytes per second
};

struct HostRow {
    int texts = 0;
    double rttMedianUs = 0;
    double rttP99Us = 0;
    double rttMaxUs = 0;
    double sequentialPerS = 0;  ///< one client waiting for each answer
    double pipelinedPerS = 0;   ///< one client keeping 32 texts in flight
};

struct StartupRow {
    int runs = 0;
    double firstFrameMedianMs = 0;  ///< exec -> first presented frame (the probe)
    double firstFrameMinMs = 0;
    double firstFrameMaxMs = 0;
    double effectStartedMedianMs = 0;  ///< exec -> giftfx's "effect started" line
};

struct MemoryRow {
    double peakRssMiB = 0;     ///< giftfx after all six effects played once
    double imageCacheMiB = 0;  ///< decoded pictures held by the cache (in-process count)
    int effectsPlayed = 0;
};

struct ProcessRow {
    int frames = 0;          ///< paints while the effect played
    int runs = 0;
    double playS = 0;        ///< "effect started" -> "effect finished", wall
    double giftfxPct = 0;    ///< giftfx's CPU over that time, % of one core
    double serverPct = 0;    ///< the X server's
    /// The X server's with the window beneath left unpainted where the outline uncovers it: what
    /// giftfx's own requests cost it (no compositor only; -1 otherwise).
    double serverOwnPct = -1;
    double compositorPct = -1;  ///< picom's; -1 without one
    double giftfxMsPerFrame = 0;  ///< giftfx's CPU / frames
    double composeMs = 0;    ///< per frame
    double diffMs = 0;       ///< per frame: finding what changed, keeping the last frame
    double maskMs = 0;       ///< per frame: the shape mask
    double pushMs = 0;       ///< per frame: converting and sending pixels
    double loopMs = 0;       ///< per frame: everything else (events, timers, the socket to the server)
    double startMs = 0;      ///< once: the effect's start (pictures, the banner's layout)
    int masks = -1;          ///< outline updates sent (the backend's exit counter, both plays)
    double firstGiftfxPct = 0;  ///< giftfx's share in the process's first play of the effect
    double wakeupsPerFrame = -1;  ///< the event loop's sleeps over the play / frames
};

struct PeerRow {
    int frames = 0;
    double peerMs = 0;    ///< the peer's mean over frames of each frame's median
    double giftfxMs = 0;  ///< giftfx composing the same frames: mean per frame, median of the passes
};

struct FileGiftRow {
    std::string format;      ///< "webp" or "lottie"
    int frames = 0;          ///< of one play
    int paints = 0;          ///< paints of the whole effect (all loops)
    double decodeMs = 0;     ///< per frame: decoding (WebP) or rendering (Lottie), mean over frames, median of passes
    double composeMs = 0;    ///< per paint: composing the overlay's frame, mean over paints
    double floorMs = -1;     ///< per frame: libwebp's own WebPAnimDecoder over the same file; -1 for Lottie
    double heldMiB = 0;      ///< what the playing animation holds: decoder state and frames (file bytes apart)
    double fileMiB = 0;      ///< the file held for the decoder
    double boxFrameMiB = 0;  ///< one frame of the gift's box, 4 bytes a pixel
    double rssGrowthMiB = 0; ///< the process's resident set while playing, over before the start
    double firstFrameMs = 0; ///< the effect's start (open, first frame) and the first paint, CPU
    double firstIntervalMs = 0;  ///< the first frame's duration
};

/// A flood: a waiting gift's bytes (its strings apart) and a recorded key's, at most; the resident
/// set after the flood's gifts are cleared, over before it, in MiB at most.
inline constexpr double kFloodGiftBytesTarget = 512;
inline constexpr double kFloodKeyBytesTarget = 32;
inline constexpr double kFloodRssBackMiBTarget = 5;

struct FloodRow {
    int texts = 0;
    int senders = 0;
    double answeredPerS = 0;  ///< texts answered per second, 32 in flight on one connection
    int accepted = 0;
    int busy = 0;
    int waitingGifts = 0;     ///< right after the flood
    int keys = 0;             ///< recorded (the first text's included)
    double rssBeforeMiB = 0;  ///< with the first effect playing, before the flood
    double rssPeakMiB = 0;    ///< right after the flood
    double rssAfterMiB = 0;   ///< after the clear command
    double bytesPerGift = -1; ///< resident growth a waiting gift, its strings included; -1: none waited
    double stringBytes = -1;  ///< of that, its strings (banner lines and avatar, wide, with terminators)
    double bytesPerKey = 0;   ///< resident growth a recorded key (the busy run's)
};

struct Results {
    std::map<std::string, ComposeRow> compose;  ///< by effect name
    std::map<std::string, WebpRow> webp;
    std::map<std::string, DecodeRow> decode;    ///< by format
    std::map<std::string, ProcessRow> process;  ///< by "effect/none" or "effect/picom"
    std::map<std::string, PeerRow> peer;        ///< by "renderer/effect"
    std::map<std::string, FileGiftRow> fileGifts;  ///< by the sample gift's file name
    std::map<std::string, FloodRow> flood;      ///< "queue" (no budget, no combos) and "busy" (the default budget)
    std::map<std::string, std::string> errors;  ///< "group/item" -> why it has no figure
    bool haveHost = false;
    HostRow host;
    bool haveStartup = false;
    StartupRow startup;
    bool haveMemory = false;
    MemoryRow memory;
};

Results& GlobalResults();

/// Prints the tables of what ran.
void PrintTables(const Results& results, std::FILE* out);

/// Median of the values (0 for none); the upper middle for an even count.
double Median(std::vector<double> v);
/// The p-quantile (0..1) by nearest rank.
double Quantile(std::vector<double> v, double p);

}  // namespace bench
