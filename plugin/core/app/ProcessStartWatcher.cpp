/*
 * Runs a worker that waits on a named event and delivers an empty message per signal, which ends
 * in onStart on the owner's thread.
 */
#include "plugin/core/app/ProcessStartWatcher.h"

#include "common/UniqueHandle.h"
#include "plugin/core/dialer/DialerContract.h"

void ProcessStartWatcher::Start(UiPoster poster, std::function<void()> onStart) {
    if (worker_.Running()) return;
    worker_.Start(
        std::move(poster), [onStart = std::move(onStart)](NoMessage) { if (onStart) onStart(); },
        [](Worker<NoMessage>::Context& context) {
            for (;;) {
                UniqueHandle started(CreateEventW(nullptr, FALSE, FALSE, ProcessStartEventName));
                if (!started) {
                    // Without the event it tries again after 2 s; a stop request cuts the pause
                    // short.
                    if (context.Stop().WaitFor(2000)) return;
                    continue;
                }
                HANDLE waits[] = {started.Get(), context.Stop().Event()};
                // The stop event or a failed wait ends the thread.
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
                context.Deliver({});
            }
        });
}
