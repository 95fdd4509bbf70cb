// giftfx-send: hands a running giftfx a gift command text, the clear command, or asks its state.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/send/delivery.h"

namespace {

const char kUsage[] =
    "usage: giftfx-send [--] TEXT...\n"
    "       giftfx-send --clear\n"
    "       giftfx-send --status\n"
    "\n"
    "Hands the running giftfx one gift command text, as the host does. Several TEXT arguments\n"
    "are joined with single spaces into one text, the way the command line of giftfx is; the\n"
    "bytes are sent as they are, in the locale's character set. Use -- before a text that\n"
    "begins with a dash.\n"
    "\n"
    "  --clear   discard the effects waiting to play (the playing one finishes)\n"
    "  --status  say whether an instance runs and which window handle it published\n"
    "  --help    show this text\n"
    "\n";
const char kUsageEnd[] =
    "\n"
    "Exit status: 0 delivered, 1 other failure, 2 usage, 3 no running instance.\n";

void PrintUsage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(delivery::kInstanceHelp, out);
    std::fputs(kUsageEnd, out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> texts;
    bool clear = false;
    bool status = false;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "--help" || arg == "-h")) {
            PrintUsage(stdout);
            return delivery::kExitDelivered;
        } else if (!optionsDone && arg == "--clear") {
            clear = true;
        } else if (!optionsDone && arg == "--status") {
            status = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            PrintUsage(stderr);
            return delivery::Fail(delivery::kExitUsage, "unknown option " + arg);
        } else {
            texts.push_back(arg);
        }
    }
    if (static_cast<int>(clear) + static_cast<int>(status) + static_cast<int>(!texts.empty()) != 1) {
        PrintUsage(stderr);
        return delivery::Fail(delivery::kExitUsage, "give one of TEXT, --clear or --status");
    }
    if (status) return delivery::Status();
    if (clear) return delivery::Deliver(1, std::string(), false);

    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text += ' ';
        text += texts[i];
    }
    if (text.size() + 1 > delivery::kMaxData) {
        return delivery::Fail(delivery::kExitUsage, "text too long (" + std::to_string(text.size()) + " bytes; at most " +
                                    std::to_string(delivery::kMaxData - 1) + ")");
    }
    return delivery::Deliver(0, text, true);
}
