giftfx_add_test(test_car_fireworks_plane
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/car_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fireworks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plane_test.cpp
  LIBS giftfx_test_support)
