#pragma once
// The swinging light beams of the castle and the steamship: a light picture turned about a pivot.
#include <memory>

#include "kit/light_drawing.h"

/// Draws the light turned by fAngle degrees (clockwise on screen) about ptPivot, a point in the
/// picture's own pixels. Unturned, the picture's top-left corner lands on ptOffset; at any angle
/// the pivot lands on pivot + offset. A light without a picture draws nothing.
void DrawRotatedLight(kit::Graphics* pGraphics, kit::LightImage* pImage, kit::PointF ptOffset, kit::PointF ptPivot,
                      float fAngle);

/// Loads a light picture named relative to the kit's resource path ("SkinRes\...\x.png"). The
/// object exists even when the file can't be loaded (it then draws nothing); null only when it
/// can't be allocated.
std::unique_ptr<kit::LightImage> LoadLightImage(const wchar_t* pName);
