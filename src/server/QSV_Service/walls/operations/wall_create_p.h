// The open's window between its preparation (road captured, ids given)
// and its creation on the processors: shared by the open (wall_open.cpp)
// and the creation on the processors (wall_create.cpp).
#pragma once

#include "wall.h"
#include "wall_roads.h"
#include "wnd_descriptor.h"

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

// The stored values of the signal feeding each processor of `order` in its
// create keys (CopySignalExtraValues).
void AddSignalExtraValues(const std::list<WndProcInput> &inputs, const std::list<std::wstring> &order,
                          CTVKResourceMgr &resources, std::map<std::wstring, PROC_PARAM_MAP> &maps);

// The window's on-screen text keys ("OSDString", "Visibility", offsets,
// font, colours, ...) in the create keys of each of its processors: from
// the window's own OSD settings (`osd`, may be null) and the wall's
// default-OSD parameters, for the signal of the road's first node.
void AddWndOsdParams(const std::list<WND_SPATH_NODE> &road, const TVK_WND_OSD *osd,
                     const std::map<std::wstring, std::wstring> &wallDefaults, const std::wstring &paramFile,
                     CTVKResourceMgr &resources, std::map<std::wstring, PROC_PARAM_MAP> &maps);

// The model suffix of the row that holds a window's own parameters beside
// its channel parameters.
inline const std::wstring kWndParamRowSuffix = L"#window";

// The key of the stored signal parameters of a processor input: the
// channel row (handle 1, the processor's model) or the window row (handle
// 2, the model suffixed), on the input's first port.
DEVICE_CHANNEL_KEY SignalParamRowKey(const WndProcInput &part, bool windowRow);

// The style a window record gets when its style is unset (bit 31): shown
// and playing (0x21), keeping the old value's 0xC00 bits.
uint32_t DefaultWndStyle(uint32_t style);
// The style bits a processor is told at creation: the record's, with bit 0
// (shown) as `show` says.
uint32_t CreateStyleBits(uint32_t style, bool show);

// The window type a processor window takes from the signal output of the
// input that feeds it: IP video WT_DNP (a WT_LNP window stays WT_LNP),
// BRELO WT_DVP, applications WT_DAP, anything else WT_DSP.
int32_t WndTypeOfSignalOutput(int32_t output, int32_t type);
// The type over the inputs the window opens on (in road order, only the
// processors of `order`): each input decides in turn, and an IP-video
// first input makes the window WT_DNP in the end; an IP-video input keeps a
// window asked for as WT_LNP so. Cube
// windows and types that are not processor windows keep their type.
int32_t WndTypeOfInputs(const std::list<WndProcInput> &inputs, const std::list<std::wstring> &order, int32_t type);

// Copies a signal's stored extra values into a window's create keys and
// marks them ("openwithparam" "1"); true when any was copied. A key the
// engine or the driver layer writes for the window itself is never taken
// from them, nor "data_define", nor a key or value holding one of ",={};"
// (a driver reading the keys as text would split it into further
// parameters): each is left out with a logged warning (by key, never by
// value).
bool CopySignalExtraValues(const std::wstring &signalId, const std::map<std::wstring, std::wstring> &extra,
                           PROC_PARAM_MAP &map);

} // namespace qsv
