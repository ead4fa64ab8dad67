/*
 * Paints a picture as an ellipse onto a transparent bitmap of the same size and writes it out as
 * PNG. MakeRoundPicture starts GDI+ and hands over to Draw, whose GDI+ objects are gone when it
 * returns, before the ScopedGdiplus ends. Failures ahead of the save come back as -1; after that
 * the result is the status of the save.
 */
#include "plugin/web/account/RoundPicture.h"

#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

#include "common/ScopedGdiplus.h"

namespace {

bool FindEncoder(const wchar_t* mimeType, CLSID& clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // Sized in bytes, not in entries: the texts the entries point to, MimeType among them, lie
    // behind the array in the same buffer.
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, mimeType) == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

int Draw(const std::wstring& source, const std::wstring& target) {
    CLSID png;
    if (!FindEncoder(L"image/png", png)) return -1;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(source.c_str()));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return -1;
    const INT width = static_cast<INT>(picture->GetWidth());
    const INT height = static_cast<INT>(picture->GetHeight());
    if (width <= 0 || height <= 0) return -1;

    Gdiplus::Bitmap round(width, height, PixelFormat32bppARGB);
    {
        // The block ends the drawing before the bitmap is saved.
        Gdiplus::Graphics graphics(&round);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        Gdiplus::TextureBrush brush(picture.get(), Gdiplus::WrapModeTile);
        graphics.FillEllipse(&brush, 0, 0, width, height);
    }
    picture.reset();  // release the source before the target may replace it
    return static_cast<int>(round.Save(target.c_str(), &png, nullptr));
}

}  // namespace

int MakeRoundPicture(const std::wstring& source, const std::wstring& target) {
    // GDI+ for the length of one picture; the kit keeps its own start-up, this one is ours.
    ScopedGdiplus gdiplus;
    if (!gdiplus.Ok()) return -1;
    return Draw(source, target);
}
