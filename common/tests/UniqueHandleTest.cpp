/*
 * Checks the owning handle wrappers against real Win32 handles: a move empties the source, a reset
 * closes the handle, and the file variant counts INVALID_HANDLE_VALUE as empty.
 */
#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

TEST(UniqueHandle, ClosesOnResetAndMovesOwnership) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    UniqueHandle first(raw);
    UniqueHandle second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second.Get(), raw);
    // GetHandleInformation fails on a closed handle, so it shows that the move left the event open
    // and that Reset closed it.
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(raw, &flags));
    second.Reset();
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

TEST(UniqueHandle, FileHandlesUseInvalidHandleValue) {
    UniqueFile none;
    EXPECT_EQ(none.Get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none);
    UniqueFile missing(CreateFileW(L"C:\\does\\not\\exist.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
}
