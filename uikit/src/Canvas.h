// Painting of one frame into the window's premultiplied 32-bit back buffer: GDI+ for
// fills and images, GDI for text drawn through a coverage mask so that text keeps
// correct alpha on translucent windows too.
#pragma once

#include <QnUi/Image.h>
#include <QnUi/Types.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Graphics;
class Bitmap;
}

namespace QnUi {

class Canvas {
public:
    Canvas(void* bits, int width, int height, const RECT& dirty);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Fill(const RECT& rect, Argb color);
    void DrawImage(const Image& image, const RECT& dest, int frame = 0, int frames = 1);
    void DrawString(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT format);
    bool PushClip(const RECT& rect);  // false when nothing of the rect is visible
    void PopClip();
    const RECT& Clip() const { return clips_.back(); }

private:
    void EnsureScratch(int width, int height);
    void* bits_;
    int width_, height_;
    Gdiplus::Bitmap* target_;
    Gdiplus::Graphics* graphics_;
    std::vector<RECT> clips_;
    HDC scratchDc_ = nullptr;
    HBITMAP scratchBitmap_ = nullptr;
    HGDIOBJ scratchOld_ = nullptr;
    void* scratchBits_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;
};

}  // namespace QnUi
