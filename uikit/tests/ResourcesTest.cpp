// The three sources of layouts and pictures: a zip in memory, the program's PE resources
// and a folder.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include "tests/support/TestPaths.h"

using namespace QnUi;

namespace {

// A name is found in either letter case, with or without a leading slash, and with characters
// outside ASCII.
TEST(ZipSource, FindsEntriesByNameWhateverTheirEncodingOrCase) {
    auto zip = TestZip();
    ASSERT_TRUE(zip);
    std::string bytes;
    for (const wchar_t* name : {L"full.xml", L"FULL.XML", L"/full.xml", L"关闭.png", L"图片.png", L"btn.png"}) {
        EXPECT_TRUE(zip->ReadBytes(name, bytes)) << name;
        EXPECT_FALSE(bytes.empty()) << name;
    }
    // Comparing with the picture on disk shows that the lookup returned the right entry in full,
    // where the loop above only asks for some bytes.
    std::string onDisk = ReadFileBytes(PicturesFolder() + L"\\关闭.png");
    ASSERT_TRUE(zip->ReadBytes(L"关闭.png", bytes));
    EXPECT_EQ(onDisk, bytes);
    EXPECT_FALSE(zip->ReadBytes(L"nothing.png", bytes));
}

TEST(ZipSource, RejectsBytesThatAreNoArchive) {
    std::wstring error;
    // The text begins with "PK", like a real archive, so those two letters alone must not be
    // enough. sizeof also counts the terminating zero.
    const char junk[] = "PK but not really a zip archive";
    EXPECT_FALSE(Resources::FromZipMemory(junk, sizeof(junk), &error));
    EXPECT_NE(std::wstring::npos, error.find(L"not a zip archive"));
    EXPECT_FALSE(Resources::FromZipMemory(nullptr, 0, &error));
    // A resource that cannot be found gives a different message from bytes that are no archive, so
    // the caller can tell the two apart.
    EXPECT_FALSE(Resources::FromZipResource(GetModuleHandleW(nullptr), L"ZIPRES", MAKEINTRESOURCEW(201), &error));
    EXPECT_NE(std::wstring::npos, error.find(L"missing"));
}

TEST(ZipSource, ACorruptedEntryIsNotReturned) {
    std::string bytes;
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(200), L"ZIPRES");
    ASSERT_TRUE(res);
    // The archive is copied out of the module because resource memory is read-only and one byte is
    // changed below.
    bytes.assign(static_cast<const char*>(LockResource(LoadResource(nullptr, res))), SizeofResource(nullptr, res));
    // The untouched copy must be readable first; otherwise the failed read further down would
    // prove nothing about the damage.
    auto clean = Resources::FromZipMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(clean);
    std::string layout;
    ASSERT_TRUE(clean->ReadBytes(L"full.xml", layout));
    // Flip a byte in the middle of the compressed data of full.xml.
    size_t header = bytes.find("full.xml");
    ASSERT_NE(std::string::npos, header);
    // In a zip file an entry's data follows its name in the local header. The name has 8
    // characters, so 40 bytes past its end lies inside the data. XOR with a nonzero value always
    // changes the byte.
    bytes[header + 8 + 40] ^= 0x55;
    auto broken = Resources::FromZipMemory(bytes.data(), bytes.size());
    // Opening still succeeds. The damage shows only when the entry itself is read, and then the
    // output stays empty.
    ASSERT_TRUE(broken);
    std::string read;
    EXPECT_FALSE(broken->ReadBytes(L"full.xml", read));
    EXPECT_TRUE(read.empty());
}

