#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "effects/effect_factory.h"
#include "tests/support/harness.h"

using namespace testing_support;

namespace {

// A test effect of kind 999 (80 ms) or 998 (40 ms): it finishes on its fourth tick.
class CTickEffect : public CEffectBase {
public:
    CTickEffect(CPaintManagerUI* m, CControlUI* owner, int interval) : CEffectBase(m, owner, interval) {}
    void LoadImages() override {}
    void Paint(HDC, CDuiRect&) override { ++s_paints; }
    void OnFrame(WPARAM, LPARAM) override {
        s_tickTimes.push_back(CPaintManagerUI::GetPlatform().clock->NowMs());
        if (++m_nPhase == 4) {
            Finish(m_pOwner);
            return;
        }
        m_pOwner->Invalidate();
    }
    int GetKind() const override { return m_nInterval == 80 ? 999 : 998; }
    ~CTickEffect() override {
        ++s_destroyed;
        s_comboCounts.push_back(m_nComboCount);
    }

    static inline int s_paints = 0;
    static inline int s_destroyed = 0;
    static inline std::vector<std::int64_t> s_tickTimes;
    static inline std::vector<int> s_comboCounts;  ///< of each effect destroyed, in order
};

std::unique_ptr<CEffectBase> MakeTest(int kind, CPaintManagerUI* m, CControlUI* owner) {
    if (kind == 999) return std::make_unique<CTickEffect>(m, owner, 80);
    if (kind == 998) return std::make_unique<CTickEffect>(m, owner, 40);
    return nullptr;
}

class WindowStage : public ::testing::Test {
protected:
    void SetUp() override {

        CTickEffect::s_paints = 0;
        CTickEffect::s_destroyed = 0;
        CTickEffect::s_comboCounts.clear();
        CTickEffect::s_tickTimes.clear();
        root = TempDir();
    }
    std::string root;
};

}  // namespace

TEST_F(WindowStage, EmptyOrShortFirstTextClosesAtOnce) {
    for (const char* text : {"", "1000020;a;b;c"}) {
        Harness h(root, &MakeTest);
        h.Start(text);
        EXPECT_EQ(h.RunToExit(), 0);
        EXPECT_TRUE(h.Closed());
        EXPECT_EQ(h.clock.NowMs(), 0);
    }
}

TEST_F(WindowStage, TwoRequestsPlayInTurnWithoutHidingThenIdleCountdownCloses) {
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();  // the first paint: "windowinit" finds the stage
    h.Send("998;a;b;c;;1;1;1;2");
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(h.backend.State(h.OpenWindow().GetHWND())->hides, 1);  // never hidden in between
    EXPECT_EQ(CTickEffect::s_destroyed, 2);
    // 80 ms ticks, then 40 ms ticks: each effect's timer runs at its own interval.
    const std::vector<std::int64_t> want = {80, 160, 240, 320, 360, 400, 440, 480};
    EXPECT_EQ(CTickEffect::s_tickTimes, want);
    const std::int64_t hiddenAt = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit(), 0);
    // The eleventh 1000 ms tick closes, not the tenth.
    EXPECT_EQ(h.clock.NowMs() - hiddenAt, 11000);
}

TEST_F(WindowStage, DuplicateKeysAreRejectedWhateverTheRest) {
    Harness h(root, &MakeTest);
    h.Start("1000021;a;b;c;d;1;2;3;4");
    h.loop.RunPending();
    h.Send("1000020;a;b;c;d;1;2;3;4");
    h.Send("1000019;x;y;z;w;3;2;3;4");
    h.Send("1000021;a;b;c;d;1;2;3;5");
    h.loop.RunPending();
    ASSERT_EQ(h.OpenWindow().Requests().size(), 2u);
    EXPECT_TRUE(h.OpenWindow().Requests().Contains({2, 3, 5}));
    // An unknown kind is accepted and plays nothing: no countdown, the window stays shown.
    EXPECT_TRUE(h.Visible());
    EXPECT_FALSE(h.OpenWindow().IdleCountdownArmed());
    EXPECT_FALSE(h.OpenWindow().Stage()->IsPlaying());
}

