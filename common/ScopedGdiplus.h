// GdiplusStartup / GdiplusShutdown as one object (see common/ScopedInit.h).
#pragma once

#include <windows.h>
#include <gdiplus.h>

// Keeps the token from the start, which the shutdown needs, and shuts down only after a successful
// start. GDI+ objects must be gone before this object is destroyed.
class ScopedGdiplus {
public:
    ScopedGdiplus() {
        Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~ScopedGdiplus() {
        if (ok_) Gdiplus::GdiplusShutdown(token_);
    }
    ScopedGdiplus(const ScopedGdiplus&) = delete;
    ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;

    bool Ok() const { return ok_; }

private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};
