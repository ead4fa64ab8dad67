// The two messages the account sends to the client. Their numbers are the plug-in's
// PM_SPEED_INVALIDATE and PM_SESSION_REJECTED (the client-plug-in message table).
#pragma once

#include <windows.h>

namespace AccountMessage {
inline constexpr UINT SpeedInvalidate = 2026;  // logout begins; hourly time nearly gone
inline constexpr UINT SessionRejected = 2029;  // the heartbeat was refused: a logout follows
}  // namespace AccountMessage
