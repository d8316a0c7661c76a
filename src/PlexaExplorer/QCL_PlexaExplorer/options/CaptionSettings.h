// The default window caption settings ("OSD": the text the wall windows
// show): the option description the client builds for them, the record the
// master keeps as user data, and the two master calls that load and save it.
// Used by the caption tab of the system options and by the frame's caption
// dialog for one target (SetDefaultWndOSD).
//
// The description and the record are written with the XML writer, so a
// model name holding a quote or "<" stays one escaped text; the record is
// read with the XML reader, never compared as text. Plain functions: the
// text helpers on any thread, FetchCaption and SaveCaption on a worker
// (each request waits up to 3000 ms).
#pragma once

#include <QCL_PlexaProtocolHelper/ResourceApi.h> // SUPPORTED_MODEL

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace explorer {

using OptionValues = std::map<std::wstring, std::wstring>;

// A client-library result failed: its status (the low 32 bits) is not 0.
constexpr bool RequestFailed(std::uint64_t result) { return static_cast<std::uint32_t>(result) != 0; }

// The user-data table of the records.
inline constexpr wchar_t kCaptionTable[] = L"CUSTOMTABLE_DEFAULTWINDOWSCAPTIONSETTING";
// The key of a target's record: the target followed by "#OSD" ("#OSD" alone: the global default).
std::wstring CaptionKey(const std::wstring &target);
// The eleven setting identifiers in description order.
const std::vector<std::wstring> &CaptionOids();

// The signal-output names offered: the shared table without code 0, in code order.
std::vector<std::wstring> CaptionSignalOutputs();
// The model names offered: without "@", not starting with "$", each once, in natural order.
std::vector<std::wstring> CaptionSignalModels(const std::list<SUPPORTED_MODEL> &models);
// The description of the eleven settings with those choices.
std::wstring CaptionDescription(const std::vector<std::wstring> &outputs, const std::vector<std::wstring> &models);

// The record text: "VResource" (version 1) / "param" / one "item" (name,
// value) per entry in ascending identifier order; no declaration, no
// indentation. Empty when it cannot be written.
std::wstring WriteCaptionRecord(const OptionValues &values);
// The entries of "param" in document order, a name present already keeping
// its first value; false when the text does not parse (values keep what
// they had).
bool ReadCaptionRecord(const std::wstring &text, OptionValues &values);

// What a caption dialog needs of the master (worker thread).
struct CaptionFetch {
    std::uint64_t loadResult = 0; // LoadCustomData's result
    OptionValues values;          // the stored record's entries (empty on first use)
    std::vector<std::wstring> models;
};
CaptionFetch FetchCaption(const std::wstring &key);
// SaveCustomData of one record (worker thread); the master's result.
std::uint64_t SaveCaption(const std::wstring &key, const std::wstring &text);

} // namespace explorer
