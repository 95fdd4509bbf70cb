// Process level: a running giftfx fed hostile avatar and artwork paths, texts of every shape and
// messages split by a slow peer keeps playing what it accepted and answers the next text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effects/effect_kinds.h"
#include "kit/image_cache.h"
#include "platform/host_reply.h"
#include "platform/posix/host_protocol.h"
#include "platform/posix/host_socket_client.h"
#include "platform/posix/runtime_dir.h"
#include "tests/robustness/bad_files.h"
#include "tests/robustness/giftfx_process.h"
#include "tests/robustness/instance_fixture.h"
#include "tests/robustness/robust_util.h"
#include "tests/support/harness.h"

using platform::HostReply;
using platform::HostSocketClient;
using robust_test::Bad;
using robust_test::Instance;
using robust_test::InstallRoot;

namespace {

class BadInput : public robust_test::InstanceTest {
protected:
    static constexpr std::uint32_t kNoAnswer = 0xFFFFFFFF;
    /// One message on a fresh connection; its answer, or kNoAnswer.
    std::uint32_t Answer(const void* data, std::size_t size, std::uint32_t wParam = 0) {
        HostSocketClient c;
        std::string error;
        if (c.Connect(SocketPath(), 5000, &error) != HostSocketClient::Result::Ok) return kNoAnswer;
        std::uint32_t result = kNoAnswer;
        return c.Call(wParam, 0, data, size, 15000, &result, &error) ? result : kNoAnswer;
    }
    /// True when the message was answered accepted.
    bool Call(const void* data, std::size_t size, std::uint32_t wParam = 0) {
        return Answer(data, size, wParam) == static_cast<std::uint32_t>(HostReply::Accepted);
    }
    bool CallText(const std::string& text) { return Call(text.c_str(), text.size() + 1); }
};

}  // namespace

TEST_F(BadInput, HostileAvatarAndArtworkPathsLeaveTheProcessPlayingAndAnswering) {
    const std::int64_t nominal = BalloonMs();
    // Each hostile kind once among the balloon's pictures; the banner background is a bomb.
    const char* pictures[] = {"hot1.webp", "hot2.webp", "hot3.webp", "hot4.webp", "hot5.webp",
                              "hot6.webp", "hot7.webp", "hot8.webp", "giftsendbg.webp"};
    const auto& cases = robust_test::AllBadCases();
    ASSERT_EQ(cases.size(), std::size(pictures));
    std::vector<std::unique_ptr<robust_test::GrowingFile>> growing;
    std::vector<std::string> avatars;
    const std::string avatarDir = root.Path() + "/avatars";
    ASSERT_EQ(::mkdir(avatarDir.c_str(), 0700), 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string art = root.Picture(pictures[i]);
        const std::string avatar = avatarDir + "/" + std::to_string(i) + ".webp";
        robust_test::MakeBad(cases[i].kind, art);
        robust_test::MakeBad(cases[i].kind, avatar);
        if (cases[i].kind == Bad::Growing) {
            growing.push_back(std::make_unique<robust_test::GrowingFile>(art));
            growing.push_back(std::make_unique<robust_test::GrowingFile>(avatar));
        }
        avatars.push_back(avatar);
    }

    auto giftfx = Start(robust_test::BalloonText(avatars[1], 1, 0, 0));  // the FIFO as avatar
    ASSERT_GE(giftfx->WaitLine("effect started", 10000), 0) << giftfx->Output();
    for (std::size_t i = 0; i < avatars.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(CallText(robust_test::BalloonText(avatars[i], 2, static_cast<int>(i), 0)));
        EXPECT_GE(giftfx->WaitLine("accepted kind=1000020 key=2," + std::to_string(i) + ",0", 10000), 0);
    }
    // Artwork names resolved as paths of their own, outside the skin folder, too.
    EXPECT_TRUE(CallText(robust_test::BalloonText("/dev/zero", 3, 0, 0)));
    EXPECT_TRUE(CallText(robust_test::BalloonText(avatarDir, 3, 1, 0)));
    EXPECT_TRUE(Call(nullptr, 0, 1));  // clear: only the first balloon plays on
    ASSERT_GE(giftfx->WaitLine("effect finished", 20000), 0) << giftfx->Output();
    ASSERT_GE(giftfx->WaitLine("window hidden", 10000), 0);
    EXPECT_EQ(giftfx->Count("effect started"), 1u);

    EXPECT_TRUE(CallText(robust_test::QuietText(4, 4, 4)));
    EXPECT_GE(giftfx->WaitLine("accepted kind=7 key=4,4,4", 10000), 0);
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 1u);
    std::printf("hostile files: balloon played in %.0f ms (its timeline: %lld ms)\n", durations[0],
                static_cast<long long>(nominal));
    // Generous: the loop was never held up for long (a blocked read would hold it for good).
    EXPECT_LT(durations[0], static_cast<double>(nominal) * 3 + 3000);
    growing.clear();
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

