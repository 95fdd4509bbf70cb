# The host link's sources in the application library (included by app/CMakeLists.txt).
target_sources(giftfx_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/shared_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_link.cpp)
