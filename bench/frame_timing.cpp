/*
 * Plays one effect text in a headless window on a virtual clock and records, for each presented
 * frame, its composing time and, when observed, the bytes its draws wrote and the rectangles they
 * covered. PlayText hooks a PaintTimer into the event loop and the backend: a WM_PAINT dispatch
 * starts a frame's timing, draws add to it and the frame sink closes it. Given the figures of an
 * earlier observed play, the sink also times a bare clear and copy of the same size. The buffers
 * for that are static and unguarded, so plays must not run at the same time.
 */
#include "bench/frame_timing.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/host_link.h"
#include "app/startup.h"
#include "bench/bench_env.h"
#include "kit/dui_string.h"
#include "kit/paint_manager.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/headless_backend.h"
#include "platform/messages.h"
#include "resources/resources.h"

namespace bench {

namespace {

struct Pt {
    double x, y;
};

// Sutherland-Hodgman against one edge of the box, then the shoelace area.
std::vector<Pt> ClipEdge(const std::vector<Pt>& in, int axis, double bound, bool keepAbove) {
    std::vector<Pt> out;
    auto inside = [&](const Pt& p) {
        const double v = axis == 0 ? p.x : p.y;
        return keepAbove ? v >= bound : v <= bound;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Pt& a = in[i];
        // The last point is joined back to the first, closing the outline.
        const Pt& b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const double av = axis == 0 ? a.x : a.y;
            const double bv = axis == 0 ? b.x : b.y;
            // The two ends lie on different sides, so av and bv differ and the division is
            // defined. From x = -10 to x = 30 with the bound at 0, t is 10 / 40 = 0.25 and the new
            // point has x = 0.
            const double t = (bound - av) / (bv - av);
            out.push_back(Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

double ClippedArea(std::vector<Pt> poly, const kit::CDuiRect& box) {
    // Each cut works on the outline the one before left; once it is empty, it stays empty and the
    // area is 0.
    poly = ClipEdge(poly, 0, box.left, true);
    poly = ClipEdge(poly, 0, box.right, false);
    poly = ClipEdge(poly, 1, box.top, true);
    poly = ClipEdge(poly, 1, box.bottom, false);
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Pt& a = poly[i];
        const Pt& b = poly[(i + 1) % poly.size()];
        // Twice the signed area, whose sign depends on the direction of the outline; hence the
        // absolute value below. A 4 x 3 rectangle sums to 24 and gives 12.
        area += a.x * b.y - b.x * a.y;
    }
    return std::abs(area) / 2;
}

// Two frame-sized buffers for the floor, touched once so that no page fault lands in a timing.
struct FloorBuffers {
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> source;
    void Ensure(std::size_t bytes) {
        // Both buffers always have the same size, so testing one is enough. They grow and never
        // shrink.
        if (frame.size() >= bytes) return;
        frame.assign(bytes, 0);
        source.assign(bytes, 0x5A);
    }
};

FloorBuffers& Floor() {
    static FloorBuffers buffers;
    return buffers;
}

/// The box a draw covers in its target, cut to the clip in force; empty when it draws nothing.
kit::CDuiRect CoveredBox(const kit::DrawRecord& r) {
    // Matches WrittenBytes, which counts 0 bytes for such a blit.
    if (r.kind == kit::DrawRecord::Kind::Blit && r.alpha == 0) return kit::CDuiRect();
    kit::CDuiRect area;
    if (!kit::IntersectRect(&area, r.dest, r.clip)) return kit::CDuiRect();
    return area;
}

// Holds the state of the paint in progress: OnPaintStart empties it, OnDraw adds to it and
// OnPresent turns it into one FrameCost. Without being set as draw observer it still times frames,
// but bytes and rectangles stay empty.
class PaintTimer final : public kit::DrawObserver {
public:
    void OnDraw(const kit::DrawRecord& record) override {
        m_bytes += WrittenBytes(record);
        const kit::CDuiRect box = CoveredBox(record);
        if (!box.IsEmpty()) m_boxes.push_back(Box{record.target, box.ToRect()});
        if (m_draws) m_frame.push_back(record);
    }

    void OnPaintStart() {
        m_bytes = 0;
        m_frame.clear();
        m_boxes.clear();
        // Read last, so that emptying the lists isn't timed.
        m_t0 = WorkNs();
    }

    // With a null pointer no draws are copied. The vector belongs to the caller and must outlive
    // the play.
    void KeepDraws(std::vector<std::vector<kit::DrawRecord>>* draws) { m_draws = draws; }

    void OnPresent(const platform::FrameView& f, const PlayOptions& options, PlayResult& result) {
        FrameCost cost;
        // Read before any other work, so the rectangles and the floor below don't count as
        // composing. The work in OnDraw does count when a play is observed.
        cost.composeNs = WorkNs() - m_t0;
        cost.bytes = m_bytes;
        if (!m_boxes.empty()) {
            // Only what reached the frame (the banner is composed in a picture of its own first).
            std::vector<platform::Rect> boxes;
            for (const Box& b : m_boxes) {
                // A draw belongs to the frame when its target surface has the same pixel memory as
                // the presented view.
                if (b.target && cairo_image_surface_get_data(b.target) == f.pixels) boxes.push_back(b.rect);
            }
            cost.drawn = CoveredRects(boxes, f.width, f.height);
        }
        if (options.floorBytes) {
            // The frame isn't appended yet, so the size is its index, and the figures of the same
            // frame in the earlier play are used. Past the end of those lists it gets 0 bytes and
            // no clears.
            const std::size_t index = result.frames.size();
            const std::int64_t bytes = index < options.floorBytes->size() ? (*options.floorBytes)[index] : 0;
            static const std::vector<platform::Rect> kNone;
            const std::vector<platform::Rect>& clear =
                options.floorClears && index < options.floorClears->size() ? (*options.floorClears)[index] : kNone;
            cost.floorNs = MeasureFloor(static_cast<std::size_t>(f.stride) * static_cast<std::size_t>(f.height),
                                        static_cast<std::size_t>(f.stride), clear, bytes);
        }
        result.frames.push_back(cost);
        // One entry for each frame, so the draws and the frames share their indices.
        if (m_draws) m_draws->push_back(m_frame);
    }

private:
    struct Box {
        cairo_surface_t* target;
        platform::Rect rect;
    };
    std::int64_t m_t0 = 0;
    std::int64_t m_bytes = 0;
    std::vector<Box> m_boxes;
    std::vector<std::vector<kit::DrawRecord>>* m_draws = nullptr;
    std::vector<kit::DrawRecord> m_frame;
};

}  // namespace

std::int64_t WrittenBytes(const kit::DrawRecord& r) {
    switch (r.kind) {
        case kit::DrawRecord::Kind::Blit: {
            if (r.alpha == 0) return 0;
            kit::CDuiRect area;
            if (!kit::IntersectRect(&area, r.dest, r.clip)) return 0;
            return 4LL * area.GetWidth() * area.GetHeight();
        }
        case kit::DrawRecord::Kind::Text: {
            kit::CDuiRect area;
            if (!kit::IntersectRect(&area, r.dest, r.clip)) return 0;
            return 4LL * area.GetWidth() * area.GetHeight();
        }
        case kit::DrawRecord::Kind::Image3Points: {
            const Pt p0{static_cast<double>(r.points[0]), static_cast<double>(r.points[1])};
            const Pt p1{static_cast<double>(r.points[2]), static_cast<double>(r.points[3])};
            const Pt p2{static_cast<double>(r.points[4]), static_cast<double>(r.points[5])};
            // The corner opposite p0: (400, 300), (600, 300) and (400, 400) give (600, 400).
            const Pt p3{p1.x + p2.x - p0.x, p1.y + p2.y - p0.y};
            // p3 goes before p2 so that the points follow the outline; in the other order the
            // sides would cross and the area would be wrong. Adding 0.5 rounds to whole pixels
            // before the 4 bytes are applied.
            return 4LL * static_cast<std::int64_t>(ClippedArea({p0, p1, p3, p2}, r.clip) + 0.5);
        }
    }
    return 0;
}

std::vector<platform::Rect> CoveredRects(const std::vector<platform::Rect>& boxes, int width, int height) {
    std::vector<platform::Rect> out;
    if (width <= 0 || height <= 0) return out;
    // One byte for each pixel of the frame, so overlapping boxes are counted once and the
    // resulting rectangles never overlap.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (const platform::Rect& b : boxes) {
        const platform::Rect c = platform::IntersectRects(b, platform::Rect{0, 0, width, height});
        for (int y = c.top; y < c.bottom; ++y)
            std::memset(mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c.left), 1,
                        static_cast<std::size_t>(c.Width()));
    }
    // Runs of each row; a run that repeats the row above's extends that rectangle downwards.
    std::vector<std::size_t> open;  // indices into out of the rectangles ending at the row above
    // Boxes (0, 0, 4, 2) and (2, 1, 6, 3) give the runs 0-4, 0-6 and 2-6 in rows 0 to 2. No two
    // are equal, so the result is three rectangles, each one row high.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::vector<std::size_t> next;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && row[end]) ++end;
            bool extended = false;
            for (std::size_t i : open) {
                // Both ends must match; a wider or narrower run starts a rectangle of its own.
                if (out[i].left == x && out[i].right == end) {
                    out[i].bottom = y + 1;
                    next.push_back(i);
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                next.push_back(out.size());
                out.push_back(platform::Rect{x, y, end, y + 1});
            }
            x = end;
        }
        // A rectangle not extended in this row is finished, so the same run further down, after a
        // gap, starts a new one.
        open = std::move(next);
    }
    return out;
}

