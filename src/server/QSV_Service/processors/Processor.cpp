// CProcessor: loading, binding and model enumeration of one driver library,
// and the operations that build property lists before calling it.
#include <QSV_Processors/Processor.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_Processors/ProcessorMgr.h>

#include "debug_log.h"
#include "processor_shared_p.h"
#include "result_codes.h"
#include "text_p.h"
#include "wnd_id.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Library.h>

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <sstream>
#include <vector>

namespace qsv {

namespace {

constexpr uint32_t kInitFailed = 0xFFFFFFFFu;

std::atomic<IgnoreResponseFn> g_ignoreResponse{nullptr};

void SetOldStyleAndIgnoreResponse(PROC_PARAM_MAP &params, uint32_t oldStyle)
{
    if (oldStyle != 0x80000000u)
        params[L"oldstyle"] = shared::DecimalText16(oldStyle);
    if (IgnoreResponseFn fn = g_ignoreResponse.load())
        fn(params);
    else
        params[L"IgnoreResponse"] = L"true";
}

} // namespace

void SetIgnoreResponseHook(IgnoreResponseFn fn) { g_ignoreResponse = fn; }

// ---- model strings ---------------------------------------------------------------

void ParseProcessorModelStrings(const std::list<std::wstring> &strings, ProcessorModelPairs &out)
{
    for (const std::wstring &s : strings) {
        if (s.empty())
            continue;
        const size_t at = s.find(L'@');
        if (at == std::wstring::npos) {
            out.emplace_back(s, std::wstring());
            continue;
        }
        const std::wstring base = s.substr(0, at);
        for (size_t p = at; p != std::wstring::npos; p = s.find(L'@', p + 1)) {
            const size_t hash = s.find(L'#', p);
            const size_t dollar = s.find(L'$', p);
            if (hash == std::wstring::npos && dollar == std::wstring::npos) {
                if (p == at)
                    out.emplace_back(base, std::wstring());
                const size_t next = s.find(L'@', p + 1);
                out.emplace_back(base, s.substr(p + 1, next == std::wstring::npos ? std::wstring::npos : next - p - 1));
            } else {
                // The end is the '#' when there is one, else the '$', across any further '@'.
                const size_t end = hash != std::wstring::npos ? hash : dollar;
                out.emplace_back(base, s.substr(p + 1, end - p - 1));
            }
        }
    }
}

// ---- loading -----------------------------------------------------------------------

CProcessor::CProcessor(std::wstring path) : m_path(std::move(path)) {}

CProcessor::~CProcessor() = default;

TVKRESULT CProcessor::Init()
{
    if (IsLoaded())
        return MakeMasterResult(kStatusOk);

    WStreamHolder holder{std::make_unique<std::wostringstream>()};
    std::wostringstream &log = *holder.stream;
    log << L'\n';
    TVKRESULT result = MakeMasterResult(kInitFailed);
    try {
        const std::vector<std::string> required(std::begin(kRequiredDriverExports), std::end(kRequiredDriverExports));
        plexa::os::LoadResult loaded = plexa::os::LoadCheckedLibrary(shared::UTF16ToUTF8(m_path), required);
        if (!loaded.library) {
            if (loaded.refusal == plexa::os::LoadRefusal::MissingSymbol)
                log << L"the function " << shared::UTF8ToUTF16(loaded.detail) << L" not exist.";
            else
                log << m_path << L" load failed.";
            log << L"(CProcessor::Init).";
        } else {
            PROCESSOR_SDKAPI api{};
            const plexa::os::SharedLibrary &lib = *loaded.library;
#define QSV_BIND(name) api.name = lib.Function<name##Fn>(#name)
            QSV_BIND(DllProcessorSDKInit);
            QSV_BIND(DllProcessorSDKUninit);
            QSV_BIND(BeginBatch);
            QSV_BIND(EndBatch);
            QSV_BIND(EnumProcessorModel);
            QSV_BIND(EnumProOnlineSystem);
            QSV_BIND(DllConnectDevice);
            QSV_BIND(DllDisconnectDevice);
            QSV_BIND(GetDeviceChannelInfo);
            QSV_BIND(DllSetMore);
            QSV_BIND(GetOptionSupported);
            QSV_BIND(GetDeviceOption);
            QSV_BIND(SetDeviceOption);
            QSV_BIND(GetDeviceOptionXml);
            QSV_BIND(CreateProcessorWnd);
            QSV_BIND(RestoreProcessorWnd);
            QSV_BIND(MoveProcessorWnd);
            QSV_BIND(CloseProcessorWnd);
            QSV_BIND(CloseAllProcessorWnd);
            QSV_BIND(DllSwitchChannel);
            QSV_BIND(DllReleaseChannel);
            QSV_BIND(DllSetWndProperty);
            QSV_BIND(DllGetWndProperty);
            QSV_BIND(DllGetWndPropertyXml);
            QSV_BIND(DllSetSignalProperty);
            QSV_BIND(DllGetSignalProperty);
            QSV_BIND(DllGetSignalPropertyXml);
            QSV_BIND(SetWindowOption);
            QSV_BIND(GetDeviceAllOption);
            QSV_BIND(ReleaseInport);
            QSV_BIND(BindInport);
            QSV_BIND(BindAudioInport);
            QSV_BIND(ReplaceProcessorWnd);
            QSV_BIND(GetProcessorExtraInfo);
            QSV_BIND(ModePreview);
            QSV_BIND(SetEchoPosInfo);
            QSV_BIND(DllIsProcOnline);
            QSV_BIND(QuerySeatList);
            QSV_BIND(GetSeatBoxInfoList);
            QSV_BIND(AddSeat);
            QSV_BIND(SetSeat);
            QSV_BIND(DeleteSeat);
#undef QSV_BIND
            m_api = api;
            m_library = std::move(loaded.library);
            log << L"processor sdk initialize";
            PROC_RESULT status = 0;
            {
                CElapsedTime timer(log, L' ');
                status = m_api.DllProcessorSDKInit(&AllocDriverWndIDCallback, &OnProcessorSdkMsgCallback);
            }
            log << L"status=0x" << std::hex << status << std::dec << L'\n';
            result = MakeMasterResult(kStatusOk);
        }
    } catch (...) {
        log << L"unknown exception(CProcessor::Init).";
        result = MakeMasterResult(kInitFailed);
    }
    if (ResultFailed(result)) {
        m_library.reset();
        m_api = PROCESSOR_SDKAPI{};
    }
    if (auto debug = CurrentDebugLog())
        debug->LogStreamW(holder);
    return result;
}

TVKRESULT CProcessor::EnumProcessorModel(ProcessorModelPairs &out)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    std::list<std::wstring> strings;
    m_api.EnumProcessorModel(&strings);
    ParseProcessorModelStrings(strings, out);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CProcessor::Unload()
{
    m_library.reset();
    return MakeMasterResult(kStatusOk);
}

// ---- operations -----------------------------------------------------------------------

bool CProcessor::IsWindowOptionSupported(const std::wstring &processorId, const std::wstring &name)
{
    if (!IsLoaded())
        return false;
    std::list<std::wstring> names;
    const std::wstring kind = L"Window";
    m_api.GetOptionSupported(&processorId, &kind, &names);
    return std::any_of(names.begin(), names.end(), [&](const std::wstring &n) { return EqualsNoCase(n, name); });
}

TVKRESULT CProcessor::SetWndProperty(const std::wstring &processorId, uint32_t wndId, uint32_t *flags, int32_t wndType,
                                     PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties, OpStatTree &detail,
                                     bool keepUserMessage)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    if (!keepUserMessage)
        properties.push_back(Item(L"SVR.NoUserDefinedMsg", L""));
    return m_api.DllSetWndProperty(&processorId, wndId, flags, wndType, &params, &properties, &detail);
}

