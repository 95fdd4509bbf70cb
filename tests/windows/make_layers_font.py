# A test font with one layered colour glyph: U+E000, a square whose lower half is red and upper half
# blue (palette entries 0 and 1), drawn from two outline layers.
# usage: make_layers_font.py OUTPUT.ttf
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL

def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    if x1 > x0:
        pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    return pen.glyph()

order = [".notdef", "square", "low", "high"]
shapes = {".notdef": rect(0, 0, 0, 0), "square": rect(100, 0, 900, 800),
          "low": rect(100, 0, 900, 400), "high": rect(100, 400, 900, 800)}
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0xE000: "square"})
fb.setupGlyf(shapes)
fb.setupHorizontalMetrics({g: (1000, 100 if g != ".notdef" else 0) for g in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Giftfx Layers", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.font["COLR"] = buildCOLR({"square": [("low", 0), ("high", 1)]})
fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0)]])
fb.save(sys.argv[1])