std::int64_t MeasureFloor(std::size_t frameBytes, std::size_t stride, const std::vector<platform::Rect>& clear,
                          std::int64_t bytes) {
    FloorBuffers& b = Floor();
    // Before the first clock reading, so that allocating isn't timed.
    b.Ensure(frameBytes);
    const std::int64_t t0 = WorkNs();
    for (const platform::Rect& r : clear) {
        // The stride is in bytes and a pixel takes 4. The rectangles must lie within the frame, as
        // those from CoveredRects do.
        std::uint8_t* row = b.frame.data() + static_cast<std::size_t>(r.top) * stride + static_cast<std::size_t>(r.left) * 4;
        for (int y = r.top; y < r.bottom; ++y, row += stride) std::memset(row, 0, static_cast<std::size_t>(r.Width()) * 4);
    }
    auto left = static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0));
    while (left > 0) {
        // Draws that overlap can write more than one frame holds, so the copy starts again at the
        // top: 7,000,000 bytes with a frame of 2,800,000 are copied as two whole frames and
        // 1,400,000 bytes.
        const std::size_t n = std::min(left, frameBytes);
        std::memcpy(b.frame.data(), b.source.data(), n);
        left -= n;
    }
    const std::int64_t t1 = WorkNs();
    // Keep the copies: the compiler must not drop writes nobody reads.
    asm volatile("" : : "r"(b.frame.data()) : "memory");
    return t1 - t0;
}

