target_sources(giftfx_effects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rotating_light.cpp
  ${CMAKE_CURRENT_LIST_DIR}/castle_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/steamship_effect.cpp
)
