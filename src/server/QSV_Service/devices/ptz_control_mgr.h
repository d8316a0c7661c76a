// The PTZ plug-in host: loads the PTZ plug-ins (the names listed in
// ptzList.xml, then every library of PTZControl/), keeps a table from camera
// model to plug-in and forwards pan, tilt and zoom requests of camera signals
// to the plug-in of their model.
//
// The table is written only by Start (the start routine, alone) and read
// afterwards from request threads without a lock. A plug-in record is shared
// by the models it serves; the last owner frees its library.
#pragma once

#include "least_manager.h"

#include <QSV_DeviceControl/PtzPlugin.h>
#include <plexa_os/Library.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

class CPTZControlMgr {
public:
    struct PTZSDKAPI {
        ~PTZSDKAPI();
        devctl::DllUnInitPTZFn DllUnInitPTZ = nullptr;
        devctl::DllPTZControlFn DllPTZControl = nullptr;
        devctl::DLLUpdateSubPaltformFn DLLUpdateSubPaltform = nullptr;
        devctl::DllPTZControlNoChannelFn DllPTZControl_NoChannel = nullptr;
        std::unique_ptr<plexa::os::SharedLibrary> library;
        std::once_flag uninitOnce;
        void Uninit();
    };
    using PluginPtr = std::shared_ptr<PTZSDKAPI>;

    struct Hooks {
        // The folder of ptzList.xml and PTZControl/; empty: ServiceDir().
        std::filesystem::path serviceDir;
        // Looks a resource up (default: the resource manager).
        std::function<TVK_RESOURCE_PTR(int type, const std::wstring &id)> lookup;
    };

    static CPTZControlMgr &GetInstance();
    explicit CPTZControlMgr(Hooks hooks);
    ~CPTZControlMgr();

    // Start step 18: always {0, 0}.
    TVKRESULT Start();
    // Uninitialises every plug-in once and releases the table.
    void Stop();

    bool FindPlugin(const TVK_RESOURCE_PTR &resource, PluginPtr &out) const;
    // The first target (or sub-entry) with a plug-in gets the command;
    // {0x1016, 0x10001} when none has one.
    TVKRESULT PTZControl(const devctl::PtzCommand &command, const std::list<devctl::PtzTarget> &targets);
    TVKRESULT PTZControlNoChannel(const devctl::PtzRequest &request);

    std::list<std::wstring> Models() const;

private:
    void Load(const std::filesystem::path &file);

    Hooks m_hooks;
    std::map<std::wstring, PluginPtr> m_models;
};

} // namespace qsv
