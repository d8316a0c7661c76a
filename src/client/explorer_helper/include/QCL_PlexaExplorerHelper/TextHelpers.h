// Text helpers the client program and its plug-ins share: language folder
// and locale, localised window-type names, names fitted into the maximum
// name width, board and channel labels, identifier tests, the wall-area
// colours and a text splitter.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <QRgb>

#include <functional>
#include <list>
#include <string>

class QPainter;

// The "lang/" folder beside the program.
PLEXA_API void GetLangFilePath(std::wstring &out);
// "zh_CN", "zh_TW" or "en_US" for the configured language ("auto": the UI
// language).
PLEXA_API void GetLanglocaleA(std::string &out);
PLEXA_API void GetLanglocaleW(std::wstring &out);
// The window type's name in the program's language texts; without a text the
// name itself, "Unknown" for type 0.
PLEXA_API std::wstring WndType2LocalStr(const int &type);
// 36 upper-case characters without braces.
PLEXA_API void ConvertUuidToTString(const GUID &guid, std::wstring &out);

// The text fitted into the maximum name width (GetMaxNamePixel): cut with
// "..." when wider, padded with spaces when narrower. Measured with the
// painter's font; a null painter cuts texts of 30 or more characters to 29
// and "..." and pads shorter ones to 30.
PLEXA_API void AdjuestText(QPainter *painter, const wchar_t *text, int length, std::wstring &out);
// The same with a measure of our own (the width of a text, negative when it
// cannot be measured) and a limit.
PLEXA_API void FitTextToWidth(const std::function<int(const std::wstring &)> &measure, const wchar_t *text, int length,
                              int limit, std::wstring &out);

// Board label of a processor board address: "<host> - Master Board" for the
// master board, "<host> - 005 Slot" for a slot, the address otherwise.
PLEXA_API void FormatProcSlotIp(const std::wstring &model, const std::wstring &host, const std::wstring &address,
                                std::wstring &out);
// "board-port" of a channel number counted from 1.
PLEXA_API void FormatBILX1000FChannel(unsigned channel, std::wstring &out);
PLEXA_API bool FormatBILX1000FChannelEx(const wchar_t *model, unsigned channel, std::wstring &out);
PLEXA_EXTERN_C bool ISTVKDefault(const std::wstring &id);
PLEXA_EXTERN_C int QSV_GetDeviceID(const int *a, const int *b);
// The id belongs to a linked other system ("INTERTVK." prefix).
PLEXA_EXTERN_C bool IsInterResource(const std::wstring &id);
// Five colours of wall areas.
PLEXA_API const QRgb *GetAreaColor(int &count);
// Appends the non-empty pieces between the first character of separators.
PLEXA_API void mySeperateString(const std::wstring &text, const wchar_t *separators, std::list<std::wstring> &out);