TEST(ModuleSource, ReadsDefinitionsValueTablesAndLayoutsByTypeAndName) {
    auto res = Resources::FromModule(GetModuleHandleW(nullptr));
    std::wstring error;
    ASSERT_TRUE(res->LoadDefinitions(L"uidef:xml_init", &error)) << std::string(error.begin(), error.end());
    FontSpec font;
    ASSERT_TRUE(res->FindFont(L"", font));
    EXPECT_EQ(15, font.size);
    std::wstring text;
    ASSERT_TRUE(res->FindString(L"ver", text));
    EXPECT_EQ(L"1.0", text);
    Argb red = 0;
    ASSERT_TRUE(res->FindColor(L"red", red));
    EXPECT_EQ(0xFFFF0000u, red);
    Skin skin;
    ASSERT_TRUE(res->FindSkin(L"skin_radio_qw", skin));
    EXPECT_EQ(3, skin.frames);
    EXPECT_EQ(60, skin.image->Width());

    // The layout is built from the same source, so the text and colour looked up directly above
    // turn up again in the control named ver.
    TestWindow window;
    ASSERT_TRUE(window.BuildLayout(res, L"LAYOUT:XML_TEST", &error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(4, window.FindControl(std::wstring(L"btn_connect"))->GetSkin().frames);
    EXPECT_EQ(L"1.0", window.FindControl(std::wstring(L"ver"))->GetText());
    EXPECT_EQ(0xFFFF0000u, window.FindControl(std::wstring(L"ver"))->GetTextColor());
    EXPECT_EQ(10001, window.FindControl(std::wstring(L"line1"))->GetId());
    // A style class of the shared definitions.
    Control* styled = window.FindControl(std::wstring(L"btn_connect"));
    EXPECT_EQ(0xFF385E8Bu, styled->GetTextColor());
    // GetDrawnTextColor follows the control's state, so disabling the button switches it to the
    // colour its class gives for that state.
    styled->SetEnabled(false);
    EXPECT_EQ(0xFF91A7C0u, styled->GetDrawnTextColor());
    EXPECT_EQ(IDC_HAND, styled->GetCursorShape());
    EXPECT_FALSE(window.BuildLayout(res, L"LAYOUT:XML_NONE", &error));
    EXPECT_FALSE(window.BuildLayout(res, L"full.xml", &error));  // PE names need TYPE:NAME
}

// The count of cached images shows when decoding happens: loading the definitions adds none, and
// the first FindSkin of each skin adds one.
TEST(ModuleSource, SkinsAreDecodedOnFirstUse) {
    auto res = Resources::FromModule(GetModuleHandleW(nullptr));
    std::wstring error;
    ASSERT_TRUE(res->LoadDefinitions(L"uidef:xml_init", &error)) << std::string(error.begin(), error.end());
    EXPECT_EQ(0u, res->CachedImageCount());  // two skins defined, none decoded
    Skin skin;
    ASSERT_TRUE(res->FindSkin(L"skin_radio_qw", skin));
    EXPECT_EQ(1u, res->CachedImageCount());
    // The name in capitals reaches the same skin and the same cached picture, so letter case does
    // not lead to a second decoding.
    ASSERT_TRUE(res->FindSkin(L"SKIN_RADIO_QW", skin));
    EXPECT_EQ(1u, res->CachedImageCount());  // decoded once
    Skin other;
    ASSERT_TRUE(res->FindSkin(L"skin_btn_connect", other));
    EXPECT_EQ(2u, res->CachedImageCount());
    EXPECT_EQ(4, other.frames);
}

// Packaged pictures keep their compressed bytes and their size until first drawn; pictures
// read from a file are decoded at once, so a file that is no picture is refused.
TEST(Pictures, PngBytesAreDecodedOnFirstUse) {
    const std::string png = ReadFileBytes(PicturesFolder() + L"\\btn.png");
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together, which
    // hold the picture's size. There must be more than that, or cutting the header off would not
    // remove any picture data.
    ASSERT_GT(png.size(), 33u);
    std::string broken = png.substr(0, 33) + std::string(200, 'x');  // the header of btn.png, then junk
    struct Case {
        const char* what;
        const std::string* bytes;
        bool decodes;
    } cases[] = {
        {"a picture", &png, true},
        {"a header without a picture", &broken, false},
    };
    // Both inputs give an image with the right size, because the size comes from the intact
    // header. They differ only once Pixels is called.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring error;
        auto image = Image::FromBytes(c.bytes->data(), c.bytes->size(), &error);
        ASSERT_TRUE(image) << std::string(error.begin(), error.end());
        EXPECT_EQ(320, image->Width());
        EXPECT_EQ(28, image->Height());
        EXPECT_FALSE(image->IsDecoded());
        const std::uint32_t* pixels = image->Pixels();
        // This holds for the broken bytes too: IsDecoded says that decoding was tried, and a null
        // pointer from Pixels says that it failed.
        EXPECT_TRUE(image->IsDecoded());
        EXPECT_EQ(c.decodes, pixels != nullptr);
        if (pixels) {
            // Rows follow each other without padding, so the pixel at column 6 of row 6 has index
            // 6 * 320 + 6 = 1926.
            EXPECT_EQ(0xFF3A7BD5u, pixels[6 * 320 + 6]);  // the normal frame's colour, opaque
        }
        // The second call gives the same pointer, which is null both times for the broken bytes.
        EXPECT_EQ(pixels, image->Pixels());                        // decoded once
    }

    ScratchFolder folder(L"qnui_pictures");
    ASSERT_TRUE(WriteFileBytes(folder.File(L"broken.png"), broken));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"btn.png"), png));
    std::wstring error;
    // The same bytes were accepted by FromBytes above; here the failure comes at once, with a
    // message.
    EXPECT_FALSE(Image::FromFile(folder.File(L"broken.png"), &error));
    EXPECT_NE(std::wstring::npos, error.find(L"not a picture")) << std::string(error.begin(), error.end());
    auto fromFile = Image::FromFile(folder.File(L"btn.png"), &error);
    ASSERT_TRUE(fromFile);
    EXPECT_TRUE(fromFile->IsDecoded());
    EXPECT_TRUE(fromFile->Pixels());
}

TEST(FolderSource, ReadsFilesAndTypeNameFolders) {
    ScratchFolder folder(L"qnui_folder");
    // The subfolder has to exist before a file can be written into it.
    CreateDirectoryW(folder.File(L"IMG").c_str(), nullptr);
    // The picture is stored without an extension, because "IMG:BTN" in the layout means the file
    // BTN in the folder IMG. Its format has to be recognised from its bytes.
    ASSERT_TRUE(WriteFileBytes(folder.File(L"IMG\\BTN"), ReadFileBytes(PicturesFolder() + L"\\btn.png")));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"界面.xml"),
                               "<Window size=\"50,50\"><Skin name=\"s\" src=\"IMG:BTN\" states=\"4\"/>"
                               "<Button name=\"b\" skin=\"s\"/></Window>"));
    auto res = Resources::FromFolder(folder.Path());
    TestWindow window;
    std::wstring error;
    ASSERT_TRUE(window.BuildLayout(res, L"界面.xml", &error)) << std::string(error.begin(), error.end());
    // The 4 comes from the states attribute, so the skin declared inside the layout was found and
    // reached the button.
    EXPECT_EQ(4, window.FindControl(std::wstring(L"b"))->GetSkin().frames);
    // A missing file is refused even though the window already holds a layout.
    EXPECT_FALSE(window.BuildLayout(res, L"absent.xml", &error));
}

}  // namespace
