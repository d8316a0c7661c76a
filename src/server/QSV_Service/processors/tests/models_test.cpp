// Model strings of the drivers and the site's sub-model configuration.
#include "driver_env.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace qsv;
using namespace proctest;

namespace {

using Pairs = ProcessorModelPairs;

TEST(ProcessorModels, ModelStringsSplitIntoModelAndSubModels)
{
    struct Case {
        std::list<std::wstring> strings;
        Pairs expected;
    };
    // A plain "M@X@Y" lists the model alone and then each sub-model up to the next '@'. A trailing
    // '#' or '$' leaves out the model on its own. With '#', a sub-model runs to the end of the
    // text, so "A@B@C#" gives "B@C" and "C". A '$' in the middle is ordinary text, empty strings
    // are skipped, and "@B" keeps its empty model name.
    const Case cases[] = {
        {{L"A"}, {{L"A", L""}}},
        {{L"A@B"}, {{L"A", L""}, {L"A", L"B"}}},
        {{L"A@B$"}, {{L"A", L"B"}}},
        {{L"A@B#"}, {{L"A", L"B"}}},
        {{L"A@B@C#"}, {{L"A", L"B@C"}, {L"A", L"C"}}},
        {{L"M@X@Y"}, {{L"M", L""}, {L"M", L"X"}, {L"M", L"Y"}}},
        {{L"", L"A", L""}, {{L"A", L""}}},
        {{L"A@B$x#"}, {{L"A", L"B$x"}}},
        {{L"@B"}, {{L"", L""}, {L"", L"B"}}},
    };
    for (const Case &c : cases) {
        Pairs out;
        ParseProcessorModelStrings(c.strings, out);
        EXPECT_EQ(out, c.expected) << (c.strings.empty() ? std::string() : shared::UTF16ToUTF8(c.strings.front()));
    }
}

TEST(ProcessorModels, MergingAddsConfiguredSubModelsAndHidesNames)
{
    struct Case {
        const char *name;
        std::list<std::wstring> config;
        Pairs reported;
        Pairs expected;
    };
    // Reported pairs keep their order and added ones follow sorted: in the fifth case B was
    // reported, so the configured Z, B, A add just A and Z after it. A configuration never brings
    // in a model that was not reported, as the last case shows.
    const Case cases[] = {
        {"configured sub-model added", {L"Base@Sub"}, {{L"Base", L""}}, {{L"Base", L""}, {L"Base", L"Sub"}}},
        {"trailing '#' hides the model", {L"Base@Sub#"}, {{L"Base", L""}}, {{L"Base", L"Sub"}}},
        {"trailing '$' hides the model", {L"Base@Sub$"}, {{L"Base", L""}}, {{L"Base", L"Sub"}}},
        {"a configured sub-model reported as a model is removed",
         {L"Base@Sub"},
         {{L"Base", L""}, {L"Sub", L""}},
         {{L"Base", L""}, {L"Base", L"Sub"}}},
        {"reported sub-models are not added twice; the rest sorted",
         {L"Base@Z", L"Base@B", L"Base@A"},
         {{L"Base", L""}, {L"Base", L"B"}},
         {{L"Base", L""}, {L"Base", L"B"}, {L"Base", L"A"}, {L"Base", L"Z"}}},
        {"texts without '@' change nothing", {L"Plain", L""}, {{L"Plain", L""}}, {{L"Plain", L""}}},
        {"unconfigured models stay", {L"Base@Sub"}, {{L"Other", L""}}, {{L"Other", L""}}},
    };
    for (const Case &c : cases) {
        DriverRuntime rt;
        // An empty driver list is enough, because merging works on the list passed in and the
        // configured texts.
        rt.WriteProcessorXml({});
        CProcessorMgr mgr;
        mgr.SetProcessorModelConfig(c.config);
        // Merging changes the list in place, so each case works on a copy of its constant input.
        Pairs models = c.reported;
        mgr.MergeProcessorModels(models);
        EXPECT_EQ(models, c.expected) << c.name;
    }
}

TEST(ProcessorModels, ConfigurationIsReadFromTheServerConfigurationItem)
{
    DriverRuntime rt;
    std::ofstream(rt.path() / "SERVERCONFIG.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><result><config>"
           "<item oid=\"ProcessorModel\"><model>Base@Sub#</model><model>Base@Two</model></item>"
           "</config></result>";
    rt.WriteProcessorXml({});
    CProcessorMgr mgr;
    mgr.LoadProcessorModelConfig();
    Pairs models{{L"Base", L""}};
    mgr.MergeProcessorModels(models);
    // One text with '#' is enough to hide the model on its own, although the second configured
    // text carries no mark.
    EXPECT_EQ(models, (Pairs{{L"Base", L"Sub"}, {L"Base", L"Two"}}));
}

TEST(ProcessorModels, ListingWithADriverNotLoadedAnswersOneAndListsTheOthers)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_Fake");
    rt.AddDriver("fake_driver_no_seatlist", "QSV_Bad");
    // The driver that fails to load comes first, so the listing has to carry on past it to reach
    // the models of the second.
    rt.WriteProcessorXml({"QSV_Bad.dll", "QSV_Fake.dll"});
    rt.State("QSV_Fake").models = {L"X@Y"};
    CProcessorMgr mgr;
    mgr.Startup();
    Pairs models;
    // The low part is 1 because one driver is not loaded; with all drivers loaded the same call
    // answers 0 there, as the next test expects.
    EXPECT_EQ(mgr.EnumProcessorModel(models), 0x0001000100000001ull);
    EXPECT_EQ(models, (Pairs{{L"X", L""}, {L"X", L"Y"}}));
    EXPECT_EQ(mgr.FindDriverOfModel(L"X"), mgr.Drivers().back().get());
    EXPECT_EQ(mgr.FindDriverOfModel(L"Y"), nullptr) << "the model map is keyed by model";
}

// A model named on its own and as the base of its sub-models (a protocol
// description's "X;X@Y") is listed once.
TEST(ProcessorModels, AModelNamedAloneAndWithSubModelsIsListedOnce)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_Fake");
    rt.WriteProcessorXml({"QSV_Fake.dll"});
    // The first two strings each yield X with an empty sub-model, so four parsed pairs shrink to
    // the three expected below.
    rt.State("QSV_Fake").models = {L"X", L"X@Y", L"Z"};
    CProcessorMgr mgr;
    mgr.Startup();
    Pairs models;
    EXPECT_EQ(mgr.EnumProcessorModel(models), 0x0001000100000000ull);
    EXPECT_EQ(models, (Pairs{{L"X", L""}, {L"X", L"Y"}, {L"Z", L""}}));
}

TEST(ProcessorModels, LaterDriverReportingAModelServesIt)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_One");
    rt.AddDriver("fake_driver_full", "QSV_Two");
    rt.WriteProcessorXml({"QSV_One", "QSV_Two"});
    CProcessorMgr mgr;
    mgr.Startup();
    // The same library runs under two names and reports the same model twice. Drivers are entered
    // in configuration order and a later entry replaces an earlier one, so the order in
    // "processor.xml" decides who serves a shared model.
    EXPECT_EQ(mgr.FindDriverOfModel(L"FAKE MODEL"), mgr.Drivers().back().get());
}

} // namespace
