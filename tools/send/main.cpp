// giftfx-send: hands a running giftfx a gift command text, the clear command, or asks its state.
#include <cstdio>
#include <string>
#include <vector>

#include "giftfx_version.h"
#include "platform/host_reply.h"
#include "tools/send/delivery.h"

namespace delivery {

// Returns the code it was given so that callers can report and leave in one statement. The message
// goes to stderr, apart from the answers on stdout.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "giftfx-send: %s\n", message.c_str());
    return code;
}

// An answer without known words is a failure (exit 1) that shows the number. The others are
// printed on stdout, rejections included, and only the exit code tells them apart.
int Report(std::uint32_t answer) {
    const char* words = platform::HostReplyText(answer);
    if (!words) return Fail(kExitFailed, "the instance answered " + std::to_string(answer));
    std::printf("%s\n", words);
    // Answers and exit codes are numbered separately, so one must not be returned as the other:
    // Closing, for example, exits with 5, and exit 4 means rejected.
    switch (static_cast<platform::HostReply>(answer)) {
        case platform::HostReply::Accepted: return kExitDelivered;
        case platform::HostReply::Closing: return kExitClosing;
        case platform::HostReply::Busy: return kExitBusy;
        // The known answers not named above share the exit code for a rejection; the printed words
        // say which it was.
        default: return kExitRejected;
    }
}

// Kind 0 stands for nothing playing and a budget of 0 for no budget. Times arrive in milliseconds:
// a backlog of 12340 with a budget of 60000 prints "12.3 s of 60 s".
void PrintStatus(const platform::HostStatus& status) {
    if (status.nPlayingKind != 0)
        std::printf("playing: kind %d\n", status.nPlayingKind);
    else
        std::printf("playing: nothing\n");
    std::printf("waiting: %u gift%s for %u text%s\n", status.nWaitingGifts, status.nWaitingGifts == 1 ? "" : "s",
                status.nWaitingTexts, status.nWaitingTexts == 1 ? "" : "s");
    const double backlog = status.nBacklogMs / 1000.0;
    if (status.nBudgetMs != 0)
        std::printf("backlog: %.1f s of %.0f s\n", backlog, status.nBudgetMs / 1000.0);
    else
        std::printf("backlog: %.1f s (no budget)\n", backlog);
}

}  // namespace delivery

namespace {

using namespace delivery;

// Ends before the exit codes because PrintUsage puts kInstanceHelp and kAnswerHelp, which the
// platform's delivery code defines, between this and kUsageEnd.
const char kUsage[] =
    "usage: giftfx-send [--] TEXT...\n"
    "       giftfx-send --start [--] TEXT...\n"
    "       giftfx-send --clear\n"
    "       giftfx-send --status\n"
    "\n"
    "Hands the running giftfx one gift command text, as the host does. Several TEXT arguments\n"
    "are joined with single spaces into one text, the way the command line of giftfx is; the\n"
    "text is sent in the character set hosts use (below). Use -- before a text that begins\n"
    "with a dash.\n"
    "\n"
    "  --start   what a host does: send TEXT to the running giftfx, or start giftfx (the one beside\n"
    "            this tool) with TEXT on its command line when none runs or the running one\n"
    "            answers closing\n"
    "  --clear   discard the effects waiting to play (the playing one finishes)\n"
    "  --status  say whether an instance runs and, when one does, the window handle it published,\n"
    "            the kind of the effect playing, the gifts and texts waiting, and the seconds of\n"
    "            play time ahead (backlog) with the budget\n"
    "  --help    show this text\n"
    "  --version show the version\n"
    "\n";
const char kUsageEnd[] =
    "Exit status: 0 accepted (or started), 1 other failure, 2 usage, 3 no running instance,\n"
    "4 rejected, 5 closing, 6 busy.\n";

void PrintUsage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(kInstanceHelp, out);
    std::fputs(kAnswerHelp, out);
    std::fputs(kUsageEnd, out);
}

}  // namespace

// Sorts the arguments into flags and texts, insists on exactly one request, then hands over to
// Status, Deliver or StartOrDeliver, whose result is the exit code.
int main(int argc, char** argv) {
    std::vector<std::string> texts;
    bool clear = false;
    bool status = false;
    bool start = false;
    bool optionsDone = false;
    for (const std::string& arg : Arguments(argc, argv)) {
        // Only the first "--" is swallowed. A later one is text, so "-- -- x" sends "-- x".
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "--help" || arg == "-h")) {
            // Help and version act as soon as they are reached, so "--clear --help" prints the
            // help and clears nothing, while an unknown option before them ends the run first.
            PrintUsage(stdout);
            return kExitDelivered;
        } else if (!optionsDone && arg == "--version") {
            std::printf("giftfx-send %s\n", GIFTFX_VERSION);
            return kExitDelivered;
        } else if (!optionsDone && arg == "--clear") {
            clear = true;
        } else if (!optionsDone && arg == "--status") {
            status = true;
        } else if (!optionsDone && arg == "--start") {
            start = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            PrintUsage(stderr);
            return Fail(kExitUsage, "unknown option " + arg);
        } else {
            // A lone "-" and an empty argument are texts as well. Options are still recognised
            // after a text, until "--" is seen.
            texts.push_back(arg);
        }
    }
    // Counts the kinds of request, not the arguments: "--clear hello" gives 2 and no arguments
    // give 0, both refused. --start is not counted because it only changes how a text is
    // delivered; the second test catches "--start --clear", which counts as 1.
    if (static_cast<int>(clear) + static_cast<int>(status) + static_cast<int>(!texts.empty()) != 1 ||
        (start && texts.empty())) {
        PrintUsage(stderr);
        return Fail(kExitUsage, "give one of TEXT, --start TEXT, --clear or --status");
    }
    if (status) return Status();
    // Clear is wParam 1 and carries no data.
    if (clear) return Deliver(1, std::string(), false);

    std::string text;
    // The arguments "a" and "b c" become "a b c"; spaces inside an argument are kept.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text += ' ';
        text += texts[i];
    }
    // kMaxData includes the terminating NUL, so a limit of 100 would let 99 bytes through. The
    // length is in bytes, not characters, and is checked here for both ways of delivery.
    if (text.size() + 1 > kMaxData) {
        return Fail(kExitUsage, "text too long (" + std::to_string(text.size()) + " bytes; at most " +
                                    std::to_string(kMaxData - 1) + ")");
    }
    return start ? StartOrDeliver(text) : Deliver(0, text, true);
}