TEST_F(WindowStage, ClearDropsOnlyWaitingEffects) {
    Harness h(root, &MakeTest);
    h.stage.combos = false;
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    h.Send("999;a;b;c;;1;1;1;2");
    h.Send("999;a;b;c;;1;1;1;3");
    h.Send("999;a;b;c;;1;1;1;4");
    h.loop.RunPending();
    ASSERT_EQ(h.OpenWindow().Stage()->WaitingCount(), 3u);
    h.SendClear();
    EXPECT_EQ(h.OpenWindow().Stage()->WaitingCount(), 0u);
    EXPECT_EQ(CTickEffect::s_destroyed, 0);  // waiting gifts are requests: no effect was made for them
    EXPECT_FALSE(h.OpenWindow().IdleCountdownArmed());  // still playing: no countdown yet
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(CTickEffect::s_tickTimes.size(), 4u);  // the playing one played to its end
    EXPECT_TRUE(h.OpenWindow().IdleCountdownArmed());
}

TEST_F(WindowStage, AcceptedTextStopsTheCountdownRejectedOneDoesNot) {
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    ASSERT_TRUE(h.RunUntilHidden());
    ASSERT_TRUE(h.OpenWindow().IdleCountdownArmed());
    ASSERT_TRUE(h.RunUntil([&] { return h.OpenWindow().IdleTicks() == 5; }));
    // A rejected text shows the window but leaves the countdown running.
    h.Send("999;short");
    h.loop.RunPending();
    EXPECT_TRUE(h.Visible());
    EXPECT_TRUE(h.OpenWindow().IdleCountdownArmed());
    // An accepted one stops it; after its effect a new countdown starts from 0.
    h.Send("999;a;b;c;;1;1;1;2");
    h.loop.RunPending();
    EXPECT_FALSE(h.OpenWindow().IdleCountdownArmed());
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_TRUE(h.OpenWindow().IdleCountdownArmed());
    EXPECT_EQ(h.OpenWindow().IdleTicks(), 0);
    const std::int64_t at = h.clock.NowMs();
    EXPECT_EQ(h.RunToExit(), 0);
    EXPECT_EQ(h.clock.NowMs() - at, 11000);
}

TEST_F(WindowStage, TextsBeforeTheFirstPaintWaitBehindTheCommandLineText) {
    // Texts that reach the window before its first paint: the command line's text plays first, then
    // theirs in the order they came; none is lost for want of a stage.
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    std::vector<platform::HostReply> replies;
    const auto answer = [&replies](platform::HostReply r) { replies.push_back(r); };
    h.Send("998;a;b;c;;1;1;1;2", answer);
    h.Send("998;x;y;c;;1;1;1;3", answer);
    h.Send("998;a;b;c;;1;1;1;2", answer);
    ASSERT_TRUE(h.RunUntilHidden());
    const std::vector<platform::HostReply> want = {platform::HostReply::Accepted, platform::HostReply::Accepted,
                                                   platform::HostReply::RejectedDuplicateKey};
    EXPECT_EQ(replies, want);
    const auto& requests = h.OpenWindow().Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests.Contains({1, 1, 1}));
    EXPECT_TRUE(requests.Contains({1, 1, 2}));
    EXPECT_TRUE(requests.Contains({1, 1, 3}));
    // The command line's 80 ms effect first, then the two 40 ms ones.
    const std::vector<std::int64_t> ticks = {80, 160, 240, 320, 360, 400, 440, 480, 520, 560, 600, 640};
    EXPECT_EQ(CTickEffect::s_tickTimes, ticks);
}

