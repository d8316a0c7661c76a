// Private part of the seat binding page, shared by SeatBindPage.cpp,
// SeatBindWidgets.cpp and SeatBindScreens.cpp: the control ids and the
// page's margins.
#pragma once

#include "seats/SeatBindPage.h"
#include "seats/SeatUi_p.h"

#include <cstdint>

namespace wallmgr::seats {

namespace {

constexpr int kSeatFrame = 5100, kSeatHeader = 5101, kBtnAdd = 5103, kBtnDelete = 5104, kBtnSettings = 5105,
              kSeatBar = 5106, kSeatListId = 5107, kOutputFrame = 5200, kOutputHeader = 5201, kOutputBar = 5203,
              kOutputListId = 5204, kNameLabel = 5301, kNameEdit = 5302, kMasterLabel = 5303, kMasterList = 5304,
              kBtnClear = 5305, kBtnSave = 5306;
constexpr int kFirstWindowId = 5350, kListWidth = 197;
// Page margins and column widths.
constexpr int kMarginLeft = 21, kMarginTop = 21, kMarginRight = 14, kMarginBottom = 22, kColumnWidth = 200,
              kHeaderHeight = 35;

using namespace ui_p;
inline bool Failed(std::uint64_t code) { return SeatRequestFailed(code); }

} // namespace

} // namespace wallmgr::seats
