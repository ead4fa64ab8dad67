/*
 * Draws fills, pictures and text into a 32-bit premultiplied pixel buffer, within a stack of clip
 * rectangles whose bottom entry is the dirty area. Each drawing call first cuts its target to the
 * top clip, which keeps every write inside the buffer. Pictures go through BlendScaled, fills
 * through Over, and text is drawn by GDI into the shared scratch bitmap and read back as coverage.
 * Colours arrive straight and are premultiplied here, while image pixels are blended as
 * premultiplied already.
 */
#include "Canvas.h"

#include <algorithm>
#include <cstring>

namespace QnUi {

namespace {

inline std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
    unsigned a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    unsigned inv = 255 - a;
    // Red and blue, then alpha and green, are scaled as pairs in one multiplication; adding 128
    // and then the high byte divides by 255 with rounding. Half red 0x80800000 over white: inv is
    // 127, each white channel becomes 127, and the sum is 0xFFFF7F7F. The final addition cannot
    // carry between channels as long as no source colour exceeds its alpha.
    unsigned rb = ((dst & 0x00FF00FFu) * inv + 0x00800080u);
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    unsigned ag = (((dst >> 8) & 0x00FF00FFu) * inv + 0x00800080u);
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return src + (rb | ag);
}

// A premultiplied pixel at `opacity` (0..255) of its strength.
inline std::uint32_t Fade(std::uint32_t p, unsigned opacity) {
    if (opacity >= 255) return p;
    // Alpha is scaled along with the colours, so the result is still premultiplied and can go
    // straight into Over.
    unsigned rb = (p & 0x00FF00FFu) * opacity + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    unsigned ag = ((p >> 8) & 0x00FF00FFu) * opacity + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied 0xAARRGGBB from a straight colour.
inline std::uint32_t Premultiply(Argb c) {
    unsigned a = c >> 24;
    // Rounds to the nearest value: 0x80FF0000 gives red (255 * 128 + 127) / 255 = 128, hence
    // 0x80800000.
    auto m = [a](unsigned v) { return (v * a + 127) / 255; };
    return (a << 24) | (m((c >> 16) & 0xFF) << 16) | (m((c >> 8) & 0xFF) << 8) | m(c & 0xFF);
}

}  // namespace

// `srcStride` counts pixels, not bytes. The source rectangle is not checked against the picture,
// so the caller must keep it inside.
void BlendScaled(const PixelBuffer& target, const RECT& clip, const std::uint32_t* src, int srcStride,
                 const RECT& srcRect, const RECT& dest, bool copy, unsigned opacity) {
    // A copy replaces pixels whatever the opacity, so it must go on even at 0.
    if (opacity == 0 && !copy) return;
    if (copy) opacity = 255;
    int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    RECT area{}, bounds = {0, 0, target.width, target.height};
    if (!IntersectRect(&area, &dest, &clip) || !IntersectRect(&area, &area, &bounds)) return;
    // At equal size no sampling is needed. The source start moves by as much as clipping cut off
    // the left and top, so the visible part shows its own pixels.
    if (sw == dw && sh == dh) {
        for (int y = area.top; y < area.bottom; ++y) {
            const std::uint32_t* s = src + (srcRect.top + y - dest.top) * srcStride + srcRect.left + (area.left - dest.left);
            std::uint32_t* d = target.bits + y * target.width + area.left;
            if (copy) memcpy(d, s, (area.right - area.left) * 4);
            else if (opacity >= 255)
                for (int x = area.left; x < area.right; ++x, ++s, ++d) *d = Over(*s, *d);
            else
                for (int x = area.left; x < area.right; ++x, ++s, ++d) *d = Over(Fade(*s, opacity), *d);
        }
        return;
    }
    // Bilinear in 16.16 fixed point; samples beyond the edges repeat the edge pixels.
    const long long stepX = (static_cast<long long>(sw) << 16) / dw, stepY = (static_cast<long long>(sh) << 16) / dh;
    for (int y = area.top; y < area.bottom; ++y) {
        // Maps the centre of the target row to the source: enlarging 10 rows to 20 gives a step of
        // 32768, so row 1 lands on 16384, which is source row 0 with weight 64 of 256 for row 1.
        long long fy = (y - dest.top) * stepY + stepY / 2 - 32768;
        int y0 = static_cast<int>(fy >> 16), wy = static_cast<int>(fy & 0xFFFF) >> 8;
        // When enlarging, the first rows fall before the centre of source row 0 and take that row
        // unmixed.
        if (fy < 0) y0 = 0, wy = 0;
        int y1 = std::min(y0 + 1, sh - 1);
        y0 = std::min(y0, sh - 1);
        const std::uint32_t* row0 = src + (srcRect.top + y0) * srcStride + srcRect.left;
        const std::uint32_t* row1 = src + (srcRect.top + y1) * srcStride + srcRect.left;
        std::uint32_t* d = target.bits + y * target.width + area.left;
        for (int x = area.left; x < area.right; ++x, ++d) {
            long long fx = (x - dest.left) * stepX + stepX / 2 - 32768;
            int x0 = static_cast<int>(fx >> 16), wx = static_cast<int>(fx & 0xFFFF) >> 8;
            if (fx < 0) x0 = 0, wx = 0;
            int x1 = std::min(x0 + 1, sw - 1);
            x0 = std::min(x0, sw - 1);
            std::uint32_t p00 = row0[x0], p01 = row0[x1], p10 = row1[x0], p11 = row1[x1];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                unsigned c00 = (p00 >> shift) & 0xFF, c01 = (p01 >> shift) & 0xFF;
                unsigned c10 = (p10 >> shift) & 0xFF, c11 = (p11 >> shift) & 0xFF;
                unsigned top = c00 * (256 - wx) + c01 * wx, bottom = c10 * (256 - wx) + c11 * wx;
                // The weights of both directions multiply to 65536 in total, so the shift by 16
                // restores 0..255 and 32768 rounds.
                unsigned v = (top * (256 - wy) + bottom * wy + 32768) >> 16;
                out |= std::min(v, 255u) << shift;
            }
            *d = copy ? out : Over(Fade(out, opacity), *d);
        }
    }
}

