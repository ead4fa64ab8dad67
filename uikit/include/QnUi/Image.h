// A picture (decoded by GDI+, kept premultiplied) and a skin: an image split into N equal
// horizontal frames (normal, hover, pressed and, where present, a fourth).
#pragma once

#include <QnUi/Export.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QnUi {

class QNUI_API Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // PNG, BMP, JPEG or GIF bytes; null with a reason when they are not a picture. A PNG
    // keeps only its compressed bytes and its size until it is first drawn (a window that is
    // never shown never pays for its pictures); other formats are decoded at once.
    static std::shared_ptr<Image> FromBytes(const void* data, size_t size, std::wstring* error = nullptr);
    // Decoded at once, so a file that is not a picture is refused here.
    static std::shared_ptr<Image> FromFile(const std::wstring& path, std::wstring* error = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Premultiplied pixels, rows top-down, each 0xAARRGGBB (bytes B, G, R, A); decoded on the
    // first call, from any thread. Null when the bytes do not decode to a picture of the size
    // their header announced (drawing then leaves the picture out).
    const std::uint32_t* Pixels() const;
    bool IsDecoded() const;

private:
    static std::shared_ptr<Image> DecodedNow(const void* data, size_t size, std::wstring* error);
    Image(std::vector<std::uint32_t> pixels, int width, int height);
    Image(std::string encoded, int width, int height);
    mutable std::mutex mutex_;
    mutable std::string encoded_;  // until decoded
    mutable std::vector<std::uint32_t> pixels_;
    mutable bool decoded_ = false;
    int width_;
    int height_;
};

// A picture or a part of it: `source` (in image pixels) when `whole` is false.
struct ImagePart {
    std::shared_ptr<Image> image;
    bool whole = true;
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Skin {
    std::shared_ptr<Image> image;
    int frames = 1;
};

}  // namespace QnUi
