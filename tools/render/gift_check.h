#pragma once
// --check for the skin's gifts from files: the manifest, and every file it names decoded frame by
// frame, with its size, frames, length and the bytes a frame needs.
#include <cstdio>
#include <string>

namespace render {

/// Checks the gifts manifest below resourcePath (which ends in '/'), one line per gift and per fault
/// to out; returns the number of faults (0 also when the skin has no manifest).
int CheckFileGifts(const std::string& resourcePath, std::FILE* out);

}  // namespace render