TEST_F(WindowStage, FirstPaintShowsTheEffectBeforeItsFirstTick) {
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    EXPECT_EQ(CTickEffect::s_paints, 1);
    EXPECT_TRUE(CTickEffect::s_tickTimes.empty());
    ASSERT_TRUE(h.RunUntilHidden());
    // One paint per tick, none after the tick that finished the effect.
    EXPECT_EQ(CTickEffect::s_paints, 4);
}

TEST_F(WindowStage, NonClientDoubleClickIsSwallowedAndOtherNotificationsIgnored) {
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    EXPECT_EQ(h.loop.SendMessage(h.OpenWindow().GetHWND(), platform::WM_NCLBUTTONDBLCLK, 0, 0), 0);
    kit::TNotifyUI click;
    click.sType = L"click";
    h.OpenWindow().Notify(click);
    EXPECT_EQ(h.OpenWindow().Requests().size(), 1u);
}

TEST_F(WindowStage, ClosingDuringAnEffectReleasesItOnce) {
    {
        // Closed while the effect runs: the stage releases it with the window.
        Harness h(root, &MakeTest);
        h.Start("999;a;b;c;;1;1;1;1");
        ASSERT_TRUE(h.RunUntil([] { return CTickEffect::s_tickTimes.size() == 2; }));
        kit::PostMessage(h.OpenWindow().GetHWND(), platform::WM_CLOSE, 0, 0);
        EXPECT_EQ(h.RunToExit(), 0);
        EXPECT_EQ(CTickEffect::s_destroyed, 1);
    }
    {
        // Closed after the effect ended itself but before the stage heard of it: released once only.
        CTickEffect::s_tickTimes.clear();
        Harness h(root, &MakeTest);
        h.Start("999;a;b;c;;1;1;1;2");
        ASSERT_TRUE(h.RunUntil([] { return CTickEffect::s_tickTimes.size() == 3; }));
        h.clock.AdvanceMs(80);
        // The close is posted first, then the last tick ends the effect and posts its notice.
        kit::PostMessage(h.OpenWindow().GetHWND(), platform::WM_CLOSE, 0, 0);
        kit::TEventUI tick;
        tick.Type = kit::UIEVENT_TIMER;
        tick.wParam = IDT_EFFECT_FRAME;
        h.OpenWindow().Stage()->Event(tick);
        EXPECT_EQ(CTickEffect::s_destroyed, 2);
        EXPECT_EQ(h.RunToExit(), 0);
        EXPECT_EQ(CTickEffect::s_destroyed, 2);
    }
}

TEST_F(WindowStage, OnceTheCloseIsDecidedTextsAreAnsweredClosingNotTakenAndLost) {
    std::vector<platform::HostReply> replies;
    const auto record = [&replies](platform::HostReply r) { replies.push_back(r); };
    int closings = 0;
    {
        // The idle countdown decided: a text arriving now is answered at once.
        Harness h(root, &MakeTest);
        h.Start("999;a;b;c;;1;1;1;1");
        h.OpenWindow().SetClosingHandler([&] { ++closings; });
        ASSERT_TRUE(h.RunUntilHidden());
        CGiftEffectWnd* pWnd = h.Window();
        ASSERT_NE(pWnd, nullptr);
        ASSERT_TRUE(h.RunUntil([&] { return pWnd->IsClosing(); }));  // decided; WM_CLOSE still on its way
        EXPECT_EQ(closings, 1);
        EXPECT_EQ(h.Send("999;a;b;c;;1;1;1;2", record), platform::HostReply::Closing);
        EXPECT_TRUE(replies.empty());
        EXPECT_EQ(pWnd->Requests().size(), 1u);
        EXPECT_EQ(h.RunToExit(), 0);
    }
    {
        // Queued before a close posted from outside (a signal) was handled: answered closing when
        // the window goes, never processed.
        Harness h(root, &MakeTest);
        h.Start("999;a;b;c;;1;1;1;1");
        h.OpenWindow().SetClosingHandler([&] { ++closings; });
        h.loop.RunPending();
        h.loop.PostMessage(h.OpenWindow().GetHWND(), platform::WM_CLOSE, 0, 0);
        EXPECT_EQ(h.Send("999;a;b;c;;1;1;1;3", record), std::nullopt);
        EXPECT_EQ(h.RunToExit(), 0);
        EXPECT_EQ(replies, std::vector<platform::HostReply>{platform::HostReply::Closing});
        EXPECT_EQ(closings, 2);
    }
}

