#pragma once
// The generated layer-shell client code. Its header names a parameter "namespace", a C++ keyword.
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
