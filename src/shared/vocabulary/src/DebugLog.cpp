// Key function of the debug-log interface, so its type information lives
// once, in this library.
#include <QSV_CommonHelper/DebugLog.h>

namespace qsv {

CDebugLog::~CDebugLog() = default;

} // namespace qsv
