// Painting of one frame into the window's premultiplied 32-bit back buffer. Fills and
// images are blended here (GDI+ only decodes pictures: its drawing is slow under Wine);
// text is drawn by GDI through a coverage mask so that it keeps correct alpha on
// translucent windows too.
#pragma once

#include <QnUi/Image.h>
#include <QnUi/Types.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DibSection.h"

namespace QnUi {

struct PixelBuffer {
    std::uint32_t* bits;
    int width, height;  // rows top-down, `width` pixels each
};

// Scales `src` (a sub-rectangle of an image) onto `dest`, clipped, bilinear, blending
// (source-over) or copying.
void BlendScaled(const PixelBuffer& target, const RECT& clip, const std::uint32_t* src, int srcStride,
                 const RECT& srcRect, const RECT& dest, bool copy = false, unsigned opacity = 255);

// The bitmap text is drawn into before it is blended: owned by the window and kept from
// frame to frame, growing to the largest text area seen.
struct TextScratch {
    DibSection dib;
};

class Canvas {
public:
    Canvas(void* bits, int width, int height, const RECT& dirty, TextScratch& scratch);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Fill(const RECT& rect, Argb color);
    void DrawImage(const Image& image, const RECT& dest, int frame = 0, int frames = 1, unsigned opacity = 255);
    void DrawImage(const ImagePart& part, const RECT& dest);  // the part, scaled to dest
    void DrawString(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT format);
    bool PushClip(const RECT& rect);  // false when nothing of the rect is visible
    void PopClip();
    const RECT& Clip() const { return clips_.back(); }

private:
    void EnsureScratch(int width, int height);
    PixelBuffer target_;
    std::vector<RECT> clips_;
    TextScratch& scratch_;
};

}  // namespace QnUi
