// Device controllers for the wall tests: the test plug-in "devctl_model"
// copied into a folder of its own, serving matrix devices of the model
// "TestMatrix" (RT_MDEVICE). Its controllers log every call (read through
// `probe`), ask 100 ms per input a switch sets up, and refuse input 99.
// A wall switches its roads' devices through it once it is handed to
// CWall::SetDeviceControllers.
#pragma once

#include "device_controller_mgr.h"
#include "device_env.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace walltest {

class TestControllers {
public:
    TestControllers() : m_plugin(m_folder.AddPlugin("devctl_model")), mgr(Hooks(m_folder)), probe(m_plugin) {}
    ~TestControllers()
    {
        if (m_started)
            mgr.Stop();
    }
    // Starts the manager with a controller for each device id; kOk or the
    // manager's failure.
    TVKRESULT Start(const std::vector<std::wstring> &devices)
    {
        const auto r = mgr.Start();
        if (r != devctl::kOk)
            return r;
        m_started = true;
        TVK_RESOURCE_LIST records;
        for (const auto &id : devices) {
            auto device = std::make_shared<MATRIX_RESOURCE>();
            device->oid = id;
            device->type = RT_MDEVICE;
            device->name = id;
            device->model = L"TestMatrix";
            records.push_back(device);
        }
        mgr.OnDevicesChanged(records);
        probe.Reset();
        return r;
    }

private:
    static qsv::CDeviceControllerMgr::Hooks Hooks(const devtest::TempFolder &folder)
    {
        qsv::CDeviceControllerMgr::Hooks hooks;
        hooks.pluginDir = folder.path() / "DevCtrlPlugins";
        hooks.lookup = [](int, const std::wstring &) -> TVK_RESOURCE_PTR { return nullptr; };
        hooks.alivePauseMs = 10;
        hooks.aliveWaitMs = 10;
        return hooks;
    }

    devtest::TempFolder m_folder;
    std::filesystem::path m_plugin;
    bool m_started = false;

public:
    qsv::CDeviceControllerMgr mgr;
    devtest::PluginProbe probe;
};

} // namespace walltest
