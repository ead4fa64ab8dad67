// The round user picture, drawn and read back with GDI+.
#include <windows.h>
#include <gdiplus.h>

#include <memory>

#include <gtest/gtest.h>

#include "plugin/web/account/RoundPicture.h"
#include "tests/support/TestPaths.h"

namespace {

// Keeps GDI+ started for as long as the object lives. Each test declares it first, so that bitmaps
// declared later are destroyed before GdiplusShutdown runs.
class Gdiplus_ {
public:
    Gdiplus_() {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
    }
    ~Gdiplus_() { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

// Finds the encoder by MIME type among the installed ones. Returns false and leaves clsid
// untouched when none matches.
bool PngEncoder(CLSID& clsid) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and larger than count entries, because the strings the entries point to
    // are stored in the same buffer.
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
    Gdiplus::GetImageEncoders(count, size, codecs);
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

// An opaque red picture of the given size, saved as PNG.
void WriteRedPicture(const std::wstring& path, int width, int height) {
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    {
        // The inner scope ends the Graphics before the bitmap is saved.
        Gdiplus::Graphics g(&bitmap);
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        g.FillRectangle(&red, 0, 0, width, height);
    }
    CLSID png;
    ASSERT_TRUE(PngEncoder(png));
    ASSERT_EQ(bitmap.Save(path.c_str(), &png, nullptr), Gdiplus::Ok);
}

}  // namespace

// The half axes are 60 and 50. Pixel (6,50) lies 54 left of the centre, and (54/60)² = 0.81 is
// inside. Pixel (12,12) gives (48/60)² + (38/50)² = 1.22, which is outside.
TEST(RoundPicture, EllipseInscribedInANonSquarePicture) {
    Gdiplus_ gdiplus;
    ScratchFolder folder(L"round");
    WriteRedPicture(folder.File(L"face.png"), 120, 100);
    ASSERT_EQ(MakeRoundPicture(folder.File(L"face.png"), folder.File(L"userface.png")), 0);

    Gdiplus::Bitmap round(folder.File(L"userface.png").c_str());
    ASSERT_EQ(round.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(round.GetWidth(), 120u);
    EXPECT_EQ(round.GetHeight(), 100u);
    struct {
        int x, y;
        bool inside;
    } points[] = {
        {60, 50, true},   // centre
        {6, 50, true},    // inside the ellipse, outside a circle of radius 50 round the centre
        {113, 50, true},
        {60, 3, true},
        {0, 0, false},    // corners stay transparent
        {119, 0, false},
        {0, 99, false},
        {119, 99, false},
        {12, 12, false},
    };
    for (const auto& p : points) {
        Gdiplus::Color c;
        round.GetPixel(p.x, p.y, &c);
        if (p.inside) {
            EXPECT_EQ(c.GetA(), 255) << p.x << "," << p.y;
            EXPECT_EQ(c.GetR(), 255) << p.x << "," << p.y;
        } else {
            EXPECT_EQ(c.GetA(), 0) << p.x << "," << p.y;
        }
    }
}

// Covers a source that does not exist and one that exists but is no image. Both return -1.
TEST(RoundPicture, UnreadableSourceWritesNothing) {
    Gdiplus_ gdiplus;
    ScratchFolder folder(L"round-bad");
    EXPECT_EQ(MakeRoundPicture(folder.File(L"missing.png"), folder.File(L"out.png")), -1);
    ASSERT_TRUE(WriteFileBytes(folder.File(L"not-a-picture.png"), std::string(500, 'x')));
    EXPECT_EQ(MakeRoundPicture(folder.File(L"not-a-picture.png"), folder.File(L"out.png")), -1);
    // Checked after both calls, so neither may leave an output file behind.
    EXPECT_EQ(GetFileAttributesW(folder.File(L"out.png").c_str()), INVALID_FILE_ATTRIBUTES);
}
