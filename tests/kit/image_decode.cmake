# The fixtures are encoded by the test itself, so it links the codec libraries in either case.
if(TARGET giftfx_kit)
  giftfx_add_test(test_image_decode
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_decode_test.cpp
    LIBS giftfx_kit PkgConfig::WEBP PkgConfig::PNG PkgConfig::JPEG)
else()
  giftfx_add_test(test_image_decode
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_decode_test.cpp ${PROJECT_SOURCE_DIR}/kit/image_decode.cpp
    LIBS PkgConfig::WEBP PkgConfig::PNG PkgConfig::JPEG)
endif()
