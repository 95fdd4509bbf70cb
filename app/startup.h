#pragma once
// Start-up: queue the command-line text, point the kit at the skin folder, create the effect
// window, make sure only one instance runs, publish the window, show it and run the loop.
#include <string>

#include "kit/paint_manager.h"

struct StartupOptions {
    bool publish = true;  ///< take the instance lock, publish the handle and serve the host socket
};

/// Runs the process on a ready platform; returns the exit code.
int GiftEffectMain(const std::wstring& sCommandLine, const StartupOptions& options);

/// The command-line tail: the arguments after the program name joined with single spaces.
std::wstring CommandLineTail(int argc, char** argv);
