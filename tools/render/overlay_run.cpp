/*
 * Plays gift texts in the effect window on a virtual clock and passes the painted frames to the
 * consumers. The first text goes in with the startup options, the others as host messages; then
 * the loop turns until the window hides, nothing is left to play or the time limit is reached.
 * Each paint reaches a collector through the backend's frame sink, and the collector holds it
 * until a later tick or the end of the run. The callbacks refer to locals of RunOverlay, so the
 * window has to be destroyed before that function returns.
 */
#include "tools/render/overlay_run.h"

#include <cstring>
#include <memory>

#include "app/gift_command.h"
#include "platform/host_link.h"
#include "platform/locale_text.h"
#include "app/startup.h"
#include "kit/dui_string.h"
#include "kit/paint_manager.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/headless_backend.h"
#include "platform/messages.h"
#include "resources/resources.h"

namespace render {

namespace {

// Only meaningful for a text already known to be rejected: if its fields suffice, a duplicate key
// is taken as the cause.
const char* RejectReason(const std::wstring& text) {
    return ParseGiftCommand(text).enoughFields ? "duplicate key" : "too few fields";
}

// Hands frames on, keeping back the latest until the next tick shows it was the last of its tick.
class FrameCollector {
public:
    FrameCollector(const std::vector<FrameConsumer*>& consumers, const RunSettings& settings, RunReport& report)
        : m_consumers(consumers), m_settings(settings), m_report(report) {}

    // With two paints at tick 3 and one at tick 4, the second overwrites the first, and the paint
    // at tick 4 sends it on before taking its place.
    void OnPresent(int tick, std::int64_t ms, const platform::FrameView& f) {
        if (m_have && m_pending.tick != tick) Flush();
        m_pending.tick = tick;
        m_pending.ms = ms;
        m_pending.width = f.width;
        m_pending.height = f.height;
        const auto w = static_cast<std::size_t>(f.width);
        m_pending.pixels.resize(w * static_cast<std::size_t>(f.height));
        // The view's rows lie stride apart and may have padding, while a Frame is packed to its
        // width, so rows are copied one by one.
        for (int y = 0; y < f.height; ++y)
            std::memcpy(m_pending.pixels.data() + static_cast<std::size_t>(y) * w,
                        f.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.stride), w * 4);
        m_have = true;
    }

    void Flush() {
        if (!m_have) return;
        // The result of Add is dropped on purpose: a consumer that fails keeps its error for
        // Finish, and the others go on receiving frames.
        for (FrameConsumer* c : m_consumers) c->Add(m_pending);
        ++m_report.frames;
        if (m_settings.onProgress) m_settings.onProgress(m_pending);
        m_have = false;
    }

private:
    // References, not copies: all three must outlive the collector, and the frame count goes
    // straight into the run's report.
    const std::vector<FrameConsumer*>& m_consumers;
    const RunSettings& m_settings;
    RunReport& m_report;
    Frame m_pending;
    bool m_have = false;
};

}  // namespace

