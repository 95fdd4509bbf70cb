#pragma once
// The light drawing: pictures loaded once and drawn, every frame, into a parallelogram given by
// three corner points (a picture turned about a pivot). Loading goes through the kit's safe decoder,
// so a light file gets the same caps as any other picture.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/canvas.h"
#include "kit/geometry.h"
#include "kit/image_decode.h"

namespace kit {

/// The outcome of the last operation on a light object.
enum class LightStatus { Ok, InvalidParameter, FileNotFound, Undecodable, TooLarge, OutOfMemory };

struct PointF {
    float x = 0;
    float y = 0;
};

/// A decoded light picture. A file that can't be loaded leaves a null native image: the object
/// still exists, reports width and height 0 and draws nothing.
class LightImage {
public:
    /// path: a file path; '\' counts as a separator.
    explicit LightImage(const std::wstring& path, const ImageLimits& limits = DefaultImageLimits());
    ~LightImage();
    LightImage(const LightImage&) = delete;
    LightImage& operator=(const LightImage&) = delete;

    /// Width in pixels; 0 (and an error status) without a native image.
    unsigned int GetWidth();
    /// Height in pixels; 0 (and an error status) without a native image.
    unsigned int GetHeight();
    LightStatus GetLastStatus() const { return m_status; }
    /// What the decoder said about the file (diagnostics).

    /// The premultiplied ARGB32 picture, or null.
    cairo_surface_t* NativeImage() const { return m_surface; }
    /// The picture as a bilinear source, made once so drawing allocates no pattern per frame.
    cairo_pattern_t* Pattern() const { return m_pattern; }

private:
    friend class Graphics;
    void SetStatus(LightStatus s) { m_status = s; }

    std::vector<std::uint32_t> m_pixels;
    /// Where the drawn (not fully transparent) pixels are: a polygon of 16 half-planes around them
    /// in sample coordinates, so drawing skips the clear parts of a beam without reading them.
    /// Empty when every pixel is transparent.
    std::vector<float> m_hull;
    cairo_surface_t* m_surface = nullptr;
    cairo_pattern_t* m_pattern = nullptr;
    int m_width = 0;
    int m_height = 0;
    ImageStatus m_load = ImageStatus::CantOpen;
    LightStatus m_status = LightStatus::Ok;
};

/// A 2-D affine transform in row-vector form: (x, y) maps to
/// (x * m11 + y * m21 + dx, x * m12 + y * m22 + dy). Operations are prepended: each applies to
/// points before the transform already held.
class Matrix2D {
public:
    Matrix2D(float m11, float m12, float m21, float m22, float dx, float dy);

    void Translate(float x, float y);
    /// Turns by angle degrees, clockwise on a screen whose y axis points down.
    void Rotate(float angle);
    /// Replaces each point by its transformed position, rounded to the nearest integer (halves
    /// upwards) and held within the int range.
    void TransformPoints(CDuiPoint* points, int count) const;

private:
    double m_m11, m_m12, m_m21, m_m22, m_dx, m_dy;
};

/// Drawing of light pictures onto a canvas.
class Graphics {
public:
    /// wideVectors: turned pictures may be drawn with AVX2 where the processor has it (the default);
    /// the pixels are the same either way.
    explicit Graphics(HDC hDC, bool wideVectors = true);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    /// Draws the whole picture into the parallelogram whose upper-left, upper-right and lower-left
    /// corners are points[0..2] (count must be 3), bilinear filtered, with the picture's own alpha;
    /// the canvas and its clip bound the drawing. A null image or canvas is InvalidParameter and
    /// draws nothing; a flat parallelogram draws nothing.
    LightStatus DrawImage(LightImage* image, const CDuiPoint* points, int count);
    LightStatus GetLastStatus() const { return m_status; }

private:
    HDC m_hDC;
    bool m_bWideVectors;
    LightStatus m_status = LightStatus::Ok;
};

}  // namespace kit
