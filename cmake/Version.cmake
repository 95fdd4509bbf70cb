# The version has one home, project(VERSION) in the top CMakeLists.txt. From it come the header the
# programs print with --version, the Windows programs' version resources and the packages' names.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/giftfx_version.h @ONLY)
add_library(giftfx_version INTERFACE)
target_include_directories(giftfx_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# Gives a program the version header and, on Windows, a VERSIONINFO resource that Explorer's
# Details tab and a host's installer read, and its application manifest.
# The description is also the program's line in its manual page (cmake/Packaging.cmake).
function(giftfx_add_version target description)
  target_link_libraries(${target} PRIVATE giftfx_version)
  set_target_properties(${target} PROPERTIES GIFTFX_DESCRIPTION "${description}")
  if(WIN32)
    set(GIFTFX_RC_NAME ${target})
    set(GIFTFX_RC_DESCRIPTION "${description}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    set(GIFTFX_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/resources/app.manifest.in ${GIFTFX_RC_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # The resource compiler reads the manifest by name: a changed manifest rebuilds the resource.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${GIFTFX_RC_MANIFEST})
  endif()
endfunction()