TVKRESULT CProcessor::SetWndImageTop(const std::wstring &processorId, uint32_t wndId, uint32_t oldStyle,
                                     uint32_t *flags, int32_t wndType, int32_t signalOutput, OpStatTree &detail)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    PROC_OPTION_LIST properties{Item(L"WinImageSetTop", L""), Item(KEY_TYPE, SignalOutput2Str(signalOutput))};
    PROC_PARAM_MAP params;
    SetOldStyleAndIgnoreResponse(params, oldStyle);
    SetWndProperty(processorId, wndId, flags, wndType, params, properties, detail, false);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CProcessor::SetWndImagePlay(const std::wstring &processorId, uint32_t wndId, uint32_t oldStyle,
                                      int32_t wndType, uint32_t collectChannel, bool play, int32_t signalOutput,
                                      uint32_t *flags, OpStatTree &detail, const PROC_PARAM_MAP &wndParams, bool force)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    PROC_PARAM_MAP params;
    SetOldStyleAndIgnoreResponse(params, oldStyle);
    if (auto it = wndParams.find(L"systemId"); it != wndParams.end())
        params[L"systemId"] = it->second;
    PROC_OPTION_LIST properties{Item(KEY_COLLECT_CHANNEL, shared::DecimalText16(collectChannel)),
                                Item(KEY_TYPE, SignalOutput2Str(signalOutput))};
    if (IsWindowOptionSupported(processorId, L"WinImageStop")) {
        if (flags) {
            if (play)
                *flags |= 0x20u;
            else
                *flags &= ~0x20u;
        }
        SetWndProperty(processorId, wndId, flags, wndType, params, properties, detail, false);
    } else if (force) {
        SetWndProperty(processorId, wndId, flags, wndType, params, properties, detail, false);
    } else {
        detail.status = MakeMasterResult(kStatusOk);
    }
    return MakeMasterResult(kStatusOk);
}

uint32_t CProcessor::GetChannelCount(const std::wstring &processorId, uint32_t collectChannel)
{
    if (!IsLoaded() || !m_api.DllGetSignalProperty)
        return 0;
    PROC_PARAM_MAP params{{KEY_COLLECT_CHANNEL, shared::DecimalText16(collectChannel)}};
    PROC_OPTION_LIST properties{Item(L"ChannelCounts", L"")};
    OpStatTree scratch;
    m_api.DllGetSignalProperty(&processorId, &params, &properties, &scratch);
    for (const DEVICE_OPTION_VALUE &v : properties) {
        if (EqualsNoCase(v.oid, L"ChannelCounts")) {
            const int n = LeadingInt(v.value);
            return n > 0 ? static_cast<uint32_t>(n) : 0;
        }
    }
    return 0;
}

TVKRESULT CProcessor::GetDeviceChannelInfo(const std::wstring &processorId, DeviceAbility &ability)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    return m_api.GetDeviceChannelInfo(&processorId, &ability);
}

TVKRESULT CProcessor::SetDeviceOption(const std::wstring &processorId, const std::wstring &optionName,
                                      PROC_OPTION_LIST &options, std::list<OpStatTree> &results)
{
    if (!IsLoaded())
        return MakeMasterResult(kNotLoaded);
    OpStatTree &detail = results.emplace_back();
    return m_api.SetDeviceOption(&processorId, optionName.c_str(), &options, &detail);
}

// ---- the window-id callback ----------------------------------------------------------------

uint32_t AllocDriverWndIDCallback() { return AllocDeviceWndID(); }

} // namespace qsv
