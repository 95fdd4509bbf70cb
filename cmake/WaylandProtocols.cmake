# Finds libwayland-client, wayland-scanner and the protocol descriptions the Wayland backend and its
# tests use, and defines giftfx_wayland_protocol() to generate a protocol's code at build time.
# GIFTFX_HAVE_WAYLAND is ON when everything is there (scripts/setup installs it all); without it the
# backend is simply not built, unless GIFTFX_REQUIRE_WAYLAND (scripts/test sets it) makes that an error.
#
# The wlr layer-shell and virtual-pointer descriptions ship in Debian 12 only inside the Rust
# crate's package (librust-wayland-protocols-dev); they are read from there, never copied.
option(GIFTFX_REQUIRE_WAYLAND "Fail to configure when the Wayland backend can't be built" OFF)
pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_PROTOCOLS QUIET wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
file(GLOB _wlr_dirs LIST_DIRECTORIES true /usr/share/cargo/registry/wayland-protocols-*/wlr-protocols/unstable)
list(SORT _wlr_dirs COMPARE NATURAL ORDER DESCENDING)
set(WLR_PROTOCOLS_DIR "")
foreach(_dir IN LISTS _wlr_dirs)
  if(EXISTS "${_dir}/wlr-layer-shell-unstable-v1.xml" AND EXISTS "${_dir}/wlr-virtual-pointer-unstable-v1.xml")
    set(WLR_PROTOCOLS_DIR "${_dir}")
    break()
  endif()
endforeach()

set(GIFTFX_HAVE_WAYLAND OFF)
if(WAYLAND_CLIENT_FOUND AND WAYLAND_PROTOCOLS_FOUND AND WAYLAND_SCANNER AND WLR_PROTOCOLS_DIR)
  set(GIFTFX_HAVE_WAYLAND ON)
  message(STATUS "Wayland backend: on (wlr protocols in ${WLR_PROTOCOLS_DIR})")
else()
  set(_why "needs libwayland-dev, wayland-protocols and librust-wayland-protocols-dev (scripts/setup)")
  if(GIFTFX_REQUIRE_WAYLAND)
    message(FATAL_ERROR "Wayland backend: ${_why}")
  endif()
  message(STATUS "Wayland backend: off (${_why})")
endif()

# giftfx_wayland_protocol(TARGET XML): generates NAME-client.h and NAME.c from XML into the build
# folder and adds them to TARGET (a static library or executable); the header is reached as
# "NAME-client.h".
function(giftfx_wayland_protocol target xml)
  get_filename_component(name "${xml}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/protocols")
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${dir}/${name}-client.h"
    COMMAND "${WAYLAND_SCANNER}" client-header "${xml}" "${dir}/${name}-client.h"
    DEPENDS "${xml}" VERBATIM)
  add_custom_command(
    OUTPUT "${dir}/${name}.c"
    COMMAND "${WAYLAND_SCANNER}" private-code "${xml}" "${dir}/${name}.c"
    DEPENDS "${xml}" VERBATIM)
  target_sources(${target} PRIVATE "${dir}/${name}-client.h" "${dir}/${name}.c")
  target_include_directories(${target} SYSTEM PRIVATE "${dir}")
endfunction()
