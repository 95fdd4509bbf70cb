# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model). The libraries come
# from scripts/setup-windows, which builds them into ~/.cache/giftfx-mingw/prefix (or
# $GIFTFX_MINGW_CACHE/prefix). Every executable is linked statically: one .exe, nothing beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GIFTFX_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GIFTFX_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GIFTFX_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${GIFTFX_MINGW_HOST}-windres)

if(DEFINED ENV{GIFTFX_MINGW_CACHE})
  set(_giftfx_cache "$ENV{GIFTFX_MINGW_CACHE}")
else()
  set(_giftfx_cache "$ENV{HOME}/.cache/giftfx-mingw")
endif()
set(GIFTFX_MINGW_PREFIX "${_giftfx_cache}/prefix" CACHE PATH "Where scripts/setup-windows put the libraries")
if(NOT EXISTS "${GIFTFX_MINGW_PREFIX}/.complete")
  message(FATAL_ERROR "No Windows libraries in ${GIFTFX_MINGW_PREFIX}: run scripts/setup-windows first")
endif()

# The link's target: pkg-config files name the versioned folder, which must lie under a root path.
get_filename_component(_giftfx_prefix_real "${GIFTFX_MINGW_PREFIX}" REALPATH)
set(CMAKE_FIND_ROOT_PATH /usr/${GIFTFX_MINGW_HOST} "${_giftfx_prefix_real}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries; --static brings in their own dependencies.
set(ENV{PKG_CONFIG_LIBDIR} "${_giftfx_prefix_real}/lib/pkgconfig:/usr/${GIFTFX_MINGW_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
