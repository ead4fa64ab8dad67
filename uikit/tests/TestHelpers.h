// Shared pieces of the kit's tests: the test resources, a recording window and message pumps.
#pragma once

#include <QnUi/QnUi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

std::shared_ptr<QnUi::Resources> TestZip();  // ZIPRES 200 of the test program
std::wstring PicturesFolder();               // the generated pictures, as a Windows path
std::wstring LayoutsFolder();

// Pumps this thread's messages until `done` holds or the time is up; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpFor(DWORD milliseconds);
POINT CentreOf(const RECT& rect);

struct RecordedEvent {
    QnUi::EventKind kind;
    std::wstring sender;
    WPARAM wParam;
    LPARAM lParam;
};

class TestWindow : public QnUi::Window, public QnUi::INotifyReceiver {
public:
    TestWindow();
    ~TestWindow() override;
    const wchar_t* GetWindowClassName() const override { return L"QnUiTestWindow"; }
    void Notify(const QnUi::Event& event) override;

    // Creates a popup at (x, y), builds the layout from the test zip (or `resources`) and shows it.
    bool Open(const std::wstring& layout, int x = 100, int y = 100, bool show = true, DWORD exStyle = 0,
              HWND owner = nullptr, std::shared_ptr<QnUi::Resources> resources = nullptr);
    int Count(QnUi::EventKind kind, const std::wstring& sender = L"") const;
    std::vector<RecordedEvent> events;
    std::function<void(const QnUi::Event&)> onEvent;
    std::wstring error;
};

// Posts a full click (move, down, up) at a client point, as the pointer would.
void PostClick(HWND hwnd, POINT clientPoint);
