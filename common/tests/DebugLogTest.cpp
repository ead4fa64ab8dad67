/*
 * Checks the lines that DebugLog sends to the debugger, as caught by a capture object created
 * before the call. Narrow and wide formats are both expected as code page 936 bytes, one line for
 * each call, with at most 4095 characters kept.
 */
#include "common/DebugLog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/DebugOutputCapture.h"

TEST(DebugLog, NarrowLineIsCodePage936BytesForByte) {
    DebugOutputCapture capture;
    DebugLog("[Logic] Zip File %s ERR : %d \n", "C:\\Program Files\\Marlo加速器\\jsq_temp_5.zip", -102);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0],
              "[Logic] Zip File C:\\Program Files\\Marlo\xBC\xD3\xCB\xD9\xC6\xF7\\jsq_temp_5.zip ERR : -102 \n");
}

TEST(DebugLog, WideFormatTakesWideTexts) {
    DebugOutputCapture capture;
    DebugLog(L"[LoginLogic]: %s %d", L"加速", 7);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], "[LoginLogic]: \xBC\xD3\xCB\xD9 7");
}

TEST(DebugLog, LongLinesKeep4095Characters) {
    DebugOutputCapture capture;
    // 5000 is past the limit, so 905 characters must be dropped from each line.
    const std::string longText(5000, 'x');
    DebugLog("%s", longText.c_str());
    const std::wstring longWide(5000, L'y');
    DebugLog(L"%s", longWide.c_str());
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0], std::string(4095, 'x'));
    EXPECT_EQ(capture.Lines()[1], std::string(4095, 'y'));
}

TEST(DebugLog, ExactFitIsKept) {
    DebugOutputCapture capture;
    // The temporary string lives until the end of the statement, so its pointer stays valid during
    // the call.
    DebugLog("%s", std::string(4095, 'z').c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].size(), 4095u);
}