TEST(PlayTimes, TheTableMatchesEachEffectPlayedOnTheSampleArt) {
    // The backlog is counted with the table; the effects' own timelines on the sample skin must
    // agree with it to the millisecond, each car variant too.
    const struct {
        int kind, variant;
    } cases[] = {{1000015, 1}, {1000016, 1}, {1000017, 1}, {1000018, 1},
                 {1000019, 1}, {1000019, 2}, {1000019, 3}, {1000020, 1}};
    for (const auto& c : cases) {
        Harness h(GIFTFX_BINARY_DIR);
        h.Start(std::to_string(c.kind) + ";a;b;samples/avatars/avatar1.png;;" + std::to_string(c.variant) + ";1;1;1");
        ASSERT_TRUE(h.RunUntilHidden()) << c.kind;
        EXPECT_EQ(h.clock.NowMs(), EffectPlayMs(c.kind, c.variant)) << c.kind << " variant " << c.variant;
    }
}

TEST_F(WindowStage, BacklogBudgetRefusesTextsPastItAsBusyAndRecordsTheirKeys) {
    // Each test effect plays 320 ms (4 ticks of 80 ms); the budget holds the playing one and two
    // waiting, to the millisecond.
    Harness h(root, &MakeTest);
    h.stage.backlogBudgetMs = 960;
    h.stage.combos = false;
    h.stage.extraPlayMs = [](int kind) -> std::int64_t { return kind == 999 ? 320 : 0; };
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    std::vector<platform::HostReply> replies;
    const auto send = [&](const std::string& text) {
        h.Send(text, [&](platform::HostReply r) { replies.push_back(r); });
        h.loop.RunPending();
    };
    send("999;a;b;c;;1;1;1;2");
    send("999;a;b;c;;1;1;1;3");
    send("999;a;b;c;;1;1;1;4");  // 320 + 640 waiting + 320 > 960
    send("999;a;b;c;;1;1;1;4");  // its key was recorded
    using R = platform::HostReply;
    EXPECT_EQ(replies, (std::vector<R>{R::Accepted, R::Accepted, R::Busy, R::RejectedDuplicateKey}));
    EXPECT_EQ(h.OpenWindow().Stage()->WaitingCount(), 2u);
    EXPECT_EQ(h.OpenWindow().Stage()->BacklogMs(), 960);
    // Time played frees room: 80 ms later one more 320 ms effect still does not fit, 320 ms later it does.
    h.clock.AdvanceMs(80);
    EXPECT_TRUE(h.OpenWindow().Stage()->WouldOverrun(999, 1));
    ASSERT_TRUE(h.RunUntil([&] { return h.OpenWindow().Stage()->WaitingCount() == 1; }));
    EXPECT_EQ(h.OpenWindow().Stage()->BacklogMs(), 640);
    send("999;a;b;c;;1;1;1;5");
    EXPECT_EQ(replies.back(), R::Accepted);
    // A clear empties the backlog but the running effect's rest.
    h.SendClear();
    EXPECT_LE(h.OpenWindow().Stage()->BacklogMs(), 320);
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(h.OpenWindow().Stage()->BacklogMs(), 0);
}

