// Parameter groups of the framework's commands and the text helpers.
#include <QSV_DriverFramework/CommandBuilders.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QCL_CommonHelper/StringUtil.h>

namespace drvfw {

// Fills the parameter maps that travel with a command, and reads or writes the short texts of the
// text protocol. The map builders rest on two ways of writing: AddParam keeps a value that is
// already there, SetParam replaces it. An export that first copies the caller's map therefore lets
// the caller win over the "add" builders, while SetSystem and SetDeviceAddress win over the
// caller. The order of calls in an export decides what the model sees.
void AddParam(PROC_PARAM_MAP &params, const std::wstring &key, const std::wstring &value)
{
    params.emplace(key, value);
}

void SetParam(PROC_PARAM_MAP &params, const std::wstring &key, const std::wstring &value) { params[key] = value; }

void AddRectangle(PROC_PARAM_MAP &params, const PROC_RECT &rect)
{
    AddParam(params, L"WinX", shared::DecimalText16(rect.left));
    AddParam(params, L"WinY", shared::DecimalText16(rect.top));
    // Width and height are differences: left 100 and right 740 give "640".
    AddParam(params, L"WinW", shared::DecimalText16(rect.right - rect.left));
    AddParam(params, L"WinH", shared::DecimalText16(rect.bottom - rect.top));
}

void AddWindowType(PROC_PARAM_MAP &params, int32_t wndType)
{
    const wchar_t *name = nullptr;
    switch (wndType) {
    case 2: name = L"DSP"; break;
    case 3: name = L"DNP"; break;
    case 4: name = L"DAP"; break;
    case 6: name = L"DVP"; break;
    // Returns before the add, so a "WinType" the caller supplied stays as the only one.
    default: return;
    }
    AddParam(params, L"WinType", name);
}

void AddStyleFlags(PROC_PARAM_MAP &params, uint32_t flags)
{
    if (flags & 0x80000000u)
        return;
    static const std::pair<uint32_t, const wchar_t *> bits[] = {
        {0x1, L"bShow"},  {0x2, L"bCaption"}, {0x4, L"bFrame"}, {0x8, L"bTopMost"},  {0x10, L"bBottomMost"},
        {0x20, L"bPlay"}, {0x40, L"bLocked"}, {0x80, L"bTop"},  {0x100, L"bBottom"},
    };
    // Cleared bits are written too: 0x9 gives "true" for bShow and bTopMost and "false" for the
    // other seven.
    for (const auto &[bit, key] : bits)
        AddParam(params, key, (flags & bit) ? L"true" : L"false");
}

void SetSystem(PROC_PARAM_MAP &params, const CProcessorBase &processor, const PROC_PARAM_MAP *caller)
{
    // Written first as the default; the caller's "systemId" below must come later to replace it.
    SetParam(params, L"SysId", processor.GetSysId());
    if (caller)
        if (auto it = caller->find(L"systemId"); it != caller->end())
            SetParam(params, L"SysId", it->second);
}

void SetDeviceAddress(PROC_PARAM_MAP &params, const CProcessorBase &processor, const std::wstring &address)
{
    SetParam(params, L"DeviceIp", address);
    std::vector<std::wstring> pieces;
    shared::StringSplit(address, L".", pieces);
    // Other forms of address stop here with only "DeviceIp" set.
    if (pieces.size() != 4)
        return;
    SetParam(params, L"SysDevId", pieces[2]);
    if (address == processor.GetMainBoard()) {
        SetParam(params, L"MotherBoard", L"true");
        SetParam(params, L"SlotId", L"9");
    } else {
        SetParam(params, L"MotherBoard", L"false");
        SetParam(params, L"SlotId", pieces[3]);
    }
}

void AddOptionItems(PROC_PARAM_MAP &params, const PROC_OPTION_LIST &items)
{
    for (const auto &item : items)
        AddParam(params, item.oid, item.value);
}

std::wstring JoinChannels(const std::set<uint32_t> &channels)
{
    std::wstring text;
    for (uint32_t c : channels) {
        if (!text.empty())
            text += L';';
        text += shared::DecimalText16(c);
    }
    return text;
}

void ParseKeyValueList(const std::wstring &text, PROC_PARAM_MAP &map)
{
    size_t start = 0;
    std::wstring name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'=') {
            name = text.substr(start, i - start);
            start = i + 1;
        } else if (text[i] == L',') {
            // For "a=1,b=2" the comma stores "1" under "a"; the last pair has no comma and is
            // stored after the loop.
            map[name] = text.substr(start, i - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        map[name] = text.substr(start);
}

void NormalizeIpVideoParams(PROC_PARAM_MAP &params)
{
    static const std::map<std::wstring, std::wstring> table = {
        {L"1080P", L"0"}, {L"D1", L"1"},  {L"720P", L"2"},  {L"RTSP", L"1"}, {L"STC", L"2"},
        {L"UWS", L"3"},   {L"HIK", L"4"}, {L"DAHUA", L"5"}, {L"UDP", L"0"},  {L"TCP", L"1"},
    };
    for (const wchar_t *key : {L"CardMode", L"VideoProtocol", L"VideoType"}) {
        // The lookup creates a missing key with an empty text. Call this once per map: a code such
        // as "3" is no key of the table, so a second pass would empty it.
        auto it = table.find(params[key]);
        params[key] = it == table.end() ? std::wstring() : it->second;
    }
}

void FormatText(std::wstring &out, const std::wstring &format, const std::vector<std::wstring> &args)
{
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L'd' || format[i + 1] == L's')) {
            if (next < args.size())
                out += args[next];
            // Counts a conversion even when no argument is left for it; such a conversion adds
            // nothing to the output.
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
}

} // namespace drvfw