PlayResult PlayText(const std::string& root, const std::string& text, const PlayOptions& options) {
    // A static's initialiser runs once, so the resources are registered by the first play and not
    // again.
    static const bool registered = [] {
        RegisterAppResources();
        return true;
    }();
    (void)registered;

    PlayResult result;
    // These outlive the window run, which is made in an inner block and destroyed first, while the
    // callbacks that refer to the timer and the result are still in place.
    platform::VirtualClock clock;
    platform::EventLoop loop(clock);
    platform::HeadlessBackend backend;
    backend.SetScale(options.scale);
    PaintTimer timer;

    loop.SetDispatchObserver([&timer](platform::WindowId, std::uint32_t msg, platform::WPARAM, platform::LPARAM) {
        if (msg == platform::WM_PAINT) timer.OnPaintStart();
    });
    backend.SetFrameSink([&](platform::WindowId, const platform::FrameView& f, const platform::Rect&) {
        timer.OnPresent(f, options, result);
    });

    // The text comes the way a host's texts do, through copy-data after the window is up: a text
    // on the command line would be started inside the first paint, and its pictures' decoding
    // would count as composing.
    StartupOptions startup;
    startup.resourcePath = kit::FromUtf8(root);
    startup.publish = false;
    {
        EffectWindowRun run(kit::KitPlatform{&clock, &loop, &backend}, startup);
        const kit::HWND hwnd = run.Hwnd();
        if (!run.Shown()) {
            result.error = "the effect window could not be created";
        } else {
            loop.RunPending();  // the first paint, of an empty stage
            // Drops the empty stage's frame, so that index 0 is the first frame painted after the
            // text arrives.
            result.frames.clear();
            if (options.observe) {
                // Set after the empty stage's paint, so its draws are neither counted nor kept.
                run.Window()->GetPaintManager().SetDrawObserverSeam(&timer);
                if (options.draws) options.draws->clear();
                timer.KeepDraws(options.draws);
            }
            // The length includes the terminating zero.
            run.Deliver(platform::HostMessage::Text(text.c_str(), text.size() + 1));
            loop.RunPending();  // the text is taken, the effect starts and its first frame is painted
            if (run.Closed() || run.Window()->Requests().empty()) {
                result.error = "the text was not accepted";
            } else {
                // An effect lasts seconds of virtual time; a minute means it never ends.
                const bool held = loop.RunUntil(
                    [&] { return run.Closed() || !backend.IsVisible(hwnd) || clock.NowMs() > 60 * 1000; });
                // The wait also stops when the window closes or the minute is over, so only a
                // window that is hidden but not closed counts as a finished effect.
                result.ended = held && !run.Closed() && !backend.IsVisible(hwnd);
                if (!result.ended) result.error = "the effect did not end";
            }
        }
    }
    loop.SetDispatchObserver(nullptr);
    backend.SetFrameSink(nullptr);
    return result;
}

}  // namespace bench
