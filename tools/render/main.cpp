// giftfx-render: what the overlay would show, frame by frame, without a display and without a host.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/locale_text.h"
#include "app/gift_command.h"
#include "giftfx_version.h"
#include "kit/paint_manager.h"
#include "tools/render/frame_writers.h"
#include "tools/render/overlay_run.h"
#include "tools/render/render_options.h"
#include "tools/render/gift_check.h"
#include "tools/render/skin_check.h"

namespace {

// The exit statuses promised in the help text: change both together.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// stat follows symbolic links, so a link to a folder counts as one; a path that can't be looked up
// counts as no folder.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a file would be written into must exist and take files, or the whole run is wasted.
bool CanWriteFileAt(const std::string& file) {
    // "out/a.webp" gives "out", "/a.webp" gives "/" and a bare "a.webp" gives the current folder.
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    // The file itself need not exist yet, but a path that already names a folder is refused.
    return IsDirectory(dir) && ::access(dir.c_str(), W_OK) == 0 && !IsDirectory(file);
}

// Hands back the exit status, so main can print and leave in one statement.
int Usage(const std::string& error) {
    std::fprintf(stderr, "giftfx-render: %s\nTry 'giftfx-render --help'.\n", error.c_str());
    return kExitUsage;
}

}  // namespace

