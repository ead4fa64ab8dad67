// TishiKuangBox: reminds the user that less than five minutes of acceleration time are left.
// It grows in near the top right of the screen and goes after 6 s, or fades when the
// pointer leaves it.
#pragma once

#include "plugin/ui/PluginBox.h"

inline constexpr UINT ReminderHideTimer = 2;
inline constexpr UINT ReminderShowMs = 6000;

class TishiKuangBox : public PluginBox, public QnUi::INotifyReceiver {
public:
    TishiKuangBox();
    ~TishiKuangBox() override;

    // Creates the box (an existing one is kept) owned by `owner`, topmost, as a tool window,
    // 200 pixels left of the right edge and 10 from the top, and initialises it, which shows it.
    bool Open(const std::shared_ptr<QnUi::Resources>& resources, HWND owner);
    bool IsInitialised() const { return initialised_; }

    void Notify(const QnUi::Event& event) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool initialised_ = false;
};
