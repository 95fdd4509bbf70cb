#pragma once
// The text tests' font with a layered colour glyph (see make_layers_font.py).

/// Under wine, installs the font in the prefix as a system font; false elsewhere, or when the font
/// wasn't made.
bool InstallLayersFontUnderWine();
