// The processor operations of CProcessorMgr: each finds the processor's
// driver (unknown or not loaded: {0x1001, 0x10001}, nothing called) and calls
// one entry of its table outside the manager's lock.
#include <QSV_Processors/ProcessorMgr.h>

#include "processor_shared_p.h"
#include "result_codes.h"

#include <QSV_CommonHelper/Constants.h>

namespace qsv {

namespace {

TVKRESULT NotLoaded() { return MakeMasterResult(kNotLoaded); }

PROC_RECT RectOf(int32_t x, int32_t y, int32_t width, int32_t height) { return PROC_RECT{x, y, x + width, y + height}; }

// Some drivers write their whole answer record over the caller's (the driver
// framework's drivers do): the record still names the processor asked, as
// the window's judgement and the batch's end find it by that name. Copies
// only when the driver left the name empty.
TVKRESULT Named(const std::wstring &id, OpStatTree &detail, TVKRESULT result)
{
    if (detail.oid.empty())
        detail.oid = id;
    return result;
}

} // namespace

// The caller gives flags, id, type; the driver takes flags, type, id.
TVKRESULT CProcessorMgr::OpenWindow(bool restore, const std::wstring &id, int32_t x, int32_t y, int32_t width,
                                    int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                    PROC_PARAM_MAP &params, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    const PROC_RECT rect = RectOf(x, y, width, height);
    const auto open = restore ? p->Api().RestoreProcessorWnd : p->Api().CreateProcessorWnd;
    return Named(id, detail, open(&id, L"", &rect, flags, wndType, wndId, &params, &detail));
}

TVKRESULT CProcessorMgr::CreateProcessorWnd(const std::wstring &id, uint32_t, int32_t x, int32_t y, int32_t width,
                                            int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                            PROC_PARAM_MAP &params, OpStatTree &detail)
{
    return OpenWindow(false, id, x, y, width, height, flags, wndId, wndType, params, detail);
}

TVKRESULT CProcessorMgr::RestoreProcessorWnd(const std::wstring &id, uint32_t, int32_t x, int32_t y, int32_t width,
                                             int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                             PROC_PARAM_MAP &params, OpStatTree &detail)
{
    return OpenWindow(true, id, x, y, width, height, flags, wndId, wndType, params, detail);
}

TVKRESULT CProcessorMgr::MoveProcessorWnd(const std::wstring &id, uint32_t wndId, int32_t x, int32_t y, int32_t width,
                                          int32_t height, uint32_t flags, int32_t wndType, PROC_PARAM_MAP &params,
                                          OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    const PROC_RECT rect = RectOf(x, y, width, height);
    return Named(id, detail, p->Api().MoveProcessorWnd(&id, wndId, &rect, flags, wndType, &params, &detail));
}

TVKRESULT CProcessorMgr::ReplaceProcessorWnd(const std::wstring &id, int32_t x, int32_t y, int32_t width,
                                             int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                             PROC_PARAM_MAP &params, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p || !p->Api().ReplaceProcessorWnd)
        return NotLoaded();
    const PROC_RECT rect = RectOf(x, y, width, height);
    return Named(id, detail, p->Api().ReplaceProcessorWnd(&id, L"", &rect, flags, wndType, wndId, &params, &detail));
}

TVKRESULT CProcessorMgr::SetMore(const std::wstring &id, PROC_PARAM_MAP &params)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->Api().DllSetMore(&id, &params) : NotLoaded();
}

TVKRESULT CProcessorMgr::CloseAllProcessorWnd(const std::wstring &id, OpStatTree &detail, PROC_PARAM_MAP &params)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    detail.status = MakeMasterResult(kStatusOk);
    detail.status = p->Api().CloseAllProcessorWnd(&id, &params);
    return detail.status;
}

TVKRESULT CProcessorMgr::CloseProcessorWnd(const std::wstring &id, uint32_t wndId, OpStatTree &detail,
                                           PROC_PARAM_MAP &params)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().CloseProcessorWnd(&id, wndId, &detail, &params)) : NotLoaded();
}

bool CProcessorMgr::SupportsReplaceIpVideoWnd(const std::wstring &id)
{
    CProcessor *p = FindLoaded(id);
    return p && p->Api().ReplaceProcessorWnd && p->IsWindowOptionSupported(id, L"ReplaceIpVideoWnd");
}

