target_sources(giftfx_effects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/car_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fireworks_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plane_effect.cpp
)
