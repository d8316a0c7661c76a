// The processor configuration record.
#include <QCL_PlexaExplorerHelper/ProConfig.h>

#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include "Text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdlib>
#include <cwctype>

// Turns a processor's stored record into a flat configuration and builds the key and the texts
// that name it. Normalize fills the fields; the Make methods and GetPixInfo just read them, so
// they are of use after the fields are set. The host comes out of the control string and has to be
// read before the device loop, which copies it into each device and compares it with the device's
// ip. A null record changes nothing.
void PRO_CONFIG::Normalize(const BASE_PROCESSOR_RESOURCE *processor)
{
    if (!processor)
        return;
    beginX = std::int32_t(processor->beginindex.x);
    beginY = std::int32_t(processor->beginindex.y);
    endX = std::int32_t(processor->endindex.x);
    endY = std::int32_t(processor->endindex.y);
    if (&extra != &processor->extra)
        extra = processor->extra;
    dispModel = processor->dispModel;
    model = processor->model;
    const CCtrlString ctrl(processor->ctrlstring);
    ctrl.GetHostName(host);
    port = ctrl.GetPort(port);
    // Without this key echoIp keeps the value it had; echoPort below does the same.
    if (auto it = processor->extra.find(KEY_ECHO_IP); it != processor->extra.end())
        echoIp = it->second;
    if (auto it = processor->extra.find(KEY_ECHO_PORT); it != processor->extra.end())
        echoPort = std::int32_t(std::wcstol(it->second.c_str(), nullptr, 10));
    sysId.clear();
    ctrl.Get(L"sysid", sysId);
    rows = std::int32_t(processor->row);
    columns = std::int32_t(processor->column);
    unitWidth = std::int32_t(processor->unitwidth);
    unitHeight = std::int32_t(processor->unitheight);
    commVersion = processor->commversion;
    for (const DISPLAY_OUTPUT &d : processor->display) {
        PRO_DEVICE device;
        device.host = host;
        device.ip = d.ip;
        device.y = std::int32_t(d.cube.y);
        device.x = std::int32_t(d.cube.x);
        // A device whose ip equals the host, ignoring case, gets channel -1 in place of an encoded
        // slot and channel.
        device.channel = core_text::SameNoCase(d.ip, host) ? -1 : EncodeDSPChannel(int(d.slot), int(d.channel));
        devices.push_back(std::move(device));
    }
}

void PRO_CONFIG::MakeProKey(std::wstring &out) const
{
    out.clear();
    // Only the model is lowered and has its special characters turned into dots; host and sysId go
    // in unchanged. Model "AB/C 1" with host "h1" starts the key as "ab.c.1-h1".
    for (wchar_t c : model) {
        const bool replaced = std::wstring_view(L"/\\*:?<>| ").find(c) != std::wstring_view::npos;
        out += replaced ? L'.' : wchar_t(std::towlower(wint_t(c)));
    }
    out += L"-" + host;
    if (IsSupportMultiSys(model.c_str()))
        out += L"-" + sysId;
}

void PRO_CONFIG::MakeInfo(std::wstring &out) const
{
    out = std::to_wstring(rows) + L"x" + std::to_wstring(columns) + L", " + host + L":sysid=" + sysId;
}

void PRO_CONFIG::GetPixInfo(std::wstring &out) const
{
    out = std::to_wstring(unitWidth) + L" x " + std::to_wstring(unitHeight);
}

void PRO_CONFIG::MakeCtrlStr(std::wstring &out) const
{
    out = model + L"://" + host + L":" + std::to_wstring(port) + L"/sysid=" + sysId;
}
