/*
 * Turns the command line into a RenderOptions and supplies the help text. One pass collects
 * options and texts in whatever order they come; checks on how they fit together follow once all
 * are known. A false return comes with a message in error, and out may then be partly filled.
 * Asking for help or the version skips the combination checks, but a malformed option on the same
 * line is still an error.
 */
#include "tools/render/render_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/window_backend.h"

namespace render {

namespace {

// Accepts digits only, without sign, spaces or a fraction; leading zeros are fine, so "007" is 7.
// out is left alone on failure.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    // Nine digits reach at most 999999999, which fits an int, so neither strtol nor the cast below
    // can overflow.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Some numbers here repeat values kept elsewhere: 48 is ContactSheet::kAutoCells, and the ranges
// for quality and scale are those tested in ParseRenderOptions. Change them together.
const char* RenderUsage() {
    return "usage: giftfx-render [--skin ROOT] [--frames DIR] [--webp FILE] [--sheet FILE] [--scale S] [--check] TEXT...\n"
           "\n"
           "Plays gift command texts in the real effect window on a headless display and a virtual\n"
           "clock, and writes what the overlay would show, frame by frame. The first TEXT arrives as\n"
           "the command-line text, the others as the host would send them while the first plays.\n"
           "The run ends when the window hides after the last effect.\n"
           "\n"
           "  --skin ROOT    the folder that holds SkinRes/ (default: the sample skin next to bin/)\n"
           "  --frames DIR   one PNG per frame, DIR/frame-NNNN.png (straight alpha, 1000 x 700 times the scale);\n"
           "                 frame-0000 is the first paint, frame-N the paint after frame tick N.\n"
           "                 Older frame-*.png files in DIR are removed first.\n"
           "  --webp FILE    one looping animated WebP, each frame shown for its true duration\n"
           "  --quality Q    lossy WebP at quality Q (0-100); lossless without it\n"
           "  --sheet FILE   a PNG contact sheet of every Nth frame on a checkerboard, labelled\n"
           "                 with each frame's tick\n"
           "  --scale S    what a screen at scale S shows (0.5 to 4, to the nearest quarter; 2: 200 %):\n"
           "               frames, animation and sheet are S times the window's size\n"
           "  --every N      the sheet's N (default: chosen to keep the sheet at most 48 frames)\n"
           "  --background checker|desktop\n"
           "                 what the sheet's frames are drawn over: a checkerboard (default) or a\n"
           "                 made-up desktop with windows, to judge edges and haze\n"
           "  --check        list the pictures each effect and the banner load from ROOT with their\n"
           "                 sizes, and which are missing, undecodable or over the limits; then the\n"
           "                 gifts manifest and every file it names, each frame decoded\n"
           "  -h, --help     this text\n"
           "  --version      the version\n"
           "\n"
           "A text looks like 1000020;Line one;Line two;avatar.png;;1;42;7;1001 (kind; two banner\n"
           "lines; avatar; unused; variant; three key numbers); put -- before texts that begin with '-'.\n"
           "Rejected texts are reported on stderr and the run goes on with the others. The same ROOT\n"
           "and TEXTs always give the same bytes.\n"
           "\n"
           "Exit status: 0 done; 1 a file could not be written, the run did not end, or --check found\n"
           "a problem; 2 usage (also when no text was accepted).\n";
}

// Starts from fresh defaults, so nothing of an earlier call remains. When an option is given
// twice, the last value wins; texts are kept in their order, which decides the one that opens the
// window.
bool ParseRenderOptions(int argc, char** argv, RenderOptions& out, std::string& error) {
    out = RenderOptions{};
    bool optionsDone = false;
    bool sheetOnly = false;  // an option that only a sheet uses was given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a lone "-" count as texts, and so does everything after "--".
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            out.texts.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        if (arg == "--version") {
            out.version = true;
            continue;
        }
        // The plain switches are compared with the whole argument, so "--check=1" is not one of
        // them and ends up refused as an unknown option.
        if (arg == "--check") {
            out.check = true;
            continue;
        }
        // Options with a value: "--name VALUE" or "--name=VALUE".
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits, so "--skin=a=b" gives the value "a=b".
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Must match the chain of names below: one listed only here would take a value and do
        // nothing, one handled only there would be refused as unknown.
        static const char* kValued[] = {"--skin",    "--frames", "--webp",      "--sheet",
                                         "--quality", "--every",  "--background", "--scale"};
        bool known = false;
        for (const char* k : kValued) known = known || name == k;
        // Decided before a value is fetched, so a mistyped option is named itself instead of being
        // reported as lacking a value.
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--skin --check" makes "--check"
            // the folder. The index moves on so that it isn't read again as an option.
            value = argv[++i];
        }
        // Catches "--skin=" as well as an empty next argument. The checks at the end rely on this,
        // as they take an empty name to mean that the option was not given.
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        if (name == "--skin") {
            out.skin = value;
        } else if (name == "--frames") {
            out.framesDir = value;
        } else if (name == "--webp") {
            out.webpFile = value;
        } else if (name == "--sheet") {
            out.sheetFile = value;
        } else if (name == "--quality") {
            if (!ParseInt(value, 0, 100, out.quality)) {
                error = "--quality takes a whole number from 0 to 100";
                return false;
            }
        } else if (name == "--background") {
            if (value != "checker" && value != "desktop") {
                error = "--background takes checker or desktop";
                return false;
            }
            out.desktop = value == "desktop";
            // Remembered instead of checked here, because --sheet may still follow.
            sheetOnly = true;
        } else if (name == "--scale") {
            char* end = nullptr;
            const double raw = std::strtod(value.c_str(), &end);
            // strtod must have used up the whole value, so "2x" fails. The range is written as a
            // negated test because NaN makes both comparisons false and is refused that way.
            if (end != value.c_str() + value.size() || !(raw >= 0.5 && raw <= 4)) {
                error = "--scale takes a number from 0.5 to 4 (1.5: a screen at 150 %)";
                return false;
            }
            out.scale = platform::RoundScale(raw);
        } else if (name == "--every") {
            if (!ParseInt(value, 1, 100000, out.every)) {
                error = "--every takes a whole number from 1 to 100000";
                return false;
            }
        }
    }
    // Returns before the combination checks, so "--help" alone isn't answered with "nothing to
    // do".
    if (out.help || out.version) return true;
    // True when some output needs a run. --check by itself needs no texts, but together with an
    // output it does.
    const bool renders = !out.framesDir.empty() || !out.webpFile.empty() || !out.sheetFile.empty();
    if (!renders && !out.check) {
        error = "nothing to do: give --frames, --webp, --sheet or --check";
        return false;
    }
    if (sheetOnly && out.sheetFile.empty()) {
        error = "--background is for the sheet: give --sheet too";
        return false;
    }
    if (renders && out.texts.empty()) {
        error = "no gift command text given";
        return false;
    }
    // Texts beside --check alone would be ignored without a word, so they are refused.
    if (!renders && !out.texts.empty()) {
        error = "texts given but no output: give --frames, --webp or --sheet";
        return false;
    }
    return true;
}

}  // namespace render
