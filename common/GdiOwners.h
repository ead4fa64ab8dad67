// Owners for GDI and window-manager objects, in the manner of common/UniqueHandle.h: each
// knows how its kind is given back, so no DeleteObject, DeleteDC, DestroyIcon or ReleaseDC
// is written by hand.
#pragma once

#include <windows.h>

#include <utility>

#include "common/UniqueHandle.h"

using UniqueFont = UniqueResource<NullHandleTraits<HFONT, &::DeleteObject>>;
using UniqueBitmap = UniqueResource<NullHandleTraits<HBITMAP, &::DeleteObject>>;
using UniqueIcon = UniqueResource<NullHandleTraits<HICON, &::DestroyIcon>>;
// A DC made with CreateCompatibleDC (or CreateDC): DeleteDC, never ReleaseDC.
using UniqueMemoryDc = UniqueResource<NullHandleTraits<HDC, &::DeleteDC>>;

// A window's DC (or the screen's, for a null window) from GetDC, released to the same window.
class WindowDc {
public:
    explicit WindowDc(HWND window = nullptr) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a DC for a scope; the previous selection comes back at its end.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (old_) ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};