// A dirty area outside the bitmap leaves an empty first clip, and then nothing is drawn. The
// scratch is held by reference and must outlive the canvas.
Canvas::Canvas(void* bits, int width, int height, const RECT& dirty, TextScratch& scratch)
    : target_{static_cast<std::uint32_t*>(bits), width, height}, scratch_(scratch) {
    RECT all = {0, 0, width, height}, first{};
    IntersectRect(&first, &all, &dirty);
    clips_.push_back(first);
}

Canvas::~Canvas() = default;

// The clip is pushed even when it is empty and the result is false, so each call needs its PopClip
// either way.
bool Canvas::PushClip(const RECT& rect) {
    RECT next{};
    IntersectRect(&next, &clips_.back(), &rect);
    clips_.push_back(next);
    return !IsRectEmpty(&next);
}

void Canvas::PopClip() {
    // The first clip stays, because the drawing methods read the top entry without checking for an
    // empty stack.
    if (clips_.size() > 1) clips_.pop_back();
}

void Canvas::Fill(const RECT& rect, Argb color) {
    if ((color >> 24) == 0) return;
    RECT area{};
    if (!IntersectRect(&area, &rect, &clips_.back())) return;
    std::uint32_t p = Premultiply(color);
    bool opaque = (p >> 24) == 255;
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* d = target_.bits + y * target_.width + area.left;
        if (opaque) std::fill(d, d + (area.right - area.left), p);
        else
            for (int x = area.left; x < area.right; ++x, ++d) *d = Over(p, *d);
    }
}

// The frames lie side by side: in a picture 90 wide with 3 frames, frame 1 is columns 30 to 60. A
// frame number out of range draws frame 0.
void Canvas::DrawImage(const Image& image, const RECT& dest, int frame, int frames, unsigned opacity) {
    if (frames < 1) frames = 1;
    if (frame >= frames || frame < 0) frame = 0;
    int fw = image.Width() / frames;
    const std::uint32_t* pixels = fw > 0 ? image.Pixels() : nullptr;
    if (!pixels) return;
    RECT src = {frame * fw, 0, frame * fw + fw, image.Height()};
    BlendScaled(target_, clips_.back(), pixels, image.Width(), src, dest, false, opacity);
}

