// Rectangle mapping, the mode time estimate and control-string conversion.
#include <QCL_PlexaExplorerHelper/Conversions.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include "Text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {

// --- Rectangle mapping ------------------------------------------------------------------
// v + 0.5 truncated toward zero.
std::int64_t Round(double v) { return std::int64_t(v + 0.5); }

std::int32_t Scaled(double to, double from, std::int32_t v) { return std::int32_t(Round(to * v / from)); }
std::uint32_t Scaled(double to, double from, std::uint32_t v) { return std::uint32_t(Round(to * v / from)); }

void MakeEven(TVK_RECT &r)
{
    if (r.left & 1)
        ++r.left;
    if (r.top & 1)
        ++r.top;
    if (r.width & 1)
        --r.width;
    if (r.height & 1)
        --r.height;
}

bool AnyZero(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) { return !a || !b || !c || !d; }

// Maps the rectangle; offsetLeft/offsetTop are added to left and top before
// the even forcing.
void Map(TVK_RECT &r, double w1, double h1, double w2, double h2, bool back, std::int64_t offsetLeft,
         std::int64_t offsetTop)
{
    const double toW = back ? w1 : w2, fromW = back ? w2 : w1;
    const double toH = back ? h1 : h2, fromH = back ? h2 : h1;
    r.left = std::int32_t(offsetLeft + Scaled(toW, fromW, r.left));
    r.top = std::int32_t(offsetTop + Scaled(toH, fromH, r.top));
    r.width = Scaled(toW, fromW, r.width);
    r.height = Scaled(toH, fromH, r.height);
    if (back)
        MakeEven(r);
}

// --- Control strings ----------------------------------------------------------------------
const wchar_t kCtrlMode[] = L"M.CtrlMode", kSerialPort[] = L"M.SerialPort", kBauRate[] = L"M.BauRate",
              kIPAddr[] = L"M.IPAddr", kNetPort[] = L"M.NetPort", kPreviewIPAddr[] = L"M.PreviewIPAddr",
              kPreviewPort[] = L"M.PreviewPort";

std::wstring Scheme(const CCtrlString &ctrl)
{
    std::wstring scheme;
    ctrl.GetProtocol(scheme);
    return scheme;
}

std::wstring Host(const CCtrlString &ctrl)
{
    std::wstring host;
    ctrl.GetHostName(host);
    return host;
}

std::wstring Value(const CCtrlString &ctrl, const wchar_t *key)
{
    std::wstring text;
    ctrl.Get(key, text);
    return text;
}

std::wstring Lookup(const CtrlStringMap &map, const wchar_t *key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::wstring() : it->second;
}

} // namespace

// --- Rectangle mapping ----------------------------------------------------------------------
int MapTVKRect(TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2, bool back)
{
    if (rect && !AnyZero(w1, h1, w2, h2))
        Map(*rect, w1, h1, w2, h2, back, 0, 0);
    return 0;
}

void MapTVKCRect(QRect *rect, std::uint32_t w1, std::uint32_t h1, std::uint32_t w2, std::uint32_t h2, bool back)
{
    if (!rect)
        return;
    // QRect's right() is inclusive: the edge form is right() + 1.
    TVK_RECT r{rect->left(), rect->top(), std::uint32_t(rect->right() + 1 - rect->left()),
               std::uint32_t(rect->bottom() + 1 - rect->top())};
    MapTVKRect(&r, w1, h1, w2, h2, back);
    *rect = QRect(r.left, r.top, int(r.width), int(r.height));
}

int MapTVKRectByPatition(int column, int row, TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1, std::uint32_t w2,
                         std::uint32_t h2, bool back)
{
    if (rect && !AnyZero(w1, h1, w2, h2))
        Map(*rect, w1, h1, w2, h2, back, std::int64_t(column) * w1, std::int64_t(row) * h1);
    return 0;
}

void MapTVKRectByPatitionOnMsg(int column, int row, TVK_RECT *rect, std::uint32_t w1, std::uint32_t h1,
                               std::uint32_t w2, std::uint32_t h2, bool back)
{
    if (rect && !AnyZero(w1, h1, w2, h2))
        Map(*rect, w1, h1, w2, h2, back, -std::int64_t(column) * w2, -std::int64_t(row) * h2);
}

int EvaluateModeTime(const std::wstring &modeId)
{
    int ms = int(GetModeWaitTime());
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_MODE, modeId, found);
    if (const auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(found))
        ms += 15000 + 100 * int(mode->windows.window.size());
    return ms;
}

