// The plug-in's own layout elements: "noticeBtn" (SNoticeBtn) and "WX" (SWx), image buttons
// that tell the main window when the pointer enters or leaves them (and, for the notice
// button, when it is clicked), and "radio2" (SRadioBox2), a line item drawn from a
// three-state skin that carries its line id.
#pragma once

#include <QnUi/QnUi.h>

// Registers "WX", "radio2", "scrolltext", "noticeBtn" and "shellnotifyicon", in this order;
// names the kit already provides keep the kit's element.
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

class SRadioBox2 : public QnUi::Option {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
};
