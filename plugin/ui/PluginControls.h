// The plug-in's own layout elements "noticeBtn" (SNoticeBtn) and "WX" (SWx): image buttons
// that tell the main window when the pointer enters or leaves them and, for the notice
// button, when it is clicked. "radio2", "scrolltext" and "shellnotifyicon" are the kit's.
#pragma once

#include <QnUi/QnUi.h>

// Registers "WX" and "noticeBtn".
void RegisterPluginControls();

// Where the notice and WX buttons send their messages (the plug-in main window).
void SetControlsMessageTarget(HWND mainWindow);
HWND ControlsMessageTarget();

class SNoticeBtn : public QnUi::ImgBtn {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnLButtonUp(POINT point) override;
};

class SWx : public QnUi::ImgBtn {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseMove(POINT point) override;
};
