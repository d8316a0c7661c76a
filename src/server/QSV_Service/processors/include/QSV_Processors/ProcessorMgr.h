// CProcessorMgr: the owner of the processor-driver libraries and the one
// place that knows which driver serves which processor.
//
// Tables: the drivers of "processor.xml" (built once, never freed before
// exit, so a found record stays valid), the models each driver serves and
// the site's sub-model configuration (both written only at start-up and
// read without a lock), the processor map (processor id -> driver, model;
// behind m_lock) and the power-control plug-ins by model (written at
// start-up, emptied at the final release).
//
// No lock is held while a driver is called: a lookup copies the record
// pointer under the shared lock and calls after releasing it. Disconnecting
// erases the entry under the exclusive lock and calls the driver after, so a
// driver that waits for a report whose handler looks a processor up cannot
// deadlock.
#pragma once

#include <QSV_Processors/Processor.h>

#include <QSV_DriverInterface/PowerControl.h>

#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace plexa::os {
class SharedLibrary;
}

namespace qsv {

// One accepted power-control plug-in; freeing the last reference frees the
// library and calls nothing.
struct PROC_CTRL_SDKAPI {
    DllUnInitProcCtrlFn uninit = nullptr;
    DllGetProcPowerStateFn getPowerState = nullptr;
    DllControlProcPowerFn controlPower = nullptr;
    std::unique_ptr<plexa::os::SharedLibrary> module;
    ~PROC_CTRL_SDKAPI();
};

class CProcessorMgr {
public:
    // The process-wide manager; built on first use from "processor.xml" in
    // the service folder.
    static CProcessorMgr &GetInstance();
    // A separate manager (tests): reads "processor.xml" of ServiceDir() now.
    CProcessorMgr();
    ~CProcessorMgr();
    CProcessorMgr(const CProcessorMgr &) = delete;
    CProcessorMgr &operator=(const CProcessorMgr &) = delete;

    // ---- drivers and models (start-up) ----
    const std::vector<std::unique_ptr<CProcessor>> &Drivers() const { return m_drivers; }
    // "ProcessorModel" of the server configuration.
    void LoadProcessorModelConfig();
    // Tests and the loader: the configuration as parsed model texts.
    void SetProcessorModelConfig(const std::list<std::wstring> &modelTexts);
    void MergeProcessorModels(ProcessorModelPairs &models) const;
    // Every driver's models, merged; status 1 when a driver is not loaded.
    TVKRESULT EnumProcessorModel(ProcessorModelPairs &models);
    // The whole start-up: the sub-model configuration, each driver's Init,
    // its models merged into the model map, then the power plug-ins.
    TVKRESULT Startup();
    // A further model name served by a driver (aliases of the wall registry).
    void RegisterModel(const std::wstring &model, CProcessor *driver);
    CProcessor *FindDriverOfModel(const std::wstring &model) const;
    // DllProcessorSDKUninit of every loaded driver and the power plug-ins'
    // uninit, once each (the wall registry's shutdown).
    void UninitDrivers();
    // Final release: unloads every driver and empties the power-control map.
    void FinalRelease();
    // Tests of the process-wide manager: every driver, model and processor
    // forgotten, so the next Startup reads "processor.xml" of the service
    // folder anew.
    void ResetForTest();

    // ---- processors ----
    // Registers the processor under its model's driver and connects it
    // (outside the lock). A model no driver serves registers nothing:
    // {0x1001, 0x10001}.
    TVKRESULT AddProcessor(const std::wstring &processorId, const std::wstring &model, const std::wstring &connection);
    // Erases the entry, then disconnects through the driver when loaded.
    TVKRESULT DeleteProcessor(const std::wstring &processorId);
    // The record of a processor, or null.
    CProcessor *FindProcessor(const std::wstring &processorId) const;
    // The batches of window operations go through CProcessorBatch
    // (ProcessorBatch.h), whose end the caller cannot drop.
    [[nodiscard]] TVKRESULT BeginBatch();
    [[nodiscard]] TVKRESULT EndBatch(int32_t first, int32_t second);
    // EndBatch, listing each loaded driver that answered the end with a
    // failure (a status above "partly done") and that answer: a driver that
    // queues its commands until the batch ends (a text-protocol or a
    // protocol-described processor) refuses them, or loses them with its
    // link, only there.
    [[nodiscard]] TVKRESULT EndBatch(int32_t first, int32_t second,
                                     std::vector<std::pair<const CProcessor *, TVKRESULT>> &refused);

