/*
 * Builds the 32-bit section in locals and moves it into the members once both the DC and the
 * bitmap exist, so a failed Create leaves the object as empty as Reset made it.
 */
#include "DibSection.h"

#include <algorithm>

namespace QnUi {

bool DibSection::Create(int width, int height) {
    Reset();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = std::max(1, width);
    info.bmiHeader.biHeight = -std::max(1, height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return false;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return false;
    previous_ = SelectObject(dc.Get(), bitmap.Get());
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    bits_ = bits;
    width_ = width;
    height_ = height;
    return true;
}

void DibSection::Reset() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old object goes back
    // first.
    if (dc_ && previous_) SelectObject(dc_.Get(), previous_);
    bitmap_.Reset();
    dc_.Reset();
    previous_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

}  // namespace QnUi
