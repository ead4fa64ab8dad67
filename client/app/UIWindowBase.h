// The base of the client's windows on the kit: the layout from the skin archive, built when
// the window is created, and the non-client behaviour every client window shares (no frame,
// drag by the layout's caption band, Alt+F4 ignored, maximise to the work area).
#pragma once

#include <QnUi/QnUi.h>

#include <string>

class UIWindowBase : public QnUi::Window, public QnUi::INotifyReceiver {
public:
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    virtual std::wstring SkinFile() const = 0;
    // Whether the window stays above normal windows (the tray menu only goes to the top).
    virtual bool TopMost() const { return true; }
    virtual void OnInitWindow() {}
    void Notify(const QnUi::Event&) override {}

    // Exposed for tests: what the caption band answers at a client point.
    LRESULT HitTest(POINT clientPoint) const;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The layout: style fix-up, skin archive, build, notification receiver, OnInitWindow.
    virtual LRESULT OnCreateWindow();
};
