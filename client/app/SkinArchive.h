// The client's skin archive: the zip stored as resource ZIPRES 200 of the program, copied
// into memory once per process and shared by every window built from it.
#pragma once

#include <QnUi/Resources.h>

#include <memory>

inline constexpr int SkinResourceId = 200;

// The archive of the program's own module, or null when the resource is missing, empty or
// not a readable zip (the caller's window then stays without a layout). The first call
// copies it; later calls return the same object.
std::shared_ptr<QnUi::Resources> SkinArchive();
