// A decoded picture (decoded by GDI+, kept premultiplied) and a skin: an image split into N equal
// horizontal frames (normal, hover, pressed and, where present, a fourth).
#pragma once

#include <QnUi/Export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QnUi {

class QNUI_API Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Decodes PNG, BMP, JPEG or GIF bytes; null with a reason on failure.
    static std::shared_ptr<Image> FromBytes(const void* data, size_t size, std::wstring* error = nullptr);
    static std::shared_ptr<Image> FromFile(const std::wstring& path, std::wstring* error = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Premultiplied pixels, rows top-down, each 0xAARRGGBB (bytes B, G, R, A).
    const std::uint32_t* Pixels() const { return pixels_.data(); }

private:
    Image(std::vector<std::uint32_t> pixels, int width, int height);
    std::vector<std::uint32_t> pixels_;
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