void Canvas::DrawImage(const ImagePart& part, const RECT& dest) {
    if (!part.image) return;
    const Image& image = *part.image;
    const std::uint32_t* pixels = image.Pixels();
    if (!pixels) return;
    RECT bounds = {0, 0, image.Width(), image.Height()}, src = bounds;
    if (!part.whole) {
        RECT wanted = {part.left, part.top, part.right, part.bottom};
        // A part reaching past the picture is trimmed, and what is left is stretched over the
        // whole of `dest`.
        if (!IntersectRect(&src, &wanted, &bounds)) return;
    }
    BlendScaled(target_, clips_.back(), pixels, image.Width(), src, dest);
}

void Canvas::EnsureScratch(int width, int height) {
    DibSection& dib = scratch_.dib;
    if (dib && width <= dib.Width() && height <= dib.Height()) return;
    // Each side only grows: 200x20 followed by a request for 50x60 makes 200x60. The text settings
    // below are made again for the new bitmap.
    if (!dib.Create(std::max(width, dib.Width()), std::max(height, dib.Height()))) return;
    SetBkMode(dib.Dc(), TRANSPARENT);
    SetTextColor(dib.Dc(), RGB(255, 255, 255));
}

void Canvas::DrawString(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT format) {
    if (text.empty() || (color >> 24) == 0) return;
    RECT area{};
    if (!IntersectRect(&area, &rect, &clips_.back())) return;
    int w = area.right - area.left, h = area.bottom - area.top;
    EnsureScratch(w, h);
    const DibSection& dib = scratch_.dib;
    // Growing the scratch can fail; the text is then left out.
    if (!dib.Bits()) return;
    // White text on black in the scratch bitmap gives the coverage of each pixel.
    for (int y = 0; y < h; ++y) memset(static_cast<BYTE*>(dib.Bits()) + y * dib.Width() * 4, 0, w * 4);
    {
        const SelectedObject selectedFont(dib.Dc(), font ? font : GetStockObject(DEFAULT_GUI_FONT));
        // The text keeps its full rectangle, shifted so that the visible area starts at 0,0.
        // Alignment and ellipsis therefore do not change when only a part is repainted.
        RECT local = rect;
        OffsetRect(&local, -area.left, -area.top);
        {
            // The bitmap may be larger than this text, and only w by h was cleared and is read
            // back, so drawing is held to that area.
            const UniqueGdiObject clip(CreateRectRgn(0, 0, w, h));
            SelectClipRgn(dib.Dc(), static_cast<HRGN>(clip.Get()));  // the DC keeps a copy
        }
        DrawTextW(dib.Dc(), text.c_str(), static_cast<int>(text.size()), &local, format | DT_NOPREFIX);
        SelectClipRgn(dib.Dc(), nullptr);
    }
    // GDI may still be batching the drawing; it has to finish before the bits are read directly.
    GdiFlush();
    unsigned ca = color >> 24, cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
    for (int y = 0; y < h; ++y) {
        const BYTE* src = static_cast<const BYTE*>(dib.Bits()) + y * dib.Width() * 4;
        BYTE* dst = reinterpret_cast<BYTE*>(target_.bits + (area.top + y) * target_.width + area.left);
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            // Smoothed text can cover the three channels differently; the strongest one serves as
            // the single coverage, since a pixel has one alpha.
            unsigned cov = std::max({src[0], src[1], src[2]});
            if (!cov) continue;
            // Coverage 128 with an opaque colour gives a = 128; multiplying the straight colour by
            // it below yields the premultiplied value.
            unsigned a = cov * ca / 255, inv = 255 - a;
            dst[0] = static_cast<BYTE>((cb * a + dst[0] * inv) / 255);
            dst[1] = static_cast<BYTE>((cg * a + dst[1] * inv) / 255);
            dst[2] = static_cast<BYTE>((cr * a + dst[2] * inv) / 255);
            dst[3] = static_cast<BYTE>(a + dst[3] * inv / 255);
        }
    }
}

}  // namespace QnUi
