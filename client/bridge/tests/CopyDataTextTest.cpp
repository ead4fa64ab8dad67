// The plug-in's copy-data text is built from the byte count alone.
#include <gtest/gtest.h>

#include "client/bridge/CopyDataText.h"

namespace {

TEST(CopyDataTextTest, ReadsOnlyTheBlock) {
    // The block is followed by characters that must never be read into the text.
    const wchar_t buffer[] = L"状态ok\0tail";
    struct Case {
        DWORD bytes;
        const void* data;
        std::wstring text;
    } cases[] = {
        {sizeof(wchar_t) * 5, buffer, L"状态ok"},   // with the terminator
        {sizeof(wchar_t) * 4, buffer, L"状态ok"},   // without it
        {sizeof(wchar_t) * 4 + 1, buffer, L"状态ok"},  // odd count: the half character is dropped
        {sizeof(wchar_t) * 2, buffer, L"状态"},
        {1, buffer, L""},
        {0, buffer, L""},
        {10, nullptr, L""},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data{0, c.bytes, const_cast<void*>(c.data)};
        EXPECT_EQ(CopyDataText(&data), c.text) << c.bytes;
    }
    EXPECT_EQ(CopyDataText(nullptr), L"");
    // A block that ends at the very end of a page is read without touching the next one.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, si.dwPageSize * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(pages);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));
    wchar_t* tail = reinterpret_cast<wchar_t*>(pages + si.dwPageSize - 6);
    tail[0] = L'a';
    tail[1] = L'b';
    tail[2] = L'c';
    COPYDATASTRUCT edge{0, 6, tail};
    EXPECT_EQ(CopyDataText(&edge), L"abc");
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