bool CProcessorMgr::HasWindowOption(const std::wstring &id, const std::wstring &option)
{
    CProcessor *p = FindLoaded(id);
    return p && p->IsWindowOptionSupported(id, option);
}

TVKRESULT CProcessorMgr::SetWndProperty(const std::wstring &id, uint32_t wndId, uint32_t *flags, int32_t wndType,
                                        PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties, OpStatTree &detail,
                                        bool keepUserMessage)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->SetWndProperty(id, wndId, flags, wndType, params, properties, detail, keepUserMessage))
             : NotLoaded();
}

TVKRESULT CProcessorMgr::GetWndProperty(const std::wstring &id, uint32_t wndId, int32_t wndType, PROC_PARAM_MAP &params,
                                        const std::list<std::wstring> &names, PROC_OPTION_LIST &properties,
                                        OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    for (const std::wstring &n : names)
        properties.push_back(Item(n, L""));
    return Named(id, detail, p->Api().DllGetWndProperty(&id, wndId, wndType, &params, &properties, &detail));
}

TVKRESULT CProcessorMgr::GetWndPropertyXml(const std::wstring &id, uint32_t wndId, int32_t wndType,
                                           PROC_PARAM_MAP &params, std::wstring &xml, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().DllGetWndPropertyXml(&id, wndId, wndType, &params, &xml, &detail))
             : NotLoaded();
}

TVKRESULT CProcessorMgr::SetSignalProperty(const std::wstring &id, PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties,
                                           OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().DllSetSignalProperty(&id, &params, &properties, &detail)) : NotLoaded();
}

TVKRESULT CProcessorMgr::GetSignalProperty(const std::wstring &id, PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties,
                                           OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().DllGetSignalProperty(&id, &params, &properties, &detail)) : NotLoaded();
}

TVKRESULT CProcessorMgr::GetSignalPropertyXml(const std::wstring &id, PROC_PARAM_MAP &params, std::wstring &xml,
                                              OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().DllGetSignalPropertyXml(&id, &params, &xml, &detail)) : NotLoaded();
}

TVKRESULT CProcessorMgr::SwitchChannel(const std::wstring &id, uint32_t input, const std::set<uint32_t> &outputs,
                                       OpStatTree &detail, PROC_OPTION_LIST &options)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->Api().DllSwitchChannel(&id, input, &outputs, &detail, &options) : NotLoaded();
}

TVKRESULT CProcessorMgr::ReleaseChannel(const std::wstring &id, uint32_t input, const std::set<uint32_t> &outputs,
                                        OpStatTree &detail, PROC_OPTION_LIST &options)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->Api().DllReleaseChannel(&id, input, &outputs, &detail, &options) : NotLoaded();
}

TVKRESULT CProcessorMgr::GetOptionSupported(const std::wstring &id, const std::wstring &kind,
                                            std::list<std::wstring> &names)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->Api().GetOptionSupported(&id, &kind, &names) : NotLoaded();
}

TVKRESULT CProcessorMgr::GetDeviceOptionXml(const std::wstring &id, const std::wstring &address,
                                            PROC_OPTION_LIST &options, std::wstring &xml, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p && p->Api().GetDeviceOptionXml ? p->Api().GetDeviceOptionXml(&id, address.c_str(), &options, &xml, &detail)
                                            : NotLoaded();
}

TVKRESULT CProcessorMgr::GetDeviceOption(const std::wstring &id, const std::wstring &text,
                                         const std::list<std::wstring> &names, PROC_OPTION_LIST &options,
                                         std::list<OpStatTree> &results)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    OpStatTree &detail = results.emplace_back();
    for (const std::wstring &n : names)
        options.push_back(Item(n, L""));
    return p->Api().GetDeviceOption(&id, text.c_str(), &options, &detail);
}

TVKRESULT CProcessorMgr::SetDeviceOption(const std::wstring &id, const std::wstring &text, PROC_OPTION_LIST &options,
                                         std::list<OpStatTree> &results)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->SetDeviceOption(id, text, options, results) : NotLoaded();
}

