// Small conversions the plug-ins share: window rectangles between wall pixels
// and view coordinates, the time a mode takes to apply, and device control
// strings to and from the key maps the device dialogs edit.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <platform/export.h>

#include <QRect>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

// --- Rectangle mapping ------------------------------------------------------------------
// (w1, h1) the source size, (w2, h2) the destination size. Forward scales by
// w2 / w1; back scales by w1 / w2 and then makes left and top even (odd + 1)
// and width and height even (odd - 1). Values round half up. Nothing happens
// when a size is 0. The results carry no meaning.
PLEXA_EXTERN_C int MapTVKRect(TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2,
                              bool back);
// The same on a rectangle of edges (right and bottom exclusive).
PLEXA_API void MapTVKCRect(QRect *rect, std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2,
                           bool back);
// Plus the partition's offset (column * w1, row * h1).
PLEXA_EXTERN_C int MapTVKRectByPatition(int column, int row, TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1,
                                        std::uint32_t w2, std::uint32_t h2, bool back);
// Minus the partition's offset (column * w2, row * h2).
PLEXA_EXTERN_C void MapTVKRectByPatitionOnMsg(int column, int row, TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1,
                                              std::uint32_t w2, std::uint32_t h2, bool back);

// The mode wait time, plus 15000 + 100 per window for a mode the local store
// holds. Milliseconds.
PLEXA_API int EvaluateModeTime(const std::wstring &modeId);

// --- Control strings ----------------------------------------------------------------------
using CtrlStringMap = std::map<std::wstring, std::wstring>;

// The keys the control string gives ("M.CtrlMode", "M.SerialPort",
// "M.BauRate", "M.IPAddr", "M.NetPort", or for a preview device
// "M.PreviewIPAddr" and "M.PreviewPort"); other keys stay.
PLEXA_API void CtrlStringToMapEx(int type, const std::wstring &model, const std::wstring &ctrlString,
                                 CtrlStringMap &map);
PLEXA_API void CtrlStringToMap(const std::wstring &model, const std::wstring &ctrlString, CtrlStringMap &map);
// The control string the map describes (model:// host:port without a control
// mode); with erase the consumed keys leave the map.
PLEXA_API void MapToCtrlStringEx(int type, const std::wstring &model, CtrlStringMap &map, bool erase,
                                 std::wstring &out);
PLEXA_API void MapToCtrlString(const std::wstring &model, CtrlStringMap &map, bool erase, std::wstring &out);
// 0 no clash; 1 the network service system id, 2 the serial port, 3 the host
// and port of another device of the local store (matrices, network decoders,
// cubes, processors; ids in skip left out). The clashing devices are
// appended to found. -1 when no clash was found but a type's devices could
// not be read (`unread`, when given, takes that read's failure): whether
// the address is free is not known.
PLEXA_API int CheckCtrlString(const std::wstring &ctrlString, std::wstring &host, int &value,
                              std::list<std::shared_ptr<TVK_RESOURCE>> &found, const std::set<std::wstring> &skip,
                              std::uint64_t *unread = nullptr);
