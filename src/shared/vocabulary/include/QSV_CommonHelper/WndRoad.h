// Channel codes, window-type classes, processor KVM outputs, the signal-output
// numbering of DOVA devices, and the reduction of a window's signal road to
// its distinct hops.
//
// The road records live here, at the bottom of the shared libraries, so that
// the vocabulary functions and the resource records above them share one
// definition. A road is a std::list<WndRoadParam>, one entry per hop.
#pragma once

#include <platform/export.h>

#include <list>
#include <set>
#include <string>

// One end of a hop.
struct WndRoadEndpoint {
    std::wstring devId;
    int type = 0;         // resource type code, 0 = none
    int port = -1;        // -1 = none
    int signalOutput = 0; // signal-output code, 0 = none
    std::wstring name;
};

// One join of a hop: a device port and the channel used on it; the fields after
// the channel code are carried along unchanged.
struct WndRoadJoin {
    std::wstring devId;
    int type = 0;
    int port = 0;
    int param0 = 0;
    int channel = 0; // processor channel codes may carry IGNORE_CHANNEL in the top four bits
    int param1 = 0;
    std::wstring text0;
    bool flag = false;
    std::wstring text1;
    int param2 = 0;
};

// One hop: its two endpoints and the joins it uses.
struct WndRoadParam {
    WndRoadEndpoint first;
    WndRoadEndpoint second;
    std::list<WndRoadJoin> joins;
};

// --- Channel codes -------------------------------------------------------------
// LSP (cube window): pair[1] << 24 | pair[0] << 16 | (flag ? 0 : 0x100) | channel & 0xFF.
PLEXA_API int EncodeLSPChannel(const int pair[2], int channel, bool flag);
PLEXA_API int DecodeLSPChannel(unsigned int code, int pair[2], bool *flag);
// DSP (processor window): high << 8 | low & 0xFF; the decoder reads bits 15-8 only.
PLEXA_API int EncodeDSPChannel(int high, int low);
PLEXA_API int DecodeDSPChannel(int code, int *high, int *low);

// --- Window-type classes ------------------------------------------------------
PLEXA_API bool IsCubeWndType(int windowType);
PLEXA_API bool IsProWndType(int windowType);
PLEXA_API bool AllowAdjustParam(int windowType);
PLEXA_API void EunmCubeWndType(std::set<int> &out);
PLEXA_API void EunmProWndType(std::set<int> &out);
// A WT_DAP window whose road starts at an APPWEB output.
PLEXA_API bool IsTirvoWin(int windowType, const std::list<WndRoadParam> &road);

// --- Signal outputs -------------------------------------------------------------
PLEXA_API bool IsProcKvm(const int &signalOutput, bool *is4K);
PLEXA_API bool IsProcKvmEx(const std::set<int> &signalOutputs, bool *has4K);
// The DOVA devices' own output numbering; unknown codes stay / give 0.
PLEXA_API void TVK2DOVASignalOut(int &signalOutput);
PLEXA_API int TVK2DOVASignalOutEx(int signalOutput);

// --- Road reduction -------------------------------------------------------------
// The distinct hops of a road (repeated endpoints and joins dropped). For
// window types outside the cube and processor classes the road keeps its
// length. out is appended to (resized for the other window types).
PLEXA_API void toSimpleRoad(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out);
// As toSimpleRoad, and the first hop that can take joins gets all of them.
PLEXA_API void toSimpleFullRoad(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out);
// Distinct hops plus two counts: the largest number of cube-interface joins
// of one hop that do not belong to that hop's end device, and the number of
// distinct end devices.
PLEXA_API void toSimpleRoadEx(int windowType, const std::list<WndRoadParam> &road, std::list<WndRoadParam> &out,
                              int *largestCount, int *endCount);
