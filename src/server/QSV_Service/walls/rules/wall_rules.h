// Processor and road rules of the wall engine that stand apart from any one
// operation: where a road crosses a marking box (the part that feeds the
// processor and the part shown on the display) and the wall rectangle of a
// processor output's sub-screen.
#pragma once

#include "result_codes.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <set>
#include <string>

namespace qsv {

// Splits a road whose first node passes a marking box (a RT_MARK_BOX hop or
// a hop marked "enable-mark") behind a processor hop: each node gives a
// source-part node (its "src" and the hops up to and including the mark)
// and a display-part node (its "dest", the hop before the mark and the hops
// from the mark on). With `rect`, the sub-screen of the processor output the
// mark is fed from (GetSubScreenRect; zero when there is none). Any other
// road leaves both parts untouched.
void SplitRoadAtMarkBox(const std::list<WND_SPATH_NODE> &road, std::list<WND_SPATH_NODE> &source,
                        std::list<WND_SPATH_NODE> &display, TVK_RECT *rect, CTVKResourceMgr &resources);
// The rectangle of the processor output the code names (board in bits
// 16-23, port in bits 8-15): its grid cell times the output size. False
// (rect untouched) for a processor of another family or no such output.
bool GetSubScreenRect(uint32_t outputCode, const WND_SPATH_ROUTE &processorHop, TVK_RECT &rect,
                      CTVKResourceMgr &resources);

// Linked-signal (Brelo) URL windows: whether the road carries a single
// signal, a Brelo montage signal with a non-empty "url"; `signal` (when
// given) receives it.
bool IsBreloUrlSignal(const std::list<WND_SPATH_NODE> &road, CTVKResourceMgr &resources,
                      std::shared_ptr<SIGNAL_RESOURCE> *signal = nullptr);
// The window shows that signal as a linked application: a copy of it with
// model "@BRELO", signal output 17 and the one parameter "command" = its
// "url" goes into the creation's resource cache (when the parameter is a
// WndCreateParmInner), and the road's source ends take the new model and
// output. The stored signal is never changed.
void MakeBreloUrlSignal(CREATE_WND_PARAM &param, const SIGNAL_RESOURCE &signal);

} // namespace qsv
