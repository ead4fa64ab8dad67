/*
 * Checks how a status text reaches another window as WM_COPYDATA. ClientProc, the procedure of a
 * message-only window, copies what arrives into one global record, and the first test compares
 * that record with what was sent. Window and sender share a thread there, so the record needs no
 * lock. The last test puts its window on another thread that handles no messages, to measure how
 * long a send can block.
 */
#include "plugin/core/udp/ClientCopyData.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Received {
    WPARAM from = 0;
    // Starts at 99 so that a tag of 0 can only have come from a message.
    ULONG_PTR tag = 99;
    DWORD bytes = 0;
    std::wstring text;
    bool terminated = false;
};
Received received;

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        received.from = wParam;
        received.tag = data->dwData;
        received.bytes = data->cbData;
        const auto* chars = static_cast<const wchar_t*>(data->lpData);
        const size_t count = data->cbData / sizeof(wchar_t);
        received.terminated = count > 0 && chars[count - 1] == L'\0';
        // The last character is dropped whatever it is, so a missing terminator shows both in the
        // flag above and as a shortened text.
        received.text.assign(chars, count > 0 ? count - 1 : 0);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(ClientCopyData, TextWithItsTerminatorAndTagZero) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ClientProc;
    windowClass.lpszClassName = L"MarloCopyDataClient";
    RegisterClassW(&windowClass);
    HWND client = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(client);
    const HWND main = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    const std::wstring longest(127, L'字');  // 254 bytes, the most a dialer text carries
    for (const std::wstring& text : {std::wstring(L"正在连接..."), std::wstring(), longest}) {
        received = Received{};
        EXPECT_TRUE(SendStatusTextToClient(client, main, text));
        EXPECT_EQ(received.from, reinterpret_cast<WPARAM>(main));
        EXPECT_EQ(received.tag, 0u);
        // The terminator counts: 127 characters give 128 * 2 = 256 bytes, and the empty text still
        // gives 2.
        EXPECT_EQ(received.bytes, (text.size() + 1) * sizeof(wchar_t));
        EXPECT_TRUE(received.terminated);
        EXPECT_EQ(received.text, text);
    }
    DestroyWindow(client);
}

TEST(ClientCopyData, NoWindowNoSend) {
    EXPECT_FALSE(SendStatusTextToClient(nullptr, nullptr, L"x"));
}

TEST(ClientCopyData, AHungClientDoesNotHoldTheSenderForever) {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hung = nullptr;
    std::thread owner([&] {
        hung = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetEvent(created);
        // A send from another thread waits until the window's own thread handles messages, and
        // this one sits here instead. The limit ends the wait even if the release never comes.
        WaitForSingleObject(release, 20000);  // never pumps its messages meanwhile
        // Only the thread that created a window can destroy it.
        DestroyWindow(hung);
    });
    ASSERT_EQ(WaitForSingleObject(created, 5000), WAIT_OBJECT_0);
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(SendStatusTextToClient(hung, nullptr, L"x"));
    EXPECT_LT(GetTickCount64() - start, ClientSendTimeoutMs + 3000u);
    SetEvent(release);
    owner.join();
    CloseHandle(created);
    CloseHandle(release);
}
