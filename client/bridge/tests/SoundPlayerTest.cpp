// The media control player: each play opens its own device and the previous one is closed
// first.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include "client/bridge/SoundPlayer.h"
#include "tests/support/TestPaths.h"

namespace {

TEST(SoundPlayerTest, AFileThatCannotBeOpenedPlaysNothing) {
    ScratchFolder folder(L"sound");
    ASSERT_TRUE(WriteFileBytes(folder.File(L"10m.mp3"), std::string(64, '\0')));
    MciSoundPlayer player;
    EXPECT_FALSE(player.PlayOnce(folder.File(L"10m.mp3")));
    EXPECT_EQ(player.OpenDevice(), 0u);
    EXPECT_FALSE(player.PlayOnce(folder.File(L"missing.mp3")));
    EXPECT_EQ(player.OpenDevice(), 0u);
}

// Wine opens no audio device at all (not even for a WAV), so the device handling is shown
// with the command call replaced: each open hands out a new device id.
TEST(SoundPlayerTest, EachPlayClosesTheDeviceOfThePreviousOne) {
    std::vector<std::wstring> calls;
    unsigned nextDevice = 7;
    bool failPlay = false;
    MciSoundPlayer::CommandCall fake = [&](UINT device, UINT message, DWORD_PTR flags, DWORD_PTR params) -> DWORD {
        if (message == MCI_OPEN) {
            auto* open = reinterpret_cast<MCI_OPEN_PARMSW*>(params);
            calls.push_back(L"open " + std::wstring(open->lpstrElementName) + (flags == MCI_OPEN_ELEMENT ? L"" : L" +flags") +
                            (open->lpstrDeviceType ? L" +type" : L""));
            open->wDeviceID = nextDevice++;
            return 0;
        }
        if (message == MCI_PLAY) {
            calls.push_back(L"play " + std::to_wstring(device) + (flags & MCI_WAIT ? L" wait" : L""));
            return failPlay ? MCIERR_HARDWARE : 0;
        }
        if (message == MCI_CLOSE) calls.push_back(L"close " + std::to_wstring(device));
        return 0;
    };
    {
        MciSoundPlayer player(fake);
        EXPECT_TRUE(player.PlayOnce(L"C:\\client\\10m.mp3"));
        EXPECT_EQ(player.OpenDevice(), 7u);
        EXPECT_TRUE(player.PlayOnce(L"C:\\client\\10m.mp3"));
        EXPECT_EQ(player.OpenDevice(), 8u);
        failPlay = true;
        EXPECT_FALSE(player.PlayOnce(L"C:\\client\\10m.mp3"));
        EXPECT_EQ(player.OpenDevice(), 0u);
        failPlay = false;
        EXPECT_TRUE(player.PlayOnce(L"C:\\client\\10m.mp3"));
    }
    std::vector<std::wstring> expected{
        L"open file://C:\\client\\10m.mp3", L"play 7",  L"close 7",
        L"open file://C:\\client\\10m.mp3", L"play 8",  L"close 8",
        L"open file://C:\\client\\10m.mp3", L"play 9",  L"close 9",
        L"open file://C:\\client\\10m.mp3", L"play 10", L"close 10",  // the last one, with the player
    };
    EXPECT_EQ(calls, expected);
}

}  // namespace
