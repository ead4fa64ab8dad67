// Helpers of the client's window tests: pumping, clicks at controls, an owner window that
// records what is posted to it.
#pragma once

#include <windows.h>

#include <QnUi/QnUi.h>

#include <functional>
#include <vector>

// Whether a WM_QUIT was taken from the queue by the pumps below (they keep going).
extern bool QuitSeen;

// Dispatches this thread's messages until `done` or `timeoutMs` passed; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
void PumpFor(DWORD ms);

// Posts a left click at the centre of `control` to its window.
void PostClick(QnUi::Control* control);

// A plain top-level window that keeps the numbers of the messages in [first, last] it gets.
class RecordingWindow {
public:
    RecordingWindow(UINT first, UINT last, const wchar_t* title = L"recording owner");
    ~RecordingWindow();
    HWND Handle() const { return hwnd_; }
    const std::vector<UINT>& Messages() const { return messages_; }
    const std::vector<WPARAM>& Values() const { return values_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    UINT first_, last_;
    std::vector<UINT> messages_;
    std::vector<WPARAM> values_;
};
