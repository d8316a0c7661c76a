// Power-control plug-ins of "ProPowerCtr/" and the option "PPARAM.MAX".
#include "driver_env.h"

#include <QSV_Processors/ProParamMaxRepeatCount.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qsv;
using namespace proctest;

namespace {

// Asks the plug-in for the state of one fixed processor target and returns the first ProcState it
// reports. The tests read that number as the mark of the plug-in that answered; an empty list
// gives -1, which cannot be mistaken for 1 or 2.
int StateTag(const std::shared_ptr<PROC_CTRL_SDKAPI> &plugin)
{
    std::list<PROC_STATE> states;
    const PROC_POWER_TARGET target{L"RT_PROCESSOR.p", L"M://127.0.0.1:5000/SysId=1"};
    plugin->getPowerState(&target, &states);
    return states.empty() ? -1 : states.front().ProcState;
}

TEST(PowerControl, LaterPluginInNameOrderServesAModel)
{
    DriverRuntime rt;
    rt.WriteProcessorXml({});
    // The files are added out of name order, so the 2 expected for "M" follows from sorting by
    // name and not from the order of these calls.
    rt.AddPower("fake_power_b", "b_power");
    rt.AddPower("fake_power_a", "a_power");
    rt.AddPower("fake_power_badinit", "c_bad");
    CProcessorMgr mgr;
    // The load returns its pass value although c_bad fails its init: one bad plug-in does not fail
    // the whole load.
    EXPECT_EQ(mgr.LoadPowerControlPlugins(), 0x0001000100000000ull);
    auto m = mgr.FindPowerControl(L"M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(StateTag(m), 2) << "b_power comes after a_power; c_bad failed its init";
    // A later plug-in takes over single models, not the whole earlier plug-in, so a_power keeps
    // "A-ONLY" after losing "M".
    auto only = mgr.FindPowerControl(L"A-ONLY");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(StateTag(only), 1);
    std::list<PROC_STATE> states;
    const PROC_POWER_TARGET target{L"RT_PROCESSOR.p", L"A-ONLY://127.0.0.1:5001/SysId=1"};
    only->controlPower(&target, 5, &states);
    EXPECT_EQ(states.front().ProcState, 1005);
    EXPECT_EQ(mgr.FindPowerControl(L"Z"), nullptr);
}

TEST(PowerControl, PluginNamingNoModelIsUninitialisedOnceAndDropped)
{
    DriverRuntime rt;
    rt.WriteProcessorXml({});
    const auto file = rt.AddPower("fake_power_none", "none");
    // The count is read through a function of the plug-in library itself, so it can still be asked
    // after the manager has dropped the plug-in.
    auto count = reinterpret_cast<int (*)()>(rt.Symbol(file, "FakePower_UninitCount"));
    ASSERT_NE(count, nullptr);
    CProcessorMgr mgr;
    mgr.LoadPowerControlPlugins();
    EXPECT_EQ(count(), 1);
    mgr.UninitDrivers();
    EXPECT_EQ(count(), 1) << "a dropped plug-in is not uninitialised again";
}

TEST(PowerControl, ShutdownUninitialisesAPluginServingSeveralModelsOnce)
{
    DriverRuntime rt;
    rt.WriteProcessorXml({});
    const auto file = rt.AddPower("fake_power_a", "a_power");
    auto count = reinterpret_cast<int (*)()>(rt.Symbol(file, "FakePower_UninitCount"));
    CProcessorMgr mgr;
    mgr.LoadPowerControlPlugins();
    mgr.UninitDrivers();
    // a_power serves both "M" and "A-ONLY"; uninitialising once per model entry would give 2 here.
    EXPECT_EQ(count(), 1);
    mgr.FinalRelease();
    EXPECT_EQ(mgr.FindPowerControl(L"M"), nullptr);
}

TEST(PowerControl, MissingFolderLoadsNothing)
{
    DriverRuntime rt;
    rt.WriteProcessorXml({});
    CProcessorMgr mgr;
    // No plug-in was added, and the result is the same as for a full load, so a caller learns only
    // from the lookup that nothing is there.
    EXPECT_EQ(mgr.LoadPowerControlPlugins(), 0x0001000100000000ull);
    EXPECT_EQ(mgr.FindPowerControl(L"M"), nullptr);
}

TEST(PowerControl, MaxRepeatCountHoldsAtLeastOne)
{
    DriverRuntime rt;
    // The settings file the option is stored in (a set it does not take fails).
    std::ofstream(rt.path() / "SERVERCONFIG.xml") << "<result><config/></result>";
    CProParamMaxRepeatCount option;
    EXPECT_EQ(option.GetNumber(), 1);
    // Zero, a negative number and text that is no number all end as 1, yet SetValue reports a
    // pass: such input is corrected, not refused. The last case leaves 25 behind for the XML check
    // below.
    const std::pair<const wchar_t *, int> cases[] = {{L"0", 1}, {L"-3", 1}, {L"x", 1}, {L"25", 25}};
    for (const auto &[text, held] : cases) {
        EXPECT_EQ(option.SetValue(text), 0x0001000100000000ull) << text;
        EXPECT_EQ(option.GetNumber(), held) << shared::UTF16ToUTF8(text);
    }
    std::wostringstream xml;
    option.WriteXmlUI(xml);
    EXPECT_EQ(xml.str(), L"<item oid=\"PPARAM.MAX\" type=\"int\" value=\"25\" ui=\"edit\"><default>1</default>"
                         L"<min>1</min><max>10000</max></item>");
}

} // namespace
