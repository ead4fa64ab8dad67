// A stand-in for the client's window: a visible top-level window with a title of the
// test's choosing that records the plug-in's messages (2024 to 2029 and copy data).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ClientMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::wstring text;  // copy data: the UTF-16 text carried
    DWORD bytes = 0;    // copy data: the byte count
    ULONG_PTR tag = 0;  // copy data: the data tag
};

class StandInClient {
public:
    // `visible` false: created hidden. `owner`: an owned window.
    explicit StandInClient(const std::wstring& title, bool visible = true, HWND owner = nullptr);
    ~StandInClient();
    StandInClient(const StandInClient&) = delete;
    StandInClient& operator=(const StandInClient&) = delete;

    HWND Handle() const { return hwnd_; }
    std::vector<ClientMessage> Received(UINT message) const;
    void Clear() { messages_.clear(); }
    // Pumps this thread's messages until a message `message` (with `wParam` unless -1) came.
    bool WaitFor(UINT message, WPARAM wParam, DWORD timeoutMs);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::vector<ClientMessage> messages_;
};

// Pumps this thread's messages until `done` holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpFor(DWORD milliseconds);
