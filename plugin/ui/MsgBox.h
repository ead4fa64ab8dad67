// MsgBox: asks whether to switch to the line the user picked. "btn_YES" and "btn_NO" send
// PM_LINE_CONFIRM (1 or 0) to the main window and hide the box; closing only hides it.
#pragma once

#include "plugin/ui/PluginBox.h"

class MsgBox : public PluginBox, public QnUi::INotifyReceiver {
public:
    MsgBox();
    ~MsgBox() override;

    void SetLineName(const std::wstring& name) { lineName_ = name; }
    const std::wstring& LineName() const { return lineName_; }
    // Where the answer goes.
    void SetMainWindow(HWND mainWindow) { mainWindow_ = mainWindow; }
    // First use creates and initialises the box (owned by `owner`), then shows it topmost;
    // later uses only show it.
    void ShowBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner);

    void Notify(const QnUi::Event& event) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Answer(WPARAM confirm);
    std::wstring lineName_;
    HWND mainWindow_ = nullptr;
};