TEST_F(WindowStage, TextsAnsweredOnArrivalCountTheTextsAheadOfThemAsProcessingWould) {
    // The same burst, answered once processed (the socket) and as each text arrives, before any of
    // them is processed (WM_COPYDATA): the same answers, the same stage and keys afterwards.
    const std::vector<std::string> burst = {
        "999;a;g;c;;1;1;1;2",  // waits: 320 playing + 320
        "999;b;g;c;;1;1;1;3",  // waits: 960 of 960
        "999;b;g;c;;1;1;1;4",  // joins 3: adds nothing
        "999;c;g;c;;1;1;1;5",  // busy: 960 + 320
        "999;b;g;c;;1;1;1;6",  // joins 3 again
        "7;c;g;c;;1;1;1;7",    // waits, adding no play time
        "7;c;g;c;;1;1;1;5",    // the busy text's key: recorded before this one comes up
    };
    using R = platform::HostReply;
    const std::vector<R> want = {R::Accepted, R::Accepted, R::Accepted, R::Busy,
                                 R::Accepted, R::Accepted, R::RejectedDuplicateKey};
    for (const bool onArrival : {false, true}) {
        SCOPED_TRACE(onArrival ? "answered on arrival" : "answered when processed");
        Harness h(root, &MakeTest);
        h.stage.backlogBudgetMs = 960;
        h.stage.extraPlayMs = [](int kind) -> std::int64_t { return kind == 999 ? 320 : 0; };
        h.Start("999;s;g;c;;1;1;1;1");
        h.loop.RunPending();
        std::vector<R> replies(burst.size(), R::Closing);
        for (std::size_t i = 0; i < burst.size(); ++i) {
            if (onArrival) {
                replies[i] = h.SendAnsweredOnArrival(burst[i]).value_or(R::Accepted);
            } else {
                h.Send(burst[i], [&replies, i](R r) { replies[i] = r; });
            }
        }
        EXPECT_EQ(h.OpenWindow().QueuedTexts().size(), burst.size()) << "none processed yet";
        h.loop.RunPending();
        // On arrival the sender can't learn of the duplicate: it was answered when it came.
        if (onArrival) replies[6] = R::RejectedDuplicateKey;
        EXPECT_EQ(replies, want);
        CGiftEffectUI& stage = *h.OpenWindow().Stage();
        EXPECT_EQ(stage.WaitingCount(), 3u);
        EXPECT_EQ(stage.WaitingTexts(), 5u);
        EXPECT_EQ(stage.BacklogMs(), 960);
        EXPECT_EQ(stage.ReservedMs(), 0);
        EXPECT_EQ(h.OpenWindow().Requests().size(), 7u);
        // Once they are processed the stage itself is the measure: room comes back as time plays.
        EXPECT_EQ(h.SendAnsweredOnArrival("999;d;g;c;;1;1;1;8"), R::Busy);
        h.loop.RunPending();
        ASSERT_TRUE(h.RunUntil([&] { return stage.WaitingCount() == 2; }));
        EXPECT_EQ(h.SendAnsweredOnArrival("999;d;g;c;;1;1;1;9"), std::nullopt);
        h.loop.RunPending();
        EXPECT_EQ(stage.WaitingCount(), 3u);
    }
}

TEST_F(WindowStage, WithoutBudgetAndCombosEveryTextQueuesOnItsOwn) {
    Harness h(root, &MakeTest);
    h.stage.backlogBudgetMs = 0;
    h.stage.combos = false;
    h.stage.extraPlayMs = [](int) -> std::int64_t { return 320; };
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    for (int i = 2; i <= 500; ++i) EXPECT_FALSE(h.Send("999;a;b;c;;1;1;1;" + std::to_string(i)).has_value());
    h.loop.RunPending();
    EXPECT_EQ(h.OpenWindow().Stage()->WaitingCount(), 499u);
    EXPECT_EQ(h.OpenWindow().Stage()->BacklogMs(), 500 * 320);
}

