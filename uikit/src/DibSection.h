#pragma once

#include <windows.h>

#include "common/GdiOwners.h"

namespace QnUi {

// A 32-bit top-down DIB section selected into a memory DC of its own: the pixels the kit
// renders into and hands to UpdateLayeredWindow or BitBlt. The selection is undone before
// the bitmap and the DC are given back.
class DibSection {
public:
    DibSection() = default;
    ~DibSection() { Reset(); }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    // Replaces the section with one of `width` by `height` pixels (at least one each way).
    // False, and empty, when the system gives none.
    bool Create(int width, int height);
    void Reset();

    explicit operator bool() const { return dc_.IsValid(); }
    HDC Dc() const { return dc_.Get(); }
    void* Bits() const { return bits_; }
    // The size asked for (the section itself is never smaller than 1 by 1).
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace QnUi
