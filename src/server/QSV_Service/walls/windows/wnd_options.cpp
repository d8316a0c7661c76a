// Window OSD and signal-layout option entries (see wnd_options.h).
#include "wnd_options.h"

#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace qsv {

// The result points into a list node, so later appends leave it valid until that entry is erased.
// Callers that pass create as true get a pointer that is never null.
std::wstring *FindWndOption(const std::wstring &key, WndOptionList &list, bool create)
{
    for (auto &entry : list)
        if (EqualsNoCase(entry.oid, key))
            return &entry.value;
    if (!create)
        return nullptr;
    list.push_back({});
    list.back().oid = key;
    return &list.back().value;
}

// Pieces are compared whole and not trimmed, so "A; B" holds the piece " B" with its blank and
// does not match "B".
bool IsInSemicolonList(const std::wstring &list, const std::wstring &word)
{
    size_t start = 0;
    // The "<=" also examines an empty last piece. An empty list is therefore one empty piece,
    // which matches an empty word, and "A;" gives "A" at 0 and then "" at 2.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos)
            end = list.size();
        if (EqualsNoCase(std::wstring_view(list).substr(start, end - start), word))
            return true;
        start = end + 1;
    }
    return false;
}

// An entry spelled "Type" does not count as present here, unlike in FindWndOption. An output
// without a name is written as an empty text.
void SetSignalTypeOption(int signalOutput, WndOptionList &list)
{
    const wchar_t *name = SignalOutput2Str(signalOutput);
    const std::wstring text = name ? name : L"";
    for (auto &entry : list)
        if (entry.oid == L"type") {
            entry.value = text;
            return;
        }
    list.push_back({});
    list.back().oid = L"type";
    list.back().value = text;
}

// The copied keys are appended without a search for an existing entry, so a second call on the
// same list doubles them, while "type" is replaced in place.
void CopySignalLayoutOptions(const std::map<std::wstring, std::wstring> &signalParams, int signalOutput,
                             WndOptionList &list)
{
    auto copy = [&](const std::wstring &key) {
        if (auto it = signalParams.find(key); it != signalParams.end()) {
            list.push_back({});
            list.back().oid = key;
            list.back().value = it->second;
        }
    };
    copy(KEY_ROW_SCREEN);
    copy(KEY_DYRKV161SUBCHANNEL);
    SetSignalTypeOption(signalOutput, list);
    copy(KEY_NOXA5000SUBROWCOL);
    copy(KEY_OUTPORT_TYPE);
}

namespace {

std::wstring Lookup(const std::map<std::wstring, std::wstring> &map, const wchar_t *key)
{
    auto it = map.find(key);
    return it == map.end() ? std::wstring() : it->second;
}

void Set(WndOptionList &list, const wchar_t *key, const std::wstring &value)
{
    *FindWndOption(key, list, true) = value;
}

} // namespace

// The signal output, the signal model and the enabling flag are tested before the first write, so
// a window that fails one of them keeps its list as it was.
void ApplyDefaultOsd(int signalOutput, const std::wstring &signalModel, const TVK_WND_OSD *osd,
                     const std::map<std::wstring, std::wstring> &defaults, WndOptionList &list,
                     const std::wstring &defaultText)
{
    const std::wstring outputs = Lookup(defaults, L"SignalOutput");
    const wchar_t *outputName = SignalOutput2Str(signalOutput);
    // An empty filter admits every output. An output without a name is looked up as an empty text,
    // which matches only a filter with an empty piece.
    if (!outputs.empty() && !IsInSemicolonList(outputs, outputName ? outputName : L""))
        return;
    const std::wstring models = Lookup(defaults, L"SignalModel");
    if (!models.empty() && !IsInSemicolonList(models, signalModel))
        return;
    // A forcing window skips the map's own flag, but it has already had to pass the two filters
    // above.
    const bool forced = osd && EqualsNoCase(osd->enable, L"enable default osd");
    if (!forced && !EqualsNoCase(Lookup(defaults, L"enable default osd"), L"true"))
        return;
    // The whole map is written, filter keys included. Existing entries of the same key are
    // overwritten in place and the others go to the end.
    for (const auto &[key, value] : defaults)
        *FindWndOption(key, list, true) = value;
    if (forced)
        Set(list, L"Visibility", L"true");
    // Visibility is read back from the list because it may come from the defaults, from the
    // forcing step or from an entry that was there before. When it is on, the default text
    // replaces any OSDString just copied.
    const std::wstring *visible = FindWndOption(L"Visibility", list, false);
    if (visible && (*visible == L"1" || EqualsNoCase(*visible, L"true")))
        Set(list, L"OSDString", defaultText);
}

// The window's own "disable" or "enable" settles the entries and returns. Any other setting, or a
// null osd, goes on to the parameter file test and then to the defaults.
void SetWndOsdOptions(int signalOutput, const std::wstring &signalModel, const TVK_WND_OSD *osd,
                      const std::map<std::wstring, std::wstring> &defaults, WndOptionList &list,
                      const std::wstring &paramFile, const std::wstring &defaultText)
{
    if (osd && EqualsNoCase(osd->enable, L"disable")) {
        Set(list, L"OSDString", L"");
        Set(list, L"Visibility", L"0");
        return;
    }
    if (osd && EqualsNoCase(osd->enable, L"enable")) {
        // The lowest byte is red: 0x00FF8040 gives red 64, green 128 and blue 255.
        auto bytes = [&](uint32_t colour, const wchar_t *r, const wchar_t *g, const wchar_t *b) {
            Set(list, r, shared::DecimalText16(colour & 0xFF));
            Set(list, g, shared::DecimalText16((colour >> 8) & 0xFF));
            Set(list, b, shared::DecimalText16((colour >> 16) & 0xFF));
        };
        Set(list, L"OSDString", osd->osd);
        Set(list, L"Visibility", osd->visibility ? L"1" : L"0");
        Set(list, L"OffsetX", shared::DecimalText16(osd->x));
        Set(list, L"OffsetY", shared::DecimalText16(osd->y));
        Set(list, L"FontHeight", shared::DecimalText16(osd->height));
        Set(list, L"DOVAWND.FontColor", shared::DecimalText16(osd->fontColor));
        bytes(osd->fontColor, L"Font.Red", L"Font.Green", L"Font.Blue");
        Set(list, L"ShowHollowFont", osd->showHollowFont ? L"1" : L"0");
        Set(list, L"Transparent", osd->transparent ? L"1" : L"0");
        Set(list, L"DOVAWND.FontBackgroundColor", shared::DecimalText16(osd->backgroundColor));
        bytes(osd->backgroundColor, L"Background.Red", L"Background.Green", L"Background.Blue");
        return;
    }
    // A window with a parameter file other than the default one keeps that file's entries, unless
    // IgnoreOSDParam is on. The flag is then reset to "0" before the defaults are applied. An
    // empty list goes straight to the defaults.
    if (!list.empty() && !paramFile.empty() && !EqualsNoCase(paramFile, DEFAULT_PARAM_FILE)) {
        std::wstring *ignore = FindWndOption(L"IgnoreOSDParam", list, false);
        if (!ignore || !(*ignore == L"1" || EqualsNoCase(*ignore, L"true")))
            return;
        *ignore = L"0";
    }
    ApplyDefaultOsd(signalOutput, signalModel, osd, defaults, list, defaultText);
}

} // namespace qsv
