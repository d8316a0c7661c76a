// The recording fake driver in a wall test's runtime folder: copied in as
// "QSV_Fake", named in processor.xml, and opened by the test too, to reach
// the state the driver records.
#pragma once

#include "fake_driver.h"
#include "test_env.h"
#include "wall_env.h"
#include "wall_roads.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace walltest {

// Empty on success, else why the driver (the recording fake with every
// entry) could not be opened.
inline std::string InstallFakeDriver(resmgrtest::RuntimeDir &dir, plexa::os::SharedLibrary &lib,
                                     FakeDriverState *&state)
{
    dir.AddPlugin(std::filesystem::path(FAKE_DRIVER_DIR) / "fake_driver_full.so", "", "QSV_Fake");
    std::ofstream(dir.path() / "processor.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_Fake.dll</item>"
           "</processorConfig>\n";
    std::string error;
    if (!lib.Open(dir.path() / "QSV_Fake.so", &error))
        return error.empty() ? std::string("cannot open QSV_Fake.so") : error;
    state = reinterpret_cast<FakeDriverStateFn>(lib.Symbol("FakeDriver_State"))();
    return {};
}

// The driver installed, the processor manager started and processor "P1"
// (model "FAKE MODEL", system 1) added afresh. Empty on success.
inline std::string StartFakeProcessorP1(resmgrtest::RuntimeDir &dir, plexa::os::SharedLibrary &lib,
                                        FakeDriverState *&state)
{
    std::string error = InstallFakeDriver(dir, lib, state);
    if (!error.empty())
        return error;
    qsv::CProcessorMgr &processors = qsv::CProcessorMgr::GetInstance();
    processors.Startup();
    processors.DeleteProcessor(L"P1");
    processors.AddProcessor(L"P1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    return {};
}

// The usual start of a wall test on P1: the driver and P1 as above, `roads`
// as the finder, the registry's options at their defaults with the shortest
// show delay ("ShowWndDelay" 100), `records` stored and the wall `wallId`
// found. Empty on success.
inline std::string StartP1Wall(WallFixture &fixture, plexa::os::SharedLibrary &lib, FakeDriverState *&state,
                               qsv::IWallRoads &roads, const TVK_RESOURCE_LIST &records, const std::wstring &wallId,
                               std::shared_ptr<qsv::CWall> &wall)
{
    std::string error = StartFakeProcessorP1(fixture.dir, lib, state);
    if (!error.empty())
        return error;
    qsv::SetWallRoads(&roads);
    fixture.walls->InitSysOpts();
    fixture.walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
    fixture.Add(records);
    wall = fixture.walls->FindWall(wallId);
    return wall ? std::string() : std::string("the wall was not added");
}

// Matrices on a test's roads held by the processor manager under the fake
// driver, so a window's creation switches them there (a matrix nothing
// switches fails the window with 0x3008); removed again when it goes.
class FakeDriverMatrices {
public:
    explicit FakeDriverMatrices(std::vector<std::wstring> ids) : m_ids(std::move(ids))
    {
        qsv::CProcessorMgr &processors = qsv::CProcessorMgr::GetInstance();
        for (const auto &id : m_ids) {
            processors.DeleteProcessor(id);
            processors.AddProcessor(id, L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        }
    }
    ~FakeDriverMatrices()
    {
        for (const auto &id : m_ids)
            qsv::CProcessorMgr::GetInstance().DeleteProcessor(id);
    }
    FakeDriverMatrices(const FakeDriverMatrices &) = delete;
    FakeDriverMatrices &operator=(const FakeDriverMatrices &) = delete;

private:
    std::vector<std::wstring> m_ids;
};

} // namespace walltest