TEST_F(WindowStage, SameGiftFromTheSameSenderJoinsTheLastWaitingOneOnly) {
    Harness h(root, &MakeTest);
    h.Start("999;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    int accepted = 0;
    const auto send = [&](const std::string& text) {
        h.Send(text, [&](platform::HostReply r) { accepted += r == platform::HostReply::Accepted; });
        h.loop.RunPending();
    };
    send("999;a;b;c;;1;1;1;2");  // the same as the playing one: waits on its own
    send("999;a;b;c;;1;1;1;3");  // joins 2
    send("999;a;b;c;;1;1;1;4");  // joins 2
    send("999;a;B;c;;1;1;1;5");  // another second line: new
    send("999;a;b;c;;1;1;1;6");  // 2 is no longer the last: new
    send("999;a;b;c;;2;1;1;7");  // another variant: new
    send("999;a;b;c;;2;1;1;8");  // joins 7
    send("999;a;b;c;;2;1;1;8");  // a duplicate key joins nothing
    EXPECT_EQ(accepted, 7);
    EXPECT_EQ(h.OpenWindow().Stage()->WaitingCount(), 4u);
    EXPECT_EQ(h.OpenWindow().Requests().size(), 8u);  // every joined key is recorded
    ASSERT_TRUE(h.RunUntilHidden());
    EXPECT_EQ(CTickEffect::s_comboCounts, (std::vector<int>{1, 3, 1, 1, 2}));
}

TEST_F(WindowStage, AnHourOfABusyRoomStaysWithinItsBudgetAndPlaysEveryTextItTook) {
    // 10 texts a second from 200 senders, a third of them repeating the text before (a combo when
    // that one still waits), a clear every five minutes; the default budget.
    Harness h(root, &MakeTest);
    h.stage.extraPlayMs = [](int kind) -> std::int64_t { return kind == 999 ? 320 : 160; };
    const std::int64_t budget = h.stage.backlogBudgetMs;
    h.Start("998;s0;g;c;;1;0;0;0");
    h.loop.RunPending();
    CGiftEffectUI& stage = *h.OpenWindow().Stage();
    std::mt19937 rng(26);
    std::map<platform::HostReply, int> replies;
    std::size_t accepted = 1, dropped = 0, mostWaiting = 0;
    std::int64_t mostBacklog = 0;
    int sender = 0;
    constexpr int kTexts = 36000;
    for (int i = 1; i <= kTexts; ++i) {
        const std::int64_t t = i * 100;
        if (h.clock.NowMs() < t) h.RunUntil([&] { return h.clock.NowMs() >= t; });
        if (rng() % 3 != 0) sender = static_cast<int>(rng() % 200);
        if (i % 3000 == 0) {
            dropped += stage.WaitingTexts();
            h.SendClear();
        }
        h.Send(std::to_string(sender % 2 ? 999 : 998) + ";s" + std::to_string(sender) + ";g;c;;1;" +
                   std::to_string(sender) + ";" + std::to_string(i) + ";0",
               [&](platform::HostReply r) { ++replies[r]; });
        h.loop.RunPending();
        mostBacklog = std::max(mostBacklog, stage.BacklogMs());
        mostWaiting = std::max(mostWaiting, stage.WaitingCount());
    }
    ASSERT_TRUE(h.RunUntilHidden());
    accepted += static_cast<std::size_t>(replies[platform::HostReply::Accepted]);
    EXPECT_EQ(replies[platform::HostReply::Accepted] + replies[platform::HostReply::Busy], kTexts);
    EXPECT_GT(replies[platform::HostReply::Busy], 0);
    EXPECT_LE(mostBacklog, budget);
    EXPECT_LE(mostWaiting, static_cast<std::size_t>(budget / 160));
    EXPECT_EQ(h.OpenWindow().Requests().size(), static_cast<std::size_t>(kTexts) + 1);
    EXPECT_LE(h.OpenWindow().Requests().HeapBytes(), (kTexts + 1) * 32u);
    // Every text taken played, on its own or in a combo, unless a clear dropped it waiting.
    std::size_t played = 0, combos = 0;
    for (int n : CTickEffect::s_comboCounts) played += static_cast<std::size_t>(n), combos += n > 1;
    EXPECT_EQ(played + dropped, accepted);
    EXPECT_GT(combos, 0u);
}