    // ---- processor operations: {0x1001, 0x10001} unknown or not loaded ----
    TVKRESULT CreateProcessorWnd(const std::wstring &id, uint32_t ignored, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                 PROC_PARAM_MAP &params, OpStatTree &detail);
    TVKRESULT RestoreProcessorWnd(const std::wstring &id, uint32_t ignored, int32_t x, int32_t y, int32_t width,
                                  int32_t height, uint32_t flags, uint32_t wndId, int32_t wndType,
                                  PROC_PARAM_MAP &params, OpStatTree &detail);
    // Moves or resizes a window the processor shows (rectangle in its pixels).
    TVKRESULT MoveProcessorWnd(const std::wstring &id, uint32_t wndId, int32_t x, int32_t y, int32_t width,
                               int32_t height, uint32_t flags, int32_t wndType, PROC_PARAM_MAP &params,
                               OpStatTree &detail);
    // Shows another input in a window the processor shows (rectangle in its
    // pixels, the new input's keys in params); also {0x1001, 0x10001} for a
    // driver without the entry.
    TVKRESULT ReplaceProcessorWnd(const std::wstring &id, int32_t x, int32_t y, int32_t width, int32_t height,
                                  uint32_t flags, uint32_t wndId, int32_t wndType, PROC_PARAM_MAP &params,
                                  OpStatTree &detail);
    TVKRESULT SetMore(const std::wstring &id, PROC_PARAM_MAP &params);
    TVKRESULT CloseAllProcessorWnd(const std::wstring &id, OpStatTree &detail, PROC_PARAM_MAP &params);
    TVKRESULT CloseProcessorWnd(const std::wstring &id, uint32_t wndId, OpStatTree &detail, PROC_PARAM_MAP &params);
    bool SupportsReplaceIpVideoWnd(const std::wstring &id);
    // Whether the loaded processor's driver lists the window option.
    bool HasWindowOption(const std::wstring &id, const std::wstring &option);
    TVKRESULT SetWndProperty(const std::wstring &id, uint32_t wndId, uint32_t *flags, int32_t wndType,
                             PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties, OpStatTree &detail,
                             bool keepUserMessage);
    TVKRESULT GetWndProperty(const std::wstring &id, uint32_t wndId, int32_t wndType, PROC_PARAM_MAP &params,
                             const std::list<std::wstring> &names, PROC_OPTION_LIST &properties, OpStatTree &detail);
    TVKRESULT GetWndPropertyXml(const std::wstring &id, uint32_t wndId, int32_t wndType, PROC_PARAM_MAP &params,
                                std::wstring &xml, OpStatTree &detail);
    TVKRESULT SetSignalProperty(const std::wstring &id, PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties,
                                OpStatTree &detail);
    TVKRESULT GetSignalProperty(const std::wstring &id, PROC_PARAM_MAP &params, PROC_OPTION_LIST &properties,
                                OpStatTree &detail);
    TVKRESULT GetSignalPropertyXml(const std::wstring &id, PROC_PARAM_MAP &params, std::wstring &xml,
                                   OpStatTree &detail);
    TVKRESULT SwitchChannel(const std::wstring &id, uint32_t input, const std::set<uint32_t> &outputs,
                            OpStatTree &detail, PROC_OPTION_LIST &options);
    TVKRESULT ReleaseChannel(const std::wstring &id, uint32_t input, const std::set<uint32_t> &outputs,
                             OpStatTree &detail, PROC_OPTION_LIST &options);
    TVKRESULT GetOptionSupported(const std::wstring &id, const std::wstring &kind, std::list<std::wstring> &names);
    // The xml_ui description of the processor's option page.
    TVKRESULT GetDeviceOptionXml(const std::wstring &id, const std::wstring &address, PROC_OPTION_LIST &options,
                                 std::wstring &xml, OpStatTree &detail);
    // `text` is the device address the caller gives (may be empty).
    TVKRESULT GetDeviceOption(const std::wstring &id, const std::wstring &text, const std::list<std::wstring> &names,
                              PROC_OPTION_LIST &options, std::list<OpStatTree> &results);
    TVKRESULT SetDeviceOption(const std::wstring &id, const std::wstring &text, PROC_OPTION_LIST &options,
                              std::list<OpStatTree> &results);
    TVKRESULT SetWindowOption(const std::wstring &id, uint32_t wndId, const DEVICE_OPTION_VALUE &option,
                              OpStatTree &detail, PROC_PARAM_MAP &params);
    TVKRESULT GetDeviceAllOption(const std::wstring &id, const std::wstring &kind, const std::wstring &text,
                                 PROC_OPTION_LIST &options, OpStatTree &detail);
    TVKRESULT SetWndImagePlay(const std::wstring &id, uint32_t wndId, uint32_t oldStyle, int32_t wndType,
                              uint32_t collectChannel, bool play, int32_t signalOutput, uint32_t *flags,
                              OpStatTree &detail, const PROC_PARAM_MAP &wndParams, bool force);
    // Brings the window's image to the top (CProcessor::SetWndImageTop).
    TVKRESULT SetWndImageTop(const std::wstring &id, uint32_t wndId, uint32_t oldStyle, uint32_t *flags,
                             int32_t wndType, int32_t signalOutput, OpStatTree &detail);
    // processor id -> (model name -> inport number); always {0, 0x10001}.
    TVKRESULT ReleaseInports(const std::map<std::wstring, std::map<std::wstring, uint32_t>> &inports,
                             OpStatTree &detail);
    TVKRESULT BindInport(const std::wstring &id, PROC_PARAM_MAP &params, OpStatTree &detail);
    // The driver's answer is not used: 0 unless the processor is unknown.
    TVKRESULT GetProcessorExtraInfo(const std::wstring &id, const PROC_OPTION_LIST &request, PROC_PARAM_MAP &answer);
    TVKRESULT SetEchoPosInfo(const std::wstring &id, int32_t echoParam, const std::list<std::wstring> &processorIds,
                             std::wstring &echo, OpStatTree &detail);
    TVKRESULT GetDeviceChannelInfo(const std::wstring &id, DeviceAbility &ability);
    // Starts or ends a mode preview on the processor (keys "systemId",
    // "winOperType", "bApply"); {0x1001, 0x10001} for a driver without it.
    TVKRESULT ModePreview(const std::wstring &id, PROC_PARAM_MAP &params, OpStatTree &detail);
    // The device option "Status" of a processor; false (status unchanged)
    // when the driver answered none.
    bool GetDeviceStatus(const std::wstring &id, std::wstring &status);

