// MsgBoxXiufu: tells the user the network repair succeeded. Every way out only hides it.
#pragma once

#include "plugin/ui/PluginBox.h"

class MsgBoxXiufu : public PluginBox, public QnUi::INotifyReceiver {
public:
    MsgBoxXiufu();
    ~MsgBoxXiufu() override;

    // First use creates the box owned by `owner`; every use sets "showtext" and shows it.
    void ShowBox(const std::shared_ptr<QnUi::Resources>& resources, HWND owner);
    void Notify(const QnUi::Event& event) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
