target_sources(giftfx_kit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/light_drawing.cpp)
