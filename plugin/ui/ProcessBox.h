// ProcessBox: a notice at the bottom right of the screen naming the program the dialer has
// just started to accelerate; the dialer leaves the name in the shared memory "G_MM_QUELLAN".
#pragma once

#include "plugin/ui/PluginBox.h"

#include <cstddef>

#include "common/Contract.h"

inline constexpr size_t ProcessNameMemoryBytes = ProcessNameMappingBytes;
inline constexpr UINT ProcessBoxHideTimer = 1;
inline constexpr UINT ProcessBoxShowMs = 3000;

// The name in a copy of the block: UTF-16 up to the first zero unit, or all 130 units.
std::wstring ProcessNameFromBlock(const unsigned char (&block)[ProcessNameMemoryBytes]);
// Opens "G_MM_QUELLAN" (creating it with 260 bytes when absent) and reads the name; "" when
// the memory cannot be had.
std::wstring ReadSharedProcessName();

class ProcessBox : public PluginBox, public QnUi::INotifyReceiver {
public:
    ProcessBox();
    ~ProcessBox() override;

    // Creates the box without owner, topmost, as a tool window, placed 15 pixels from the
    // right and 40 from the bottom of the full-screen area; then initialises it (hidden).
    bool Open(const std::shared_ptr<QnUi::Resources>& resources);
    bool IsInitialised() const { return initialised_; }

    void Notify(const QnUi::Event& event) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Refresh();
    bool initialised_ = false;
};
