#include "Canvas.h"

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstring>

namespace QnUi {

Canvas::Canvas(void* bits, int width, int height, const RECT& dirty) : bits_(bits), width_(width), height_(height) {
    target_ = new Gdiplus::Bitmap(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(bits));
    graphics_ = new Gdiplus::Graphics(target_);
    graphics_->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics_->SetInterpolationMode(Gdiplus::InterpolationModeBilinear);
    RECT all = {0, 0, width, height}, first{};
    IntersectRect(&first, &all, &dirty);
    clips_.push_back(first);
    graphics_->SetClip(Gdiplus::Rect(first.left, first.top, first.right - first.left, first.bottom - first.top));
}

Canvas::~Canvas() {
    delete graphics_;
    delete target_;
    if (scratchDc_) {
        SelectObject(scratchDc_, scratchOld_);
        DeleteObject(scratchBitmap_);
        DeleteDC(scratchDc_);
    }
}

bool Canvas::PushClip(const RECT& rect) {
    RECT next{};
    IntersectRect(&next, &clips_.back(), &rect);
    clips_.push_back(next);
    graphics_->SetClip(Gdiplus::Rect(next.left, next.top, next.right - next.left, next.bottom - next.top));
    return !IsRectEmpty(&next);
}

void Canvas::PopClip() {
    if (clips_.size() > 1) clips_.pop_back();
    const RECT& c = clips_.back();
    graphics_->SetClip(Gdiplus::Rect(c.left, c.top, c.right - c.left, c.bottom - c.top));
}

void Canvas::Fill(const RECT& rect, Argb color) {
    if ((color >> 24) == 0) return;
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    graphics_->FillRectangle(&brush, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void Canvas::DrawImage(const Image& image, const RECT& dest, int frame, int frames) {
    if (frames < 1) frames = 1;
    if (frame >= frames) frame = 0;
    int fw = image.Width() / frames;
    int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (fw <= 0 || dw <= 0 || dh <= 0) return;
    Gdiplus::Rect to(dest.left, dest.top, dw, dh);
    if (dw == fw && dh == image.Height()) {
        graphics_->DrawImage(image.Bitmap(), dest.left, dest.top, frame * fw, 0, fw, image.Height(), Gdiplus::UnitPixel);
    } else {
        // Without a wrap mode GDI+ fades the edges of a stretched image into transparency.
        Gdiplus::ImageAttributes attributes;
        attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        graphics_->DrawImage(image.Bitmap(), to, frame * fw, 0, fw, image.Height(), Gdiplus::UnitPixel, &attributes);
    }
}

void Canvas::EnsureScratch(int width, int height) {
    if (scratchDc_ && width <= scratchW_ && height <= scratchH_) return;
    if (scratchDc_) {
        SelectObject(scratchDc_, scratchOld_);
        DeleteObject(scratchBitmap_);
        DeleteDC(scratchDc_);
    }
    scratchW_ = std::max(width, scratchW_);
    scratchH_ = std::max(height, scratchH_);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = scratchW_;
    info.bmiHeader.biHeight = -scratchH_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    scratchDc_ = CreateCompatibleDC(nullptr);
    scratchBitmap_ = CreateDIBSection(scratchDc_, &info, DIB_RGB_COLORS, &scratchBits_, nullptr, 0);
    scratchOld_ = SelectObject(scratchDc_, scratchBitmap_);
    SetBkMode(scratchDc_, TRANSPARENT);
    SetTextColor(scratchDc_, RGB(255, 255, 255));
}

void Canvas::DrawString(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT format) {
    if (text.empty() || (color >> 24) == 0) return;
    RECT area{};
    if (!IntersectRect(&area, &rect, &clips_.back())) return;
    int w = area.right - area.left, h = area.bottom - area.top;
    graphics_->Flush(Gdiplus::FlushIntentionSync);
    EnsureScratch(w, h);
    if (!scratchBits_) return;
    // White text on black in the scratch bitmap gives the coverage of each pixel.
    for (int y = 0; y < h; ++y) memset(static_cast<BYTE*>(scratchBits_) + y * scratchW_ * 4, 0, w * 4);
    HGDIOBJ oldFont = SelectObject(scratchDc_, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    RECT local = rect;
    OffsetRect(&local, -area.left, -area.top);
    HRGN clip = CreateRectRgn(0, 0, w, h);
    SelectClipRgn(scratchDc_, clip);
    DeleteObject(clip);
    DrawTextW(scratchDc_, text.c_str(), static_cast<int>(text.size()), &local, format | DT_NOPREFIX);
    SelectClipRgn(scratchDc_, nullptr);
    SelectObject(scratchDc_, oldFont);
    GdiFlush();
    unsigned ca = color >> 24, cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    for (int y = 0; y < h; ++y) {
        const BYTE* src = static_cast<const BYTE*>(scratchBits_) + y * scratchW_ * 4;
        BYTE* dst = static_cast<BYTE*>(bits_) + ((area.top + y) * width_ + area.left) * 4;
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            unsigned cov = std::max({src[0], src[1], src[2]});
            if (!cov) continue;
            unsigned a = cov * ca / 255, inv = 255 - a;
            dst[0] = static_cast<BYTE>((cb * a + dst[0] * inv) / 255);
            dst[1] = static_cast<BYTE>((cg * a + dst[1] * inv) / 255);
            dst[2] = static_cast<BYTE>((cr * a + dst[2] * inv) / 255);
            dst[3] = static_cast<BYTE>(a + dst[3] * inv / 255);
        }
    }
}

}  // namespace QnUi
