// CProcessor: one processor-driver library, as named by an `item` of
// "processor.xml". Init loads it through plexa_os (owner and write-bit checks,
// the 35 required exports bound in order), looks up the seven optional ones
// and calls DllProcessorSDKInit with the master's two callbacks; Unload frees
// it. The handle and the table are written only at start-up and shutdown, on
// one thread; every other reader reads them without a lock.
#pragma once

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace plexa::os {
class SharedLibrary;
}

namespace qsv {

using TVKRESULT = std::uint64_t;
// (model, sub-model); an empty sub-model means the model itself.
using ProcessorModelPairs = std::list<std::pair<std::wstring, std::wstring>>;

// Splits the model strings of a driver into (model, sub-model) pairs: '@'
// starts a sub-model, '#' or '$' ends one and hides the model's own entry.
void ParseProcessorModelStrings(const std::list<std::wstring> &strings, ProcessorModelPairs &out);

class CProcessor {
public:
    explicit CProcessor(std::wstring path);
    ~CProcessor();
    CProcessor(const CProcessor &) = delete;
    CProcessor &operator=(const CProcessor &) = delete;

    // {0, 0x10001} loaded (also when the driver's own init failed, which is
    // logged), {0xFFFFFFFF, 0x10001} refused. A second call does nothing.
    TVKRESULT Init();
    // {0x1001, 0x10001} when not loaded.
    TVKRESULT EnumProcessorModel(ProcessorModelPairs &out);
    // Frees the library; calls no driver function.
    TVKRESULT Unload();

    bool IsLoaded() const { return m_library != nullptr; }
    const PROCESSOR_SDKAPI &Api() const { return m_api; }
    const std::wstring &Path() const { return m_path; }

    // ---- operations on a found record (processor id first) ----
    bool IsWindowOptionSupported(const std::wstring &processorId, const std::wstring &name);
    TVKRESULT SetWndProperty(const std::wstring &processorId, uint32_t wndId, uint32_t *flags, int32_t wndType,
                             PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties, OpStatTree &detail,
                             bool keepUserMessage);
    TVKRESULT SetWndImageTop(const std::wstring &processorId, uint32_t wndId, uint32_t oldStyle, uint32_t *flags,
                             int32_t wndType, int32_t signalOutput, OpStatTree &detail);
    TVKRESULT SetWndImagePlay(const std::wstring &processorId, uint32_t wndId, uint32_t oldStyle, int32_t wndType,
                              uint32_t collectChannel, bool play, int32_t signalOutput, uint32_t *flags,
                              OpStatTree &detail, const PROC_PARAM_MAP &wndParams, bool force);
    uint32_t GetChannelCount(const std::wstring &processorId, uint32_t collectChannel);
    TVKRESULT GetDeviceChannelInfo(const std::wstring &processorId, DeviceAbility &ability);
    TVKRESULT SetDeviceOption(const std::wstring &processorId, const std::wstring &optionName,
                              PROC_OPTION_LIST &options, std::list<OpStatTree> &results);

private:
    std::wstring m_path;
    PROCESSOR_SDKAPI m_api{};
    std::unique_ptr<plexa::os::SharedLibrary> m_library;
};

// The two callbacks every driver gets (in this order).
uint32_t AllocDriverWndIDCallback();
void OnProcessorSdkMsgCallback(const std::wstring *processorId, CProSdkMsg *msg);

} // namespace qsv
