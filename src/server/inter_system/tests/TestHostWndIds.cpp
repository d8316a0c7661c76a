// The test host's window-id export (see TestHost.h).
#include "TestHost.h"

#include <platform/export.h>

PLEXA_EXTERN_C int InterGenerateExternalWndID() { return hosttest::NextWndId(); }