TVKRESULT CProcessorMgr::SetWindowOption(const std::wstring &id, uint32_t wndId, const DEVICE_OPTION_VALUE &option,
                                         OpStatTree &detail, PROC_PARAM_MAP &params)
{
    CProcessor *p = FindLoaded(id);
    return p ? Named(id, detail, p->Api().SetWindowOption(&id, wndId, &option, &detail, &params)) : NotLoaded();
}

TVKRESULT CProcessorMgr::GetDeviceAllOption(const std::wstring &id, const std::wstring &kind, const std::wstring &text,
                                            PROC_OPTION_LIST &options, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->Api().GetDeviceAllOption(&id, &kind, text.c_str(), &options, &detail) : NotLoaded();
}

TVKRESULT CProcessorMgr::SetWndImagePlay(const std::wstring &id, uint32_t wndId, uint32_t oldStyle, int32_t wndType,
                                         uint32_t collectChannel, bool play, int32_t signalOutput, uint32_t *flags,
                                         OpStatTree &detail, const PROC_PARAM_MAP &wndParams, bool force)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->SetWndImagePlay(id, wndId, oldStyle, wndType, collectChannel, play, signalOutput, flags, detail,
                                  wndParams, force)
             : NotLoaded();
}

TVKRESULT CProcessorMgr::SetWndImageTop(const std::wstring &id, uint32_t wndId, uint32_t oldStyle, uint32_t *flags,
                                        int32_t wndType, int32_t signalOutput, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->SetWndImageTop(id, wndId, oldStyle, flags, wndType, signalOutput, detail) : NotLoaded();
}

TVKRESULT CProcessorMgr::ReleaseInports(const std::map<std::wstring, std::map<std::wstring, uint32_t>> &inports,
                                        OpStatTree &detail)
{
    for (const auto &[id, ports] : inports) {
        CProcessor *p = FindLoaded(id);
        if (!p || !p->Api().ReleaseInport)
            continue;
        for (const auto &[model, inport] : ports) {
            PROC_OPTION_LIST options{Item(L"model", model)};
            p->Api().ReleaseInport(&id, inport, 3, &detail, &options);
        }
    }
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CProcessorMgr::BindInport(const std::wstring &id, PROC_PARAM_MAP &params, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    if (p->Api().BindInport && params.count(KEY_SIGNAL))
        p->Api().BindInport(&id, &params, &detail);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CProcessorMgr::GetProcessorExtraInfo(const std::wstring &id, const PROC_OPTION_LIST &request,
                                               PROC_PARAM_MAP &answer)
{
    CProcessor *p = FindProcessor(id);
    if (!p)
        return NotLoaded();
    if (p->IsLoaded() && p->Api().GetProcessorExtraInfo)
        p->Api().GetProcessorExtraInfo(&id, &request, &answer);
    return 0;
}

TVKRESULT CProcessorMgr::SetEchoPosInfo(const std::wstring &id, int32_t echoParam,
                                        const std::list<std::wstring> &processorIds, std::wstring &echo,
                                        OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p)
        return NotLoaded();
    if (p->Api().SetEchoPosInfo)
        p->Api().SetEchoPosInfo(&id, echoParam, &processorIds, &echo, &detail);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CProcessorMgr::GetDeviceChannelInfo(const std::wstring &id, DeviceAbility &ability)
{
    CProcessor *p = FindLoaded(id);
    return p ? p->GetDeviceChannelInfo(id, ability) : NotLoaded();
}

bool CProcessorMgr::GetDeviceStatus(const std::wstring &id, std::wstring &status)
{
    PROC_OPTION_LIST options;
    std::list<OpStatTree> results;
    if (ResultStatus(GetDeviceOption(id, L"", {L"Status"}, options, results)) == kNotLoaded)
        return false;
    for (const DEVICE_OPTION_VALUE &v : options)
        if (v.oid == L"Status") {
            status = v.value;
            return true;
        }
    return false;
}

TVKRESULT CProcessorMgr::ModePreview(const std::wstring &id, PROC_PARAM_MAP &params, OpStatTree &detail)
{
    CProcessor *p = FindLoaded(id);
    if (!p || !p->Api().ModePreview)
        return detail.status = NotLoaded();
    detail.status = p->Api().ModePreview(&id, &params, &detail);
    return detail.status;
}

} // namespace qsv
