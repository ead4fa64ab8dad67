/*
 * Copies a screen rectangle into a bitmap and saves it through the GDI+ PNG encoder, which is
 * looked up by MIME type. Whatever covers the window is in the picture too. GDI+ must already be
 * started.
 */
#include "Screenshot.h"

#include <objidl.h>

#include <gdiplus.h>

#include <vector>

namespace {

bool PngEncoder(CLSID& clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // The size is in bytes and exceeds count structures, since the strings they point to lie in
    // the same buffer.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) return clsid = codecs[i].Clsid, true;
    return false;
}

}  // namespace

bool SaveScreenshot(const RECT& r, const std::wstring& path) {
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BOOL copied = BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI+ needs a bitmap that is not selected into a DC.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    bool saved = false;
    CLSID png{};
    if (copied && PngEncoder(png)) {
        Gdiplus::Bitmap image(bitmap, nullptr);
        saved = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    DeleteObject(bitmap);
    return saved;
}

bool SaveWindowScreenshot(HWND hwnd, const std::wstring& path) {
    RECT r{};
    return GetWindowRect(hwnd, &r) && SaveScreenshot(r, path);
}
