// The open's window between its preparation (road captured, ids given)
// and its creation on the processors: shared by the open (wall_open.cpp)
// and the creation on the processors (wall_create.cpp).
#pragma once

#include "wall.h"

#include <QSV_Database/ResDBTypes.h>
#include <QSV_DriverInterface/ProcessorSDK.h>

#include <list>
#include <map>
#include <string>

namespace qsv {

// A window whose road is captured and whose ids are given, before it is
// created on its processors.
struct PreparedWnd {
    WndPtr wnd;
    std::list<std::wstring> order;                    // processors, in road order
    std::map<std::wstring, PROC_PARAM_MAP> maps;      // driver parameters per processor
    std::map<std::wstring, std::wstring> processorKeys; // processor id -> device key on the wall
};

// The model suffix of the row that holds a window's own parameters beside
// its channel parameters.
inline const std::wstring kWndParamRowSuffix = L"#window";

// The key of the stored signal parameters of a processor input: the
// channel row (handle 1, the processor's model) or the window row (handle
// 2, the model suffixed), on the input's first port.
DEVICE_CHANNEL_KEY SignalParamRowKey(const WndProcInput &part, bool windowRow);

} // namespace qsv
