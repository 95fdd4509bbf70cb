# Warnings applied to every target of the project (not to third-party code). GIFTFX_WERROR makes
# them errors. A compiler or target platform that needs other flags adds its own list below.
set(GIFTFX_WARNINGS
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wpedantic
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND GIFTFX_WARNINGS -Wmisleading-indentation -Wduplicated-cond -Wlogical-op)
endif()

function(giftfx_set_warnings target)
  target_compile_options(${target} PRIVATE ${GIFTFX_WARNINGS})
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${GIFTFX_WERROR})
endfunction()
