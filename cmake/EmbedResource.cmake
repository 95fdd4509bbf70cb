# Turns a file into a C++ source that registers it as a resource (type, number) at start-up.
# Usage: cmake -DIN=file -DOUT=file.cpp -DTYPE=XML -DID=NUMBER -DSYMBOL=name [-DHEADER=path] -P EmbedResource.cmake
# NUMBER may be a constant that HEADER (an include path) defines.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(include "")
if(HEADER)
  set(include "#include \"${HEADER}\"\n")
endif()
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\n#include \"kit/dialog_builder.h\"\n${include}namespace {\nconst unsigned char k${SYMBOL}[] = {${bytes}};\n}\nvoid giftfx_register_${SYMBOL}() {\n    kit::RegisterResource(kit::ResourceEntry{\"${TYPE}\", ${ID}, k${SYMBOL}, ${size}});\n}\n")
