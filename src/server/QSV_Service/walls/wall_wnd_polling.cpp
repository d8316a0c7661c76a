// Polling of the walls' windows, least form (see wall_wnd_polling.h).
#include "wall_wnd_polling.h"

namespace qsv {

CWallWndPolling &CWallWndPolling::GetInstance()
{
    static CWallWndPolling instance;
    return instance;
}

} // namespace qsv