// --- Control strings ------------------------------------------------------------------------
void CtrlStringToMapEx(int type, const std::wstring &, const std::wstring &ctrlString, CtrlStringMap &map)
{
    const CCtrlString ctrl(ctrlString);
    const std::wstring scheme = Scheme(ctrl);
    if (scheme.empty())
        return;
    if (core_text::SameNoCase(scheme, L"HAlvo")) {
        const std::wstring com = Value(ctrl, L"COM");
        if (IsSoip(com.c_str())) {
            map[kSerialPort] = com;
        } else {
            int n = ctrl.Get(L"COM", 0);
            if (n == 0)
                if (const auto at = com.find(L"COM"); at != std::wstring::npos)
                    n = int(std::wcstol(com.c_str() + at + 3, nullptr, 10));
            map[kCtrlMode] = L"M.SerialPortCtrl";
            map[kSerialPort] = L"COM" + std::to_wstring(n);
            map[kIPAddr] = Host(ctrl);
        }
        map[kBauRate] = Value(ctrl, L"setting");
        return;
    }
    const bool tcp = core_text::SameNoCase(scheme, L"TCP");
    if (tcp || core_text::SameNoCase(scheme, L"UDP")) {
        map[kCtrlMode] = tcp ? L"M.TCPCtrl" : L"M.UDPCtrl";
        map[kIPAddr] = Host(ctrl);
        map[kNetPort] = std::to_wstring(ctrl.GetPort(0));
        return;
    }
    const std::wstring host = Host(ctrl);
    if (host.empty())
        return;
    const bool preview = type == RT_PREVIEW;
    map[preview ? kPreviewIPAddr : kIPAddr] = host;
    map[preview ? kPreviewPort : kNetPort] = std::to_wstring(ctrl.GetPort(0));
}

void CtrlStringToMap(const std::wstring &model, const std::wstring &ctrlString, CtrlStringMap &map)
{
    CtrlStringToMapEx(0, model, ctrlString, map);
}

void MapToCtrlStringEx(int type, const std::wstring &model, CtrlStringMap &map, bool erase, std::wstring &out)
{
    std::wstring result;
    const auto mode = map.find(kCtrlMode);
    if (mode == map.end()) {
        const bool preview = type == RT_PREVIEW;
        const std::wstring host = Lookup(map, preview ? kPreviewIPAddr : kIPAddr);
        if (!host.empty())
            result = model + L"://" + host + L":" + Lookup(map, preview ? kPreviewPort : kNetPort);
    } else if (core_text::SameNoCase(mode->second, L"M.SerialPortCtrl")) {
        const std::wstring port = Lookup(map, kSerialPort);
        if (IsSoip(port.c_str())) {
            result = L"HAlvo://0.0.0.0/COM=" + port;
        } else {
            const std::size_t digits = port.find_first_not_of(L"COM");
            const int n = digits == std::wstring::npos ? 0 : int(std::wcstol(port.c_str() + digits, nullptr, 10));
            result = L"HAlvo://" + Lookup(map, kIPAddr) + L"/COM=" + std::to_wstring(n);
        }
        result += L"&setting=" + Lookup(map, kBauRate);
    } else if (core_text::SameNoCase(mode->second, L"M.TCPCtrl") || core_text::SameNoCase(mode->second, L"M.UDPCtrl")) {
        result = (core_text::SameNoCase(mode->second, L"M.TCPCtrl") ? L"TCP://" : L"UDP://") + Lookup(map, kIPAddr) +
                 L":" + Lookup(map, kNetPort);
    }
    if (erase)
        for (const wchar_t *key : {kCtrlMode, kSerialPort, kBauRate, kIPAddr, kNetPort})
            map.erase(key);
    out = result;
}

void MapToCtrlString(const std::wstring &model, CtrlStringMap &map, bool erase, std::wstring &out)
{
    MapToCtrlStringEx(0, model, map, erase, out);
}

int CheckCtrlString(const std::wstring &ctrlString, std::wstring &host, int &value,
                    std::list<std::shared_ptr<TVK_RESOURCE>> &found, const std::set<std::wstring> &skip,
                    std::uint64_t *unread)
{
    if (unread)
        *unread = 0;
    const CCtrlString ctrl(ctrlString);
    const std::wstring scheme = Scheme(ctrl);
    if (scheme.empty())
        return 0;
    host = Host(ctrl);
    int code = 3;
    const wchar_t *key = nullptr; // null: the port
    int fallback = 0;
    if (core_text::SameNoCase(scheme, L"HAlvo")) {
        if (IsSoip(Value(ctrl, L"COM").c_str()))
            return 0;
        key = L"COM";
        fallback = -1;
        code = 2;
    } else if (core_text::SameNoCase(scheme, L"Kandor")) {
        key = L"SysID";
        fallback = -1;
        code = 1;
    }
    auto quantity = [&](const CCtrlString &c) { return key ? c.Get(key, fallback) : int(c.GetPort(0)); };
    value = quantity(ctrl);
    std::uint64_t failed = 0;
    for (int type : {RT_MATRIX, RT_NDECOLLATOR, RT_CUBE, RT_PROCESSOR}) {
        std::list<std::shared_ptr<TVK_RESOURCE>> devices;
        if (const std::uint64_t read = EnumLocalResourceByType(type, devices); (read & 0xFFFFFFFFu) != 0) {
            if (failed == 0)
                failed = read; // not known whether a device of the type clashes
            continue;
        }
        for (const auto &r : devices) {
            const auto device = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(r);
            if (!device || skip.count(device->oid))
                continue;
            const CCtrlString other(device->ctrlstring);
            if (quantity(other) == value && Host(other) == host) {
                found.push_back(r);
                if (type == RT_CUBE)
                    break;
            }
        }
    }
    if (!found.empty())
        return code;
    if (failed == 0)
        return 0;
    if (unread)
        *unread = failed;
    return -1;
}