RunReport RunOverlay(const RunSettings& settings, const std::vector<FrameConsumer*>& consumers) {
    RunReport report;
    platform::VirtualClock clock;
    platform::EventLoop loop(clock);
    platform::HeadlessBackend backend;
    backend.SetScale(settings.scale);
    FrameCollector collector(consumers, settings, report);

    // The first text comes on the command line: one that can't be accepted would close the window
    // at once, so texts are skipped until one has enough fields.
    std::size_t first = 0;
    std::wstring firstText;
    for (; first < settings.texts.size(); ++first) {
        const std::string& t = settings.texts[first];
        firstText = platform::ArgumentToWide(t);
        if (ParseGiftCommand(firstText).enoughFields) break;
        ++report.rejected;
        if (settings.onRejected) settings.onRejected(static_cast<int>(first) + 1, t, "too few fields");
    }
    // Nothing playable is not a failed run: ended is set while accepted stays 0, and the caller
    // decides what that means.
    if (first == settings.texts.size()) {
        report.ended = true;
        return report;
    }

    RegisterAppResources();
    // The images are held statically, beyond a single run, so they are dropped here and again in
    // cleanUp.
    kit::CPaintManagerUI::RemoveAllImages();
    int ticks = 0;
    // Set before the window exists, so that its first paint is caught too.
    backend.SetFrameSink([&](platform::WindowId, const platform::FrameView& f, const platform::Rect&) {
        collector.OnPresent(ticks, clock.NowMs(), f);
    });
    StartupOptions options{
        .firstText = firstText,
        .resourcePath = kit::FromUtf8(settings.resourcePath),
        .publish = false,
        .stage = StageOptions{},
        .redrawWholeFrames = false,
    };
    // The sink stamps this count on each paint, so whatever is painted before the first tick
    // carries 0.
    options.stage.onFrameTick = [&ticks] { ++ticks; };
    auto run = std::make_unique<EffectWindowRun>(kit::KitPlatform{&clock, &loop, &backend}, options);
    const kit::HWND hwnd = run->Hwnd();
    // The window goes first, while the sink and the locals it refers to still exist. Each return
    // from here on has to call this.
    auto cleanUp = [&] {
        run.reset();
        backend.SetFrameSink(nullptr);
        kit::CPaintManagerUI::RemoveAllImages();
    };
    if (!run->Shown()) {
        report.error = "the effect window could not be created";
        cleanUp();
        return report;
    }
    loop.RunPending();  // the first paint: "windowinit" plays the first text
    if (run->Closed() || run->Window()->Requests().empty()) {
        report.error = "the first text was not accepted by the window";
        cleanUp();
        return report;
    }
    report.accepted = 1;

    // The others as a host sends them, while the first plays.
    for (std::size_t i = first + 1; i < settings.texts.size(); ++i) {
        const std::string& t = settings.texts[i];
        // Acceptance is read from the growth of the request list, so the loop must run between the
        // delivery and the second count.
        const std::size_t before = run->Window()->Requests().size();
        // What a host would send: the text in the locale's character set.
        const std::string locale = platform::ArgumentToLocale(t);
        // The length includes the closing zero byte.
        run->Deliver(platform::HostMessage::Text(locale.c_str(), locale.size() + 1));
        loop.RunPending();
        // Texts left over when the window closes count neither as accepted nor as rejected.
        if (run->Closed()) break;
        if (run->Window()->Requests().size() > before) {
            ++report.accepted;
        } else {
            ++report.rejected;
            if (settings.onRejected)
                settings.onRejected(static_cast<int>(i) + 1, t, RejectReason(platform::LocaleToWide(locale.data(), locale.size(), true)));
        }
    }

    bool overTime = false;
    // The limit is tested last, so effects that finish exactly at the limit still count as ended.
    // overTime records which of the reasons stopped the loop.
    auto done = [&] {
        const CGiftEffectWnd* wnd = run->Window();
        if (!wnd || !backend.IsVisible(hwnd)) return true;
        if (wnd->QueuedTexts().empty() && wnd->Stage() && !wnd->Stage()->IsPlaying()) return true;
        if (clock.NowMs() >= settings.limitMs) overTime = true;
        return overTime;
    };
    const bool held = loop.RunUntil(done);
    // The last frame is still held back, as no later tick came to push it out.
    collector.Flush();
    report.ticks = ticks;
    report.endMs = clock.NowMs();
    // Tested before held, because done also returns true when time runs out. The default limit of
    // 600000 ms is printed as 600 s.
    if (overTime) {
        report.error = "the effects had not ended after " + std::to_string(settings.limitMs / 1000) +
                       " s of virtual time";
    } else if (!held) {
        report.error = "the window stopped before its effects ended";
    } else {
        report.ended = true;
    }
    cleanUp();
    return report;
}

}  // namespace render
