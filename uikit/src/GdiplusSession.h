// GDI+ is started on first use (never from DllMain) and kept for the life of the process.
#pragma once

namespace QnUi {
bool EnsureGdiplus();
}
