giftfx_add_test(test_balloon_banner
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/balloon_test.cpp ${CMAKE_CURRENT_LIST_DIR}/banner_test.cpp
  LIBS giftfx_test_support)
