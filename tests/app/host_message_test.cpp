// Host messages as the window takes them, whichever host link brought them: texts cut at their NUL,
// converted and queued, each sender told its text's outcome once, in queue order; the clear
// command; and refusals answered at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host_message.h"
#include "tests/support/harness.h"

using namespace testing_support;
using platform::HostMessage;
using platform::HostReply;

TEST(HostMessages, TextsAreCutAtTheirNulQueuedAndTheRestIsAnsweredAtOnce) {
    const std::string text = "7;a;b;c;;1;1;1;2";
    std::string withJunk = text;
    withJunk.push_back('\0');
    withJunk += "junk";
    const std::string big(platform::kHostMaxData, 'x');
    struct Case {
        const char* name;
        HostMessage message;
        std::optional<HostReply> reply;
        std::wstring queued;  // empty: nothing is
    };
    const Case cases[] = {
        {"a text and its NUL", HostMessage::Text(withJunk.data(), text.size() + 1), std::nullopt, L"7;a;b;c;;1;1;1;2"},
        {"what follows the NUL is not the text", HostMessage::Text(withJunk.data(), withJunk.size()), std::nullopt,
         L"7;a;b;c;;1;1;1;2"},
        {"no NUL: the text ends with the data", HostMessage::Text(text.data(), 9), std::nullopt, L"7;a;b;c;;"},
        {"the largest message, without a NUL", HostMessage::Text(big.data(), big.size()), std::nullopt,
         std::wstring(big.size(), L'x')},
        {"no bytes", HostMessage::Text(text.data(), 0), HostReply::RejectedTooFewFields, L""},
        {"no data", HostMessage::Text(nullptr, 16), HostReply::RejectedTooFewFields, L""},
        {"only a NUL", HostMessage::Text("\0abc", 4), HostReply::RejectedTooFewFields, L""},
        {"the clear command", HostMessage::Clear(), HostReply::Accepted, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(TempDir());
        h.Start("7;a;b;c;;1;1;1;1");  // plays nothing: the window stays
        h.loop.RunPending();
        ASSERT_TRUE(h.OpenWindow().QueuedTexts().empty());
        auto message = c.message;
        EXPECT_EQ(h.OpenWindow().OnHostMessage(std::move(message), {}), c.reply);
        if (c.queued.empty()) {
            EXPECT_TRUE(h.OpenWindow().QueuedTexts().empty());
        } else {
            ASSERT_EQ(h.OpenWindow().QueuedTexts().size(), 1u);
            EXPECT_EQ(h.OpenWindow().QueuedTexts().front().sText.str(), c.queued);
        }
    }
}

// Each queued text's sender learns what became of it once the window has processed it, in the order
// they came; texts the window never took are answered Closing when it goes.
TEST(HostMessages, EachSenderIsToldItsTextsOutcomeOnceInOrder) {
    Harness h(TempDir());
    h.Start("7;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    std::vector<std::pair<int, HostReply>> told;
    const auto answerAs = [&told](int n) { return [&told, n](HostReply r) { told.emplace_back(n, r); }; };
    EXPECT_EQ(h.Send("7;a;b;c;;1;1;1;2", answerAs(1)), std::nullopt);
    EXPECT_EQ(h.Send("7;a;b;c;;1;1;1;2", answerAs(2)), std::nullopt);
    EXPECT_EQ(h.Send("too;few", answerAs(3)), std::nullopt);
    EXPECT_TRUE(told.empty()) << "told before the window processed the texts";
    h.loop.RunPending();
    const std::vector<std::pair<int, HostReply>> want = {
        {1, HostReply::Accepted}, {2, HostReply::RejectedDuplicateKey}, {3, HostReply::RejectedTooFewFields}};
    EXPECT_EQ(told, want);

    told.clear();
    EXPECT_EQ(h.Send("7;a;b;c;;1;1;1;3", answerAs(4)), std::nullopt);
    h.OpenWindow().DestroyWindow();  // before the text was taken
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(4, HostReply::Closing));
    // Once the window has gone, texts are refused at once.
    EXPECT_EQ(h.Send("7;a;b;c;;1;1;1;5"), HostReply::Closing);
}
