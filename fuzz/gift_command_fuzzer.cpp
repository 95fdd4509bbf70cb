// Gift command texts from a stranger: the parser on its own, then every text through the window's
// copy-data road into ProcessGiftCommand on a live stage, with a few frames played and painted.
//
// Input: byte 0 picks the number of frames (low 3 bits) and where a clear command goes (bit 3);
// the rest is split at NUL bytes into at most 16 texts (as the host would send them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/gift_command.h"
#include "platform/locale_text.h"
#include "fuzz/fuzz_stage.h"

namespace {

constexpr std::size_t kMaxTexts = 16;

void CheckParse(const std::wstring& text) {
    const ParsedGiftCommand parsed = ParseGiftCommand(text);
    const std::size_t fields = SplitFields(TrimTrailingLineEnds(text)).size();
    if (parsed.enoughFields != (fields >= GIFT_MIN_FIELDS)) std::abort();
    if (!parsed.enoughFields) return;
    // Verbatim fields never hold the separator.
    for (const std::wstring* f : {&parsed.request.m_sAvatarImage, &parsed.request.m_sBannerLine1,
                                  &parsed.request.m_sBannerLine2}) {
        if (f->find(L';') != std::wstring::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int frames = data[0] & 7;
    const bool clearMidway = (data[0] & 8) != 0;
    ++data;
    --size;

    fuzz_support::Stage stage;
    std::size_t texts = 0;
    std::size_t start = 0;
    while (start <= size && texts < kMaxTexts && stage.Window()) {
        std::size_t end = start;
        while (end < size && data[end] != 0) ++end;
        const std::size_t len = end - start;
        CheckParse(platform::LocaleToWide(reinterpret_cast<const char*>(data + start), len, false));
        stage.Deliver(0, data + start, len);
        stage.loop.RunPending();
        ++texts;
        if (clearMidway && texts == 2 && stage.Window()) stage.Deliver(1, nullptr, 0);
        start = end + 1;
    }
    stage.Run(frames);
    if (CGiftEffectWnd* wnd = stage.Window()) {
        // Each queued text is taken by its own posted message: none may be left once all ran.
        if (!wnd->QueuedTexts().empty()) std::abort();
        if (wnd->Requests().size() > texts) std::abort();
    }
    return 0;
}
