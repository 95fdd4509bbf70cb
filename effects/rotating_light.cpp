#include "effects/rotating_light.h"

#include <new>

#include "kit/dui_string.h"
#include "kit/paint_manager.h"

void DrawRotatedLight(kit::Graphics* pGraphics, kit::LightImage* pImage, kit::PointF ptOffset, kit::PointF ptPivot,
                      float fAngle) {
    if (!pGraphics || !pImage) return;
    const unsigned int w = pImage->GetWidth();
    const unsigned int h = pImage->GetHeight();
    kit::CDuiPoint points[3] = {{0, 0}, {static_cast<int>(w), 0}, {0, static_cast<int>(h)}};

    // Each step is prepended, so a corner is moved by -pivot, turned, moved back by the pivot and
    // last by the offset.
    kit::Matrix2D matrix(1, 0, 0, 1, ptOffset.x, ptOffset.y);
    matrix.Translate(ptPivot.x, ptPivot.y);
    matrix.Rotate(fAngle);
    matrix.Translate(-ptPivot.x, -ptPivot.y);
    matrix.TransformPoints(points, 3);
    pGraphics->DrawImage(pImage, points, 3);
}

std::unique_ptr<kit::LightImage> LoadLightImage(const wchar_t* pName) {
    kit::CDuiString sPath;
    sPath.Format(L"%ls%ls", kit::CPaintManagerUI::GetResourcePath().GetData(), pName);
    return std::unique_ptr<kit::LightImage>(new (std::nothrow) kit::LightImage(sPath.str()));
}
