#include <QnUi/Image.h>

#include "GdiplusSession.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include <mutex>

#include "common/UniqueHandle.h"

namespace QnUi {

bool EnsureGdiplus() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return started;
}

Image::Image(std::vector<std::uint32_t> pixels, int width, int height)
    : pixels_(std::move(pixels)), width_(width), height_(height) {}

Image::~Image() = default;

std::shared_ptr<Image> Image::FromBytes(const void* data, size_t size, std::wstring* error) {
    auto fail = [&](const wchar_t* why) {
        if (error) *error = why;
        return std::shared_ptr<Image>();
    };
    if (!EnsureGdiplus()) return fail(L"GDI+ is not available");
    if (!data || size == 0) return fail(L"empty picture data");
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
    if (!stream) return fail(L"out of memory");
    Gdiplus::Bitmap decoded(stream);
    stream->Release();
    if (decoded.GetLastStatus() != Gdiplus::Ok || decoded.GetWidth() == 0) return fail(L"not a picture");
    int w = static_cast<int>(decoded.GetWidth()), h = static_cast<int>(decoded.GetHeight());
    // Kept premultiplied so drawing into the premultiplied back buffer needs no conversion.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
    Gdiplus::BitmapData locked{};
    locked.Width = w;
    locked.Height = h;
    locked.Stride = w * 4;
    locked.PixelFormat = PixelFormat32bppPARGB;
    locked.Scan0 = pixels.data();
    Gdiplus::Rect all(0, 0, w, h);
    if (decoded.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                         &locked) != Gdiplus::Ok)
        return fail(L"cannot convert the picture");
    decoded.UnlockBits(&locked);
    return std::shared_ptr<Image>(new Image(std::move(pixels), w, h));
}

std::shared_ptr<Image> Image::FromFile(const std::wstring& path, std::wstring* error) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        if (error) *error = L"file \"" + path + L"\" cannot be opened (" + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) {
        if (error) *error = L"file \"" + path + L"\" is too large";
        return nullptr;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        if (error) *error = L"file \"" + path + L"\" cannot be read";
        return nullptr;
    }
    std::wstring why;
    auto image = FromBytes(bytes.data(), bytes.size(), &why);
    if (!image && error) *error = L"file \"" + path + L"\": " + why;
    return image;
}

}  // namespace QnUi
