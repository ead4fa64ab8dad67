// What the plug-in's small boxes share: a kit window built from one of the program's
// layouts, created hidden on first use and afterwards only shown and hidden.
#pragma once

#include <QnUi/QnUi.h>

#include <memory>
#include <string>

class PluginBox : public QnUi::Window {
public:
    PluginBox(const wchar_t* className, const wchar_t* layout) : className_(className), layout_(layout) {}

    const wchar_t* GetWindowClassName() const override { return className_; }

    bool Exists() const { return hwnd_ != nullptr && IsWindow(hwnd_); }
    // Creates the window hidden as a popup with the layout's size; true when it exists.
    bool CreateBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner, DWORD exStyle);
    // Sends the dialog-initialisation message, as the kit's dialogs expect.
    void Initialise() { SendMessageW(hwnd_, WM_INITDIALOG, 0, 0); }
    // Sets a control's text; logs the kit's "not found" and does nothing when it is missing.
    bool SetControlText(const wchar_t* name, const std::wstring& text);
    std::wstring ControlText(const wchar_t* name) const;

    SIZE BoxSize() const;
    // Moves the box to (x, y), top-most, without activating it.
    void MoveTopmost(int x, int y);
    // The box's show time is over (timer `id`): it shrinks away unless already hidden.
    void EndShowTimer(UINT_PTR id);
    // The pointer left the box: it fades out at once; a timer that fires later finds it hidden.
    void FadeOutOnMouseLeave(const QnUi::Event& event);

private:
    const wchar_t* className_;
    const wchar_t* layout_;
};
