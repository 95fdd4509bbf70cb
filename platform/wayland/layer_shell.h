#pragma once
// The generated layer-shell client code. Its header names a parameter "namespace", a C++ keyword.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
