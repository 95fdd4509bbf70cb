giftfx_add_test(test_castle_steamship
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/light_test.cpp ${CMAKE_CURRENT_LIST_DIR}/castle_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/steamship_test.cpp
  LIBS giftfx_test_support)
