// The open's window between its preparation (road captured, ids given)
// and its creation on the processors: shared by the open (wall_open.cpp)
// and the creation on the processors (wall_create.cpp).
#pragma once

#include "wall.h"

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

} // namespace qsv