TEST_F(BadInput, ACheapAvatarThatDecodesToSixtyFourMegabytesSentOftenDoesNotStallTheEffect) {
    const std::int64_t nominal = BalloonMs();
    const std::vector<unsigned char> webp = robust_test::CheapToSendCostlyToDecodeWebP();
    ASSERT_LT(webp.size(), 4096u);
    const std::string avatar = root.Path() + "/big.webp";
    {
        std::ofstream out(avatar, std::ios::binary);
        out.write(reinterpret_cast<const char*>(webp.data()), static_cast<std::streamsize>(webp.size()));
    }
    auto giftfx = Start(robust_test::BalloonText(avatar, 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect started", 20000), 0) << giftfx->Output();
    constexpr int kTexts = 40;
    for (int i = 0; i < kTexts; ++i) {
        EXPECT_TRUE(CallText(robust_test::BalloonText(avatar, 2, i, 0)));
        giftfx->Drain();
    }
    EXPECT_TRUE(Call(nullptr, 0, 1));
    ASSERT_GE(giftfx->WaitLine("effect finished", 120000), 0) << giftfx->Output();
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 1u);
    std::printf("costly avatar x%d: balloon played in %.0f ms (its timeline: %lld ms), RSS peak %ld KiB\n", kTexts,
                durations[0], static_cast<long long>(nominal), giftfx->PeakRssKb());
    EXPECT_LT(durations[0], static_cast<double>(nominal) * 3 + 3000);
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

TEST_F(BadInput, AFloodOfCostlyAvatarsCostsBoundedMemoryAndTakesNoArtworkAway) {
    const std::vector<unsigned char> webp = robust_test::CheapToSendCostlyToDecodeWebP();
    const std::string avatar = root.Path() + "/big.webp";
    {
        std::ofstream out(avatar, std::ios::binary);
        out.write(reinterpret_cast<const char*>(webp.data()), static_cast<std::streamsize>(webp.size()));
    }
    // Every balloon queued: no backlog budget.
    const robust_test::ScopedEnv noBudget("GIFTFX_BACKLOG_SECONDS", "0");
    // Nothing of the skin is loaded before the flood: the quiet kind plays nothing.
    auto giftfx = Start(robust_test::QuietText(9, 9, 9));
    ASSERT_GE(giftfx->WaitLine("accepted kind=7 key=9,9,9", 10000), 0) << giftfx->Output();
    // The same file by 84 spellings: 84 names, each 64 MiB decoded, were each kept.
    constexpr int kTexts = 84;
    for (int i = 0; i < kTexts; ++i) {
        std::string spelling = root.Path();
        for (int k = 0; k < i; ++k) spelling += "/.";
        EXPECT_TRUE(CallText(robust_test::BalloonText(spelling + "/big.webp", 2, i, 0)));
        giftfx->Drain();
    }
    ASSERT_GE(giftfx->WaitLine("accepted kind=1000020 key=2," + std::to_string(kTexts - 1) + ",0", 20000), 0);
    // Only the playing balloon holds its avatar: the waiting ones are their texts, decoded nothing
    // and were refused no room.
    EXPECT_EQ(giftfx->Count("reason=cache-full budget=avatars"), 0u);
    EXPECT_EQ(giftfx->Count("image dimensions over the limits"), 0u);
    EXPECT_TRUE(Call(nullptr, 0, 1));  // the waiting balloons go; the playing one finishes
    ASSERT_GE(giftfx->WaitLine("window hidden", 60000), 0) << robust_test::Tail(giftfx->Output());

    // Then every effect, each with an avatar of its own: all their artwork and their banners.
    const int kinds[] = {EFFECT_CASTLE, EFFECT_PLANE, EFFECT_STEAMSHIP, EFFECT_FIREWORKS, EFFECT_CAR, EFFECT_BALLOON};
    for (int kind : kinds) {
        const std::string own = root.Path() + "/avatar" + std::to_string(kind) + ".png";
        std::filesystem::copy_file(root.Avatar(), own);
        const std::size_t from = giftfx->Lines().size();
        EXPECT_TRUE(CallText(std::to_string(kind) + ";sender;sent a gift;" + own + ";;1;3;" + std::to_string(kind) +
                             ";0"));
        ASSERT_GE(giftfx->WaitLine("effect finished kind=" + std::to_string(kind), 120000, from), 0)
            << robust_test::Tail(giftfx->Output());
        EXPECT_GE(giftfx->WaitLine("banner composed kind=" + std::to_string(kind), 0, from), 0) << kind;
    }
    for (const robust_test::LogLine& l : giftfx->Lines()) {
        EXPECT_EQ(l.text.find("gifteffect"), std::string::npos) << "skin picture refused: " << l.text;
    }
    const long peak = giftfx->PeakRssKb();
    std::printf("costly avatar under %d names, then the six effects: RSS peak %ld KiB\n", kTexts, peak);
    // The skin's pictures and at most the avatars' budget; the rest of the process needs far less than 100 MiB.
    const long budgetKb = static_cast<long>(kit::ImageCache::kAvatarBudgetBytes / 1024);
    EXPECT_LT(peak, (budgetKb + 200L * 1024) * (robust_test::kSanitizerMemoryFactor > 1 ? 2 : 1));
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

// A 161-byte PNG whose text chunk declares 1.9 GB: the decoder used to allocate that before reading
// it, so each balloon with this avatar took 1.9 GB and froze the loop for seconds while it was decoded
// twice (with the request and at the start). Now it is refused once, from what it is, in no time.
TEST_F(BadInput, AnAvatarWhoseChunkDeclaresGigabytesIsRefusedOnceAndTheBalloonPlaysOnTime) {
    const std::int64_t nominal = BalloonMs();
    const std::string avatar = root.Path() + "/claims.png";
    {
        const char* hex =
            "89504e470d0a1a0a0000000d4948445200000008000000080806000000c40fbe8b0000000467414d410000b189504e47"
            "050000004e6348524d00007a26000075300074000467637265612d31355430343a30383a31342b303a30303079ca197f"
            "00000025744500002574455874646174653a6d6f6469663037543034587464617f0000002574455874646174653a0074"
            "455874646174653a3a30383a31342b3082";
        std::string bytes;
        for (const char* p = hex; p[0] != '\0'; p += 2) bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        ASSERT_EQ(bytes.size(), 161u);
        std::ofstream(avatar, std::ios::binary) << bytes;
    }
    auto giftfx = Start(robust_test::BalloonText(avatar, 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect finished", 60000), 0) << giftfx->Output();
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 1u);
    const long peak = giftfx->PeakRssKb();
    std::printf("avatar declaring 1.9 GB: balloon played in %.0f ms (its timeline: %lld ms), RSS peak %ld KiB\n",
                durations[0], static_cast<long long>(nominal), peak);
    EXPECT_EQ(giftfx->Count("image refused path=" + avatar + " reason="), 1u) << giftfx->Output();
    EXPECT_LT(durations[0], static_cast<double>(nominal) * 3 + 3000);
    // The skin's fixture pictures and the process itself: far below the avatars' budget.
    const long budgetKb = static_cast<long>(kit::ImageCache::kAvatarBudgetBytes / 1024);
    EXPECT_LT(peak, budgetKb * robust_test::kSanitizerMemoryFactor);
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

TEST_F(BadInput, TextsOfEveryShapeAreAnsweredAndOnlyWellFormedOnesPlay) {
    const std::int64_t nominal = BalloonMs();
    // On the command line: a 60,000-byte banner line with a byte that is not UTF-8 (replaced).
    auto giftfx = Start("1000020;" + std::string(60000, 'W') + "\xff;second line;" + root.Avatar() + ";;1;1;0;0");
    ASSERT_GE(giftfx->WaitLine("accepted kind=1000020 key=1,0,0", 10000), 0) << giftfx->Output().substr(0, 2000);

    // Exactly the limit: 65,535 bytes of text and its NUL, and 65,536 bytes without one.
    const auto sized = [&](int key2, std::size_t size) {
        // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on "literal" + string.
        std::string text = "1000020;";
        text += root.Avatar();
        text += ';';
        std::string tail = ";";
        tail += root.Avatar();
        tail += ";;1;2;";
        tail += std::to_string(key2);
        tail += ";0";
        text.append(size - text.size() - tail.size(), 'x');
        text += tail;
        return text;
    };
    const std::string withNul = sized(1, platform::kHostMaxData - 1);
    EXPECT_TRUE(Call(withNul.c_str(), withNul.size() + 1));
    const std::string withoutNul = sized(2, platform::kHostMaxData);
    EXPECT_TRUE(Call(withoutNul.data(), withoutNul.size()));

    struct Case {
        const char* name;
        std::string bytes;  // sent as they are, without a NUL added
        const char* logged;
        HostReply answer;
    };
    const Case cases[] = {
        {"NUL before junk", std::string("1000020;a;b;c;;1;2;3;0\0;;;;;;;;;junk", 36), "accepted kind=1000020 key=2,3,0",
         HostReply::Accepted},
        {"NUL inside a field", std::string("1000020;a\0;b;c;;1;2;4;0", 24), "rejected reason=too-few-fields",
         HostReply::RejectedTooFewFields},
        {"not UTF-8", "1000020;\xc3\x28;b;c;;1;2;5;0", "accepted kind=1000020 key=2,5,0", HostReply::Accepted},
        {"a name cut inside a character", "1000020;Name\xe5\x90;sent;c;;1;2;6;0", "accepted kind=1000020 key=2,6,0",
         HostReply::Accepted},
        {"numbers beyond 32 bits", "1000020;a;b;c;;99999999999;99999999999;-99999999999;4294967296",
         "accepted kind=1000020 key=2147483647,-2147483648,2147483647 variant=2147483647", HostReply::Accepted},
        {"other numbers, the same limits", "1000020;a;b;c;;1;88888888888;-77777777777;5000000000",
         "rejected reason=duplicate-key key=2147483647,-2147483648,2147483647", HostReply::RejectedDuplicateKey},
        {"kind beyond 32 bits", "99999999999;a;b;c;;1;2;8;0", "accepted kind=2147483647 key=2,8,0",
         HostReply::Accepted},
        {"no bytes at all", "", nullptr, HostReply::RejectedTooFewFields},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = giftfx->Lines().size();
        EXPECT_EQ(Answer(c.bytes.data(), c.bytes.size()), static_cast<std::uint32_t>(c.answer));
        if (c.logged) {
            EXPECT_GE(giftfx->WaitLine(c.logged, 10000, from), 0);
        }
    }
    EXPECT_GE(giftfx->WaitLine("accepted kind=1000020 key=2,1,0", 10000), 0);
    EXPECT_GE(giftfx->WaitLine("accepted kind=1000020 key=2,2,0", 10000), 0);

    // The command-line balloon with its long line plays through, then the 64 KiB one starts.
    ASSERT_GE(giftfx->WaitLine("effect finished", 30000), 0) << giftfx->Output().substr(0, 2000);
    const long second = giftfx->WaitLine("effect started", 10000, static_cast<std::size_t>(
                                                                        giftfx->WaitLine("effect finished", 0)));
    ASSERT_GE(second, 0);
    EXPECT_TRUE(Call(nullptr, 0, 1));
    EXPECT_GE(giftfx->WaitLine("effects cleared count=5", 10000), 0);
    ASSERT_GE(giftfx->WaitLine("window hidden", 30000, static_cast<std::size_t>(second)), 0);
    EXPECT_EQ(giftfx->Count("effect finished"), 2u);
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 2u);
    std::printf("long banner lines: balloons played in %.0f and %.0f ms (timeline %lld ms)\n", durations[0],
                durations[1], static_cast<long long>(nominal));
    for (double d : durations) EXPECT_LT(d, static_cast<double>(nominal) * 3 + 3000);

    EXPECT_TRUE(CallText(robust_test::QuietText(4, 4, 4)));
    EXPECT_GE(giftfx->WaitLine("accepted kind=7 key=4,4,4", 10000), 0);
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}

TEST_F(BadInput, MessagesSplitBySlowPeersAndWrongSocketTypesChangeNothing) {
    const std::int64_t nominal = BalloonMs();
    auto giftfx = Start(robust_test::BalloonText(root.Avatar(), 1, 0, 0));
    ASSERT_GE(giftfx->WaitLine("effect started", 10000), 0);

    // Each record is one message: the pieces of a message split by a slow peer are messages of
    // their own. A piece of at least a header is answered (its text rejected by the window);
    // a shorter one ends that peer's connection without an answer.
    const std::string text = std::string(8, '\0') + "1000020;a;b;c;;1;5;5;5";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        int answers;
    };
    const Case cases[] = {
        {"header, then text", {text.substr(0, 8), text.substr(8)}, 2},
        {"inside the text", {text.substr(0, 19), text.substr(19)}, 2},
        {"inside the header", {text.substr(0, 3), text.substr(3)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSocketClient slow;
        ASSERT_EQ(slow.Connect(SocketPath(), 5000, nullptr), HostSocketClient::Result::Ok);
        int answers = 0;
        for (const std::string& piece : c.pieces) {
            if (::send(slow.Fd(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
            std::uint32_t result = kNoAnswer;
            if (slow.ReadReply(2000, &result, nullptr)) ++answers;
            // Between the pieces another host is served at once.
            EXPECT_TRUE(CallText(robust_test::QuietText(6, answers, static_cast<int>(&c - cases))));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(answers, c.answers);
    }
    EXPECT_EQ(giftfx->Count("refused source=socket reason=short"), 1u);
    EXPECT_EQ(giftfx->Count("accepted kind=1000020"), 1u) << "no piece plays";

    // Stream and datagram peers can't even connect to the record socket.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = ::socket(AF_UNIX, type, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, SocketPath().c_str(), sizeof addr.sun_path - 1);
        EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << type;
        ::close(fd);
    }

    ASSERT_GE(giftfx->WaitLine("effect finished", 20000), 0);
    const std::vector<double> durations = robust_test::EffectDurationsMs(giftfx->Lines());
    ASSERT_EQ(durations.size(), 1u);
    EXPECT_LT(durations[0], static_cast<double>(nominal) * 3 + 3000);
    EXPECT_TRUE(CallText(robust_test::QuietText(7, 7, 7)));
    EXPECT_GE(giftfx->WaitLine("accepted kind=7 key=7,7,7", 10000), 0);
    EXPECT_EQ(giftfx->Signal(SIGTERM), 0) << robust_test::Tail(giftfx->Output());
}
