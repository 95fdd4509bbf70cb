# What a host ships, and the packages made of it with CPack (scripts/package runs it): a zip on
# Windows, a Debian package elsewhere.
#
# The programs read their skin from SkinRes/ under the parent of their own folder, so an install keeps
# the build's shape: ROOT/bin/ with the programs beside ROOT/SkinRes/ (and ROOT/samples/, the sample
# avatars the README's commands name). On Windows ROOT is the package's top folder; on Linux it is
# lib/giftfx under the prefix, with links in bin/ (the programs resolve their own path through them).
if(WIN32)
  set(GIFTFX_INSTALL_ROOT .)
  set(GIFTFX_INSTALL_DOCS .)
else()
  set(GIFTFX_INSTALL_ROOT lib/giftfx)
  set(GIFTFX_INSTALL_DOCS share/doc/giftfx)
endif()
set(GIFTFX_PROGRAMS giftfx giftfx-send giftfx-render)

install(TARGETS ${GIFTFX_PROGRAMS} RUNTIME DESTINATION ${GIFTFX_INSTALL_ROOT}/bin)
install(DIRECTORY ${PROJECT_BINARY_DIR}/SkinRes ${PROJECT_BINARY_DIR}/samples
        DESTINATION ${GIFTFX_INSTALL_ROOT})

# The host-link documents, the preview tool's, and the examples; the README's links into docs/ and
# examples/ hold in the installed tree too.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${GIFTFX_INSTALL_DOCS})
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-protocol.md ${PROJECT_SOURCE_DIR}/docs/render.md
        ${PROJECT_SOURCE_DIR}/docs/gifts.md
        DESTINATION ${GIFTFX_INSTALL_DOCS}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${GIFTFX_INSTALL_DOCS})

set(_package_dir ${PROJECT_BINARY_DIR}/package)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  # The programs link their libraries statically, so each library's own licence text ships with
  # them. scripts/setup-windows keeps those texts, as Debian's source packages carry them, beside
  # the libraries it builds; they are never part of this tree.
  set(_notices ${GIFTFX_MINGW_PREFIX}/share/giftfx-notices)
  install(CODE "
    if(NOT EXISTS \"${_notices}/.complete\")
      message(FATAL_ERROR \"No third-party notices in ${_notices}: run scripts/setup-windows\")
    endif()")
  install(DIRECTORY ${_notices}/ DESTINATION notices PATTERN .complete EXCLUDE)
else()
  # Debian wants the licence as /usr/share/doc/PACKAGE/copyright (machine-readable) and a
  # changelog, compressed; both are made from LICENSE and the project's version.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
  string(STRIP "${_license}" _license)
  string(REGEX MATCH "Copyright ([^\n]*)" _ "${_license}")
  set(_holder "${CMAKE_MATCH_1}")
  string(REPLACE "\n" "\n " _license "${_license}")
  string(REGEX REPLACE "\n \n" "\n .\n" _license "${_license}")
  string(REGEX REPLACE "\n \n" "\n .\n" _license "${_license}")
  file(WRITE ${_package_dir}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: giftfx\n\n"
       "Files: *\nCopyright: ${_holder}\nLicense: Expat\n ${_license}\n")

  set(GIFTFX_PACKAGE_MAINTAINER "The giftfx developers <giftfx@example.org>"
      CACHE STRING "The Debian package's Maintainer field: who answers for the package")
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
  file(WRITE ${_package_dir}/changelog
       "giftfx (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * giftfx ${PROJECT_VERSION}.\n\n"
       " -- ${GIFTFX_PACKAGE_MAINTAINER}  ${_date}\n")
  execute_process(COMMAND gzip -9nf ${_package_dir}/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${_package_dir}/copyright ${_package_dir}/changelog.gz DESTINATION ${GIFTFX_INSTALL_DOCS})

  # Manual pages made from the programs' --help and --version (help2man), for the package.
  option(GIFTFX_MAN_PAGES "Make and install manual pages with help2man" OFF)
  if(GIFTFX_MAN_PAGES)
    find_program(GIFTFX_HELP2MAN help2man REQUIRED)
    set(_pages)
    foreach(program IN LISTS GIFTFX_PROGRAMS)
      get_target_property(_what ${program} GIFTFX_DESCRIPTION)
      set(_page ${_package_dir}/man/${program}.1)
      add_custom_command(OUTPUT ${_page}.gz
        COMMAND ${GIFTFX_HELP2MAN} --no-info --name "${_what}" --output ${_page} $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${_page}
        DEPENDS ${program}
        COMMENT "Manual page of ${program}"
        VERBATIM)
      list(APPEND _pages ${_page}.gz)
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${_pages})
    install(FILES ${_pages} DESTINATION share/man/man1)
  endif()

  # bin/PROGRAM -> ../lib/giftfx/bin/PROGRAM (relative, as Debian wants within /usr).
  file(RELATIVE_PATH _to_root /bin /${GIFTFX_INSTALL_ROOT}/bin)
  file(MAKE_DIRECTORY ${_package_dir}/links)
  foreach(program IN LISTS GIFTFX_PROGRAMS)
    file(CREATE_LINK ${_to_root}/${program} ${_package_dir}/links/${program} SYMBOLIC)
    install(FILES ${_package_dir}/links/${program} DESTINATION bin)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME giftfx)
set(CPACK_PACKAGE_VENDOR "The giftfx developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gift effects overlay for live-room clients")
set(CPACK_PACKAGE_DESCRIPTION
    "giftfx plays gift effects (balloons, a car, a castle, fireworks, a plane,\n"
    "a steamship) under a sender banner in a transparent, always-on-top,\n"
    "click-through overlay when a live-room client sends it gift command texts.\n"
    "With giftfx-send, which hands texts to a running instance as a host does,\n"
    "giftfx-render, which previews effects and checks a skin, and a sample skin.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME giftfx-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # giftfx_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GIFTFX_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries from the binaries (dpkg-shlibdeps); the banner's faces by name: a Song-style CJK
  # face (the first the banner asks for that Debian has), colour emoji when they can be had.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-arphic-uming")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
