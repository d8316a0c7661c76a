// Small routines of the sending-box library: the constants it names, the
// reader of a value set from "item" elements, the splitter of a text at
// delimiter characters, the log's time text and the default callback.
#pragma once

#include "LedXml.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <set>
#include <string>
#include <vector>

namespace ledsdk {

inline constexpr const wchar_t *kLedBasicOperationFile = L"LEDBasicOperation.xml";
inline constexpr const wchar_t *kLedBasicOptionListFile = L"LEDBasicOptionLst.xml";
inline constexpr const char *kSerialRelayHost = "127.0.0.1";
inline constexpr int kSerialRelayPort = 5962;

// The "value" attribute of the element's first "item" child and of every
// sibling after it, into the set (a missing attribute is the empty text).
// An element without children leaves the set as it was.
void ReadItemValueSet(Node &node, std::set<std::wstring> &values);
// Appends the non-empty pieces of `text` between characters of
// `delimiters`; returns the number of entries of `pieces` afterwards.
std::size_t SplitByDelimiters(const std::wstring &text, const std::wstring &delimiters,
                              std::vector<std::wstring> &pieces);
// "YYYY-MM-DD hh:mm:ss" of the local time: the stamp of the SDK log.
std::wstring GetDateTimeText();
// The discovery callback installed when the host gives none: does nothing.
void DefaultSdkCallback(LED_DEVICE_INFO info);

} // namespace ledsdk