// Everything that can fail cheaply comes before the run: options, skin folder, artwork, output
// folders. A fault found by --check stays in code, so a render that succeeds afterwards still
// exits with 1.
int main(int argc, char** argv) {
    // Must come before the texts are converted: without it the program stays in the C locale
    // instead of the user's.
    std::setlocale(LC_ALL, "");
    render::RenderOptions opts;
    std::string error;
    // Windows hands the texts over intact only in its wide command line.
    std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    // These point into the strings of args, so args must stay unchanged while they are used. There
    // is no closing null pointer as in argv; the parser goes by the count alone.
    std::vector<char*> argPointers;
    for (std::string& a : args) argPointers.push_back(a.data());
    if (!render::ParseRenderOptions(static_cast<int>(argPointers.size()), argPointers.data(), opts, error))
        return Usage(error);
    // Help and version are answered before the skin folder is looked at, so they work without one.
    if (opts.help) {
        std::fputs(render::RenderUsage(), stdout);
        return kExitOk;
    }
    if (opts.version) {
        std::printf("giftfx-render %s\n", GIFTFX_VERSION);
        return kExitOk;
    }

    std::string root = opts.skin;
    if (root.empty()) {
        // The sample skin is generated in the build folder, the parent of bin/.
        root = kit::ToUtf8((kit::CPaintManagerUI::GetInstancePath() + L"..").str());
    } else if (!IsDirectory(root)) {
        return Usage("no folder " + root);
    }
    // File names are joined straight onto root. It can't be empty here: the default ends in ".."
    // and a given folder has passed IsDirectory.
    if (root.back() != '/') root += '/';

    int code = kExitOk;
    if (opts.check) {
        const render::SkinCheckTotals totals = render::CheckSkin(root, stdout);
        // stdout may be buffered while stderr is not; flushing keeps the report ahead of later
        // messages when both go to the same place.
        std::fflush(stdout);
        if (totals.Problems() > 0) code = kExitFailed;
        if (render::CheckFileGifts(root, stdout) > 0) code = kExitFailed;
        std::fflush(stdout);
    }
    // The parser accepts an empty text list only for --check without an output, so the check's
    // result is the whole result.
    if (opts.texts.empty()) return code;

    // Blank frames of an effect whose pictures aren't there are no preview: say what is missing.
    std::set<int> kinds;
    bool bannerTold = false;
    for (const std::string& text : opts.texts) {
        const ParsedGiftCommand parsed = ParseGiftCommand(kit::FromUtf8(text));
        // insert().second is false for a kind already seen, so three texts of one kind are looked
        // up once. The field test comes first, which keeps the kind of an incomplete text out of
        // the set.
        if (!parsed.enoughFields || !kinds.insert(parsed.nKind).second) continue;
        const render::EffectArtwork art = render::CheckEffectArtwork(root, parsed.nKind);
        if (!art.effect) continue;
        const auto list = [](const std::vector<std::string>& names) {
            std::string s;
            for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
            return s;
        };
        // Only an effect with no usable picture at all stops the program; one that lacks some of
        // them still renders, with a warning.
        if (art.NoneFound()) {
            std::fprintf(stderr, "giftfx-render: none of the %s's %d pictures can be loaded from %s: %s\n", art.effect,
                         art.pictures, (root + "SkinRes/RoomRes/gifteffect/").c_str(), list(art.unusable).c_str());
            return kExitFailed;
        }
        if (!art.unusable.empty())
            std::fprintf(stderr, "giftfx-render: warning: the %s plays without %s (see --check)\n", art.effect,
                         list(art.unusable).c_str());
        if (!art.bannerUnusable.empty() && !bannerTold) {
            std::fprintf(stderr, "giftfx-render: warning: no banner: %s (see --check)\n",
                         list(art.bannerUnusable).c_str());
            bannerTold = true;
        }
    }

    // Holds plain pointers to the writers owned below, which must stay alive until Finish has been
    // called on them.
    std::vector<render::FrameConsumer*> consumers;
    std::unique_ptr<render::PngFrameWriter> frames;
    std::unique_ptr<render::WebPWriter> webp;
    std::unique_ptr<render::ContactSheet> sheet;
    if (!opts.framesDir.empty()) {
        frames = std::make_unique<render::PngFrameWriter>(opts.framesDir);
        if (!frames->Prepare()) {
            std::fprintf(stderr, "giftfx-render: %s\n", frames->Error().c_str());
            return kExitFailed;
        }
        consumers.push_back(frames.get());
    }
    for (const std::string* file : {&opts.webpFile, &opts.sheetFile}) {
        if (!file->empty() && !CanWriteFileAt(*file)) {
            std::fprintf(stderr, "giftfx-render: cannot write %s: no writable folder for it\n", file->c_str());
            return kExitFailed;
        }
    }
    if (!opts.webpFile.empty()) {
        webp = std::make_unique<render::WebPWriter>(opts.webpFile, opts.quality);
        consumers.push_back(webp.get());
    }
    if (!opts.sheetFile.empty()) {
        sheet = std::make_unique<render::ContactSheet>(
            opts.sheetFile, opts.every,
            opts.desktop ? render::SheetBackground::Desktop : render::SheetBackground::Checker);
        consumers.push_back(sheet.get());
    }

    render::RunSettings settings;
    settings.resourcePath = root;
    settings.texts = opts.texts;
    settings.scale = opts.scale;
    settings.onRejected = [](int n, const std::string& text, const char* reason) {
        std::fprintf(stderr, "giftfx-render: text %d rejected (%s): %s\n", n, reason, text.c_str());
    };
    // The progress line rewrites itself with a carriage return, which only makes sense on a
    // terminal; in a log file the lines would pile up.
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    if (progress) {
        settings.onProgress = [](const render::Frame& f) {
            std::fprintf(stderr, "\rgiftfx-render: frame tick %d at %lld ms ", f.tick, static_cast<long long>(f.ms));
        };
    }
    const render::RunReport report = render::RunOverlay(settings, consumers);
    // Closes the progress line, so that the next message starts on a line of its own.
    if (progress && report.frames > 0) std::fprintf(stderr, "\n");
    // RunOverlay sets ended even when every text had too few fields, so the accepted count is what
    // shows that nothing was rendered.
    if (report.accepted == 0) {
        std::fprintf(stderr, "giftfx-render: no text was accepted; nothing rendered\n");
        return kExitUsage;
    }
    // A run cut short gets no Finish; frame PNGs written up to then stay in their folder.
    if (!report.ended) {
        std::fprintf(stderr, "giftfx-render: %s\n", report.error.c_str());
        return kExitFailed;
    }
    // Every writer is finished even after another has failed, so one bad output doesn't cost the
    // rest. Errors from Add also surface here, since the run ignores its return value.
    for (render::FrameConsumer* c : consumers) {
        if (!c->Finish(report.endMs)) {
            std::fprintf(stderr, "giftfx-render: %s\n", c->Error().c_str());
            code = kExitFailed;
        }
    }
    // Only an --every that the sheet had to raise is reported. With 1000 frames, --every 2 would
    // need 500 thumbnails, more than the 400 allowed, so N grows.
    if (sheet && opts.every > 0 && sheet->Every() != opts.every)
        std::fprintf(stderr, "giftfx-render: the sheet shows every %dth frame to stay within %d frames\n",
                     sheet->Every(), render::ContactSheet::kMaxCells);
    if (progress)
        std::fprintf(stderr, "giftfx-render: %d frames, %lld ms\n", report.frames, static_cast<long long>(report.endMs));
    return code;
}
