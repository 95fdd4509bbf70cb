target_sources(giftfx_kit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp)
target_link_libraries(giftfx_kit PUBLIC PkgConfig::WEBP PkgConfig::PNG PkgConfig::JPEG)
