#pragma once
// The console a program was started from.

namespace platform {

/// Windows: giftfx.exe is a GUI program, which gets no console of its own; started from one (a
/// command prompt) it joins it, so that what it prints and Ctrl+C there reach it. A stream its
/// starter handed over (a pipe, a file) stays as it is. Elsewhere nothing to do.
void JoinStarterConsole();

}  // namespace platform