    // ---- power-control plug-ins ("ProPowerCtr/") ----
    TVKRESULT LoadPowerControlPlugins();
    std::shared_ptr<PROC_CTRL_SDKAPI> FindPowerControl(const std::wstring &model) const;

private:
    void LoadProcessorDrivers();
    // The record of an id whose driver is loaded, or null.
    CProcessor *FindLoaded(const std::wstring &id) const;
    TVKRESULT OpenWindow(bool restore, const std::wstring &id, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t flags, uint32_t wndId, int32_t wndType, PROC_PARAM_MAP &params, OpStatTree &detail);

    std::map<std::wstring, std::set<std::wstring>> m_subModels;
    std::set<std::wstring> m_hiddenNames;
    std::vector<std::unique_ptr<CProcessor>> m_drivers;
    std::map<std::wstring, CProcessor *> m_modelMap;
    mutable std::shared_mutex m_lock;
    std::map<std::wstring, std::pair<CProcessor *, std::wstring>> m_processors;
    std::map<std::wstring, std::shared_ptr<PROC_CTRL_SDKAPI>> m_powerControl;
};

// The driver file names of "processor.xml" in `dir` (empty when missing or
// not XML). Names that are absolute or leave the folder are dropped and logged.
std::list<std::wstring> ReadProcessorConfig(const std::wstring &dir);

// Sets "IgnoreResponse" in a parameter map the way the wall registry's option
// says; installed by the wall registry, "true" until then.
using IgnoreResponseFn = void (*)(PROC_PARAM_MAP &params);
void SetIgnoreResponseHook(IgnoreResponseFn fn);

} // namespace qsv
