/*
 * Turns encoded picture bytes into premultiplied 32-bit pixels through GDI+, either at once or on
 * first use. FromBytes reads just the header of a PNG and keeps the encoded bytes; the first
 * Pixels() call decodes them under the mutex and then frees them. Other formats, and files from
 * disk, go through DecodedNow, which reports failure to its caller straight away. A deferred
 * failure has no caller to tell: it is logged, and Pixels() returns null from then on.
 */
#include <QnUi/Image.h>

#include "GdiplusSession.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include <cstring>
#include <mutex>

#include "common/DebugLog.h"
#include "common/UniqueHandle.h"

namespace QnUi {

bool EnsureGdiplus() {
    static std::once_flag once;
    static bool started = false;
    // A failed start is remembered too: later calls return false without trying again, and other
    // threads wait here until the first attempt has finished.
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return started;
}

namespace {

// Decodes picture bytes into premultiplied pixels; false with a reason.
bool Decode(const void* data, size_t size, std::vector<std::uint32_t>& pixels, int& w, int& h, std::wstring& why) {
    if (!EnsureGdiplus()) {
        why = L"GDI+ is not available";
        return false;
    }
    IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size));
    if (!stream) {
        why = L"out of memory";
        return false;
    }
    Gdiplus::Bitmap decoded(stream);
    // The bitmap holds its own reference to the stream and may still read from it, so only the
    // local one is dropped.
    stream->Release();
    if (decoded.GetLastStatus() != Gdiplus::Ok || decoded.GetWidth() == 0) {
        why = L"not a picture";
        return false;
    }
    w = static_cast<int>(decoded.GetWidth());
    h = static_cast<int>(decoded.GetHeight());
    // Kept premultiplied so drawing into the premultiplied back buffer needs no conversion.
    pixels.assign(static_cast<size_t>(w) * h, 0);
    Gdiplus::BitmapData locked{};
    locked.Width = w;
    locked.Height = h;
    locked.Stride = w * 4;
    locked.PixelFormat = PixelFormat32bppPARGB;
    locked.Scan0 = pixels.data();
    Gdiplus::Rect all(0, 0, w, h);
    // UserInputBuf makes GDI+ write the converted rows straight into pixels. The rows lie without
    // gaps: a picture 100 pixels wide has a stride of 400 bytes.
    if (decoded.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                         &locked) != Gdiplus::Ok) {
        why = L"cannot convert the picture";
        return false;
    }
    decoded.UnlockBits(&locked);
    return true;
}

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The size a PNG announces in its header chunk, or false when the bytes do not start as one.
bool PngSize(const void* data, size_t size, int& w, int& h) {
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto* p = static_cast<const unsigned char*>(data);
    // 33 bytes are the 8-byte signature plus the whole first chunk: length 4, type 4, data 13,
    // checksum 4. Testing the size first keeps the reads below inside the buffer; the checksum is
    // not compared.
    if (size < 33 || std::memcmp(p, signature, sizeof(signature)) != 0) return false;
    if (BigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    const std::uint32_t width = BigEndian32(p + 16), height = BigEndian32(p + 20);
    constexpr std::uint32_t MaxSide = 16384, MaxPixels = 32u * 1024 * 1024;
    // The sides are tested before the product, which is then at most 16384 x 16384 = 2^28 and fits
    // 32 bits. 8192 x 4096 is exactly MaxPixels and passes.
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || width * height > MaxPixels) return false;
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return true;
}

}  // namespace

Image::Image(std::vector<std::uint32_t> pixels, int width, int height)
    : pixels_(std::move(pixels)), decoded_(true), width_(width), height_(height) {}

Image::Image(std::string encoded, int width, int height)
    : encoded_(std::move(encoded)), width_(width), height_(height) {}

Image::~Image() = default;

const std::uint32_t* Image::Pixels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!decoded_) {
        // Set before the attempt, so a picture that fails is not tried again on the next call.
        decoded_ = true;
        int w = 0, h = 0;
        std::wstring why;
        if (!Decode(encoded_.data(), encoded_.size(), pixels_, w, h, why)) {
            pixels_.clear();
            DebugLog(L"[QnUi] a %dx%d picture could not be decoded: %s\n", width_, height_, why.c_str());
        } else if (w != width_ || h != height_) {
            // width_ and height_ were given out from the header, so pixels of another size would
            // not match what callers were told.
            pixels_.clear();
            DebugLog(L"[QnUi] a picture announced %dx%d and decoded to %dx%d; left out\n", width_, height_, w, h);
        }
        // clear() may keep the capacity; swapping with a temporary gives the memory back.
        std::string().swap(encoded_);
    }
    return pixels_.empty() ? nullptr : pixels_.data();
}

// True after a failed attempt as well: it says that no decoding is left to do, not that there are
// pixels.
bool Image::IsDecoded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_;
}

std::shared_ptr<Image> Image::FromBytes(const void* data, size_t size, std::wstring* error) {
    int w = 0, h = 0;
    // The bytes are copied, so the caller's buffer may go. A PNG damaged after its header still
    // yields an Image here, and error stays untouched.
    if (data && PngSize(data, size, w, h))
        return std::shared_ptr<Image>(new Image(std::string(static_cast<const char*>(data), size), w, h));
    // Reached for other formats and for a PNG whose header PngSize turned down.
    return DecodedNow(data, size, error);
}

std::shared_ptr<Image> Image::DecodedNow(const void* data, size_t size, std::wstring* error) {
    std::vector<std::uint32_t> pixels;
    std::wstring why;
    int w = 0, h = 0;
    if (!data || size == 0) why = L"empty picture data";
    else if (Decode(data, size, pixels, w, h, why)) return std::shared_ptr<Image>(new Image(std::move(pixels), w, h));
    if (error) *error = why;
    return nullptr;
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
    // An empty file skips the read and is reported by DecodedNow; a short read counts as a
    // failure.
    if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        if (error) *error = L"file \"" + path + L"\" cannot be read";
        return nullptr;
    }
    std::wstring why;
    // A file on disk was fetched from outside: whether it is a picture is known at once.
    auto image = DecodedNow(bytes.data(), bytes.size(), &why);
    if (!image && error) *error = L"file \"" + path + L"\": " + why;
    return image;
}

}  // namespace QnUi
