giftfx_add_test(test_castle_steamship
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/light_test.cpp
  LIBS giftfx_test_support)
