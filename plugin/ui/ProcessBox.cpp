/*
 * Shows the accelerated program's name for a short time. Open prepares the hidden box; each
 * PM_REFRESH_PROCESS_BOX then makes Refresh read the shared memory, show the box and start the
 * timer that ends the show.
 */
#include "plugin/ui/ProcessBox.h"

#include <cstring>

#include "common/UniqueHandle.h"
#include "common/Contract.h"
#include "plugin/ui/PluginResources.h"

std::wstring ProcessNameFromBlock(const unsigned char (&block)[ProcessNameMemoryBytes]) {
    constexpr size_t units = ProcessNameMemoryBytes / sizeof(wchar_t);
    wchar_t text[units];
    std::memcpy(text, block, sizeof(text));
    size_t length = 0;
    while (length < units && text[length] != L'\0') ++length;
    return std::wstring(text, length);
}

std::wstring ReadSharedProcessName() {
    // An existing mapping of this name is opened; a new one starts zero-filled and so reads as an
    // empty name.
    UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            ProcessNameMemoryBytes, ProcessNameMappingName));
    if (!mapping) return {};
    UniqueMappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, ProcessNameMemoryBytes));
    if (!view) return {};
    unsigned char block[ProcessNameMemoryBytes];
    // The name is searched for in a private copy, so another process writing to the memory
    // meanwhile cannot change the text during the scan.
    std::memcpy(block, view.Get(), sizeof(block));
    return ProcessNameFromBlock(block);
}

ProcessBox::ProcessBox() : PluginBox(L"QuellanProcessBox", ProcessBoxLayout) {}

ProcessBox::~ProcessBox() = default;

bool ProcessBox::Open(const std::shared_ptr<QnUi::Resources>& resources) {
    if (!CreateBox(resources, nullptr, WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) return false;
    AddNotifier(this);
    const SIZE size = BoxSize();
    // On a full-screen area 1920 wide, a box 349 wide gets x = 1920 - 349 - 15 = 1556. The size
    // comes from the layout, so CreateBox has to run first.
    MoveTopmost(GetSystemMetrics(SM_CXFULLSCREEN) - size.cx - 15, GetSystemMetrics(SM_CYFULLSCREEN) - size.cy - 40);
    Initialise();
    return true;
}

void ProcessBox::Refresh() {
    if (!FindControl(L"processtext")) return;  // the kit has logged "not found"
    ShowWindow(true, false);
    SetControlText(L"processtext", ReadSharedProcessName() + L" 正在加速中....");
    ::SetTimer(hwnd_, ProcessBoxHideTimer, ProcessBoxShowMs, nullptr);  // a second request restarts it
}

LRESULT ProcessBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialised_ = true;
        return 0;
    case PM_REFRESH_PROCESS_BOX:
        Refresh();
        return 0;
    case WM_TIMER:
        // Other timer ids go on to the base class.
        if (wParam != ProcessBoxHideTimer) break;
        EndShowTimer(ProcessBoxHideTimer);
        return 0;
    case WM_CLOSE:
        ShowWindow(false);
        return 0;
    }
    return PluginBox::HandleMessage(message, wParam, lParam);
}

void ProcessBox::Notify(const QnUi::Event& event) {
    FadeOutOnMouseLeave(event);
}
