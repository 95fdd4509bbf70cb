// A host's WM_COPYDATA straight to the window (how hosts reach it on Windows): bounded, copied and
// queued, and answered at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host_link.h"
#include "tests/support/harness.h"

using namespace testing_support;
using platform::HostReply;

namespace {

// cbData is set apart from the buffer's real length, so a row can claim fewer bytes than it holds,
// or 16 bytes behind a null pointer.
struct Case {
    const char* name;
    platform::WPARAM wParam;
    std::string buffer;    // what lies at lpData, and beyond cbData
    std::uint32_t cbData;
    bool nullData;
    platform::LRESULT result;
    const wchar_t* queued;  // the text queued, or null when nothing is
};

// The result points into c.buffer without copying it, so the case must outlive the struct.
platform::COPYDATASTRUCT Data(const Case& c) {
    platform::COPYDATASTRUCT cds;
    cds.dwData = 77;
    cds.cbData = c.cbData;
    cds.lpData = c.nullData ? nullptr : c.buffer.data();
    return cds;
}

}  // namespace

TEST(CopyData, TextsAreBoundedCopiedAndQueuedAndTheRestIsRefusedAtOnce) {
    const std::string text = "7;a;b;c;;1;1;1;2";
    std::string withJunk = text;
    withJunk.push_back('\0');
    withJunk += "junk";
    // Eight bytes longer than the bound, so the row claiming kHostMaxData + 1 bytes still
    // describes memory that exists.
    const std::string big(platform::kHostMaxData + 8, 'x');
    // Kept in a named variable because a row stores only its c_str(), which must stay valid
    // through the loop.
    const std::wstring bigQueued(platform::kHostMaxData, L'x');
    // The 9 cuts the 16-character text just after its empty fifth field, although more bytes
    // follow. 0x100000001 has its 1 in the low 32 bits but is not 1, so a comparison cut to 32
    // bits would take that text for the clear command.
    const std::vector<Case> cases = {
        {"a text and its NUL", 0, withJunk, static_cast<std::uint32_t>(text.size() + 1), false, 0,
         L"7;a;b;c;;1;1;1;2"},
        {"no NUL: the text ends with cbData, not with what follows", 0, text, 9, false, 0, L"7;a;b;c;;"},
        {"the largest message, without a NUL", 0, big, static_cast<std::uint32_t>(platform::kHostMaxData), false, 0,
         bigQueued.c_str()},
        {"wParam 1 only in its low half is a text", static_cast<platform::WPARAM>(0x100000001ull), text,
         static_cast<std::uint32_t>(text.size()), false, 0, L"7;a;b;c;;1;1;1;2"},
        {"cbData 0", 0, text, 0, false, static_cast<platform::LRESULT>(HostReply::RejectedTooFewFields), nullptr},
        {"lpData null", 0, "", 16, true, static_cast<platform::LRESULT>(HostReply::RejectedTooFewFields), nullptr},
        {"one byte over the bound", 0, big, static_cast<std::uint32_t>(platform::kHostMaxData + 1), false,
         static_cast<platform::LRESULT>(HostReply::RejectedTooLarge), nullptr},
        {"the clear command, whatever its data", 1, big, 0xFFFFFFFFu, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(TempDir());
        h.Start("7;a;b;c;;1;1;1;1");  // plays nothing: the window stays
        // Takes the command line's own text off the queue; otherwise it would be counted with the
        // row's.
        h.loop.RunPending();
        CGiftEffectWnd& wnd = h.OpenWindow();
        ASSERT_TRUE(wnd.m_queCommands.empty());
        // The loop doesn't run between the answer and the queue checks, so an accepted text is
        // still waiting. A result of 0 can't tell a queued text from the clear command, hence the
        // look at the queue.
        EXPECT_EQ(AnswerCopyData(h.loop, wnd.GetHWND(), c.wParam, Data(c)), c.result);
        if (c.queued) {
            ASSERT_EQ(wnd.m_queCommands.size(), 1u);
            EXPECT_EQ(wnd.m_queCommands.front().sText.str(), c.queued);
        } else {
            EXPECT_TRUE(wnd.m_queCommands.empty());
        }
    }
}

TEST(CopyData, AWindowClosingOrGoneRefusesTextsAsClosing) {
    Harness h(TempDir());
    h.Start("7;a;b;c;;1;1;1;1");
    h.loop.RunPending();
    CGiftEffectWnd& wnd = h.OpenWindow();
    const std::string text = "7;a;b;c;;1;1;1;2";
    platform::COPYDATASTRUCT cds;
    cds.cbData = static_cast<std::uint32_t>(text.size() + 1);
    cds.lpData = text.c_str();
    const auto closing = static_cast<platform::LRESULT>(HostReply::Closing);
    EXPECT_EQ(AnswerCopyData(h.loop, wnd.GetHWND() + 1000, 0, cds), closing) << "no such window";
    // Set by hand so that the window still exists while it refuses; the same 17 bytes are queued
    // by the first case above.
    wnd.m_bClosing = true;
    EXPECT_EQ(AnswerCopyData(h.loop, wnd.GetHWND(), 0, cds), closing);
    EXPECT_TRUE(wnd.m_queCommands.empty());
}
