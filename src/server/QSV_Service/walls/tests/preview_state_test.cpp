// The mode-preview states of a wall's processors: the table, switching the
// preview on and off on the processors (the recording fake driver), and the
// processors' own reports.
#include "fake_driver_env.h"
#include "wall_env.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// Each test starts with the wall W showing processor P1 and a recording that is already empty, so
// the calls a test counts are its own.
class PreviewStates : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        auto w = P1Wall(L"W");
        // This is the system the wall answers for when a lookup names none:
        // GetModePreviewState(L"P1", known) then reads the entry filed under system 1.
        w->pro.front().strsysid = L"1";
        Add({Processor(L"P1", L"FAKE MODEL", 1, 2), w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        driver->Clear();
    }
    // Runs even when an ASSERT ends a test early, so the refusal code one test sets does not stay
    // in the driver's state.
    void TearDown() override { driver->opResult = MakeDriverResult(0); }
    std::vector<std::wstring> PreviewCalls()
    {
        std::vector<std::wstring> out;
        // rfind with position 0 matches only at the start of the text, so a call that merely
        // mentions ModePreview further on is not counted.
        for (const auto &c : driver->Calls())
            if (c.rfind(L"ModePreview", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Keeps the flags in the order the messages were sent and skips other message types, so an
    // empty answer means no preview message, not no message at all.
    static std::vector<bool> Told(const std::vector<std::shared_ptr<TVKMSG>> &msgs)
    {
        std::vector<bool> out;
        for (const auto &m : msgs)
            if (auto *p = dynamic_cast<MSG_WALL_MODE_PREVIEW *>(m.get()))
                out.push_back(p->flag);
        return out;
    }

    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;

private:
    plexa::os::SharedLibrary m_lib;
};

} // namespace

TEST_F(PreviewStates, AWallWithoutParticipatingProcessorsIsNeverInPreview)
{
    // Starts as true so that the false below proves the lookup wrote it.
    bool known = true;
    EXPECT_FALSE(wall->GetModePreviewState(L"P1", known, L"1"));
    EXPECT_FALSE(known);
    EXPECT_EQ(wall->CheckModePreview(), 0u);
    std::list<OpStatTree> results;
    wall->SetModePreviewAll(results, true);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(PreviewCalls().empty());
}

TEST_F(PreviewStates, TheTableAnswersByTheWallsOwnSystemAndFilesMissingSystems)
{
    MessageCapture capture;
    wall->AddModePreviewState(L"P1", true, L"1");
    EXPECT_TRUE(capture.Take().empty()) << "filing tells nobody";
    bool known = false;
    {
        // The lookup without a system is made with the wall's lock held shared; the lookups that
        // name a system are made without it.
        std::shared_lock l(wall->Lock());
        EXPECT_TRUE(wall->GetModePreviewState(L"P1", known));
        EXPECT_TRUE(known);
    }
    // The lookup changes the table: asking for system 7 files it under P1 as false.
    EXPECT_FALSE(wall->GetModePreviewState(L"P1", known, L"7"));
    EXPECT_TRUE(known);
    {
        std::lock_guard l(wall->SystemsLock());
        EXPECT_EQ(wall->processorSystems[L"P1"].count(L"7"), 1u) << "a missing system is filed, not in preview";
    }
    // One system in preview is enough: system 1 is true and system 7 false, and the wall still
    // answers 0x4006.
    EXPECT_EQ(wall->CheckModePreview(), Code(0x4006));

    // A report for a system the table holds changes it and is told; for a
    // processor it does not know, nothing.
    wall->OnProModePreviewMsg(L"P1", {{L"1", false}, {L"8", true}});
    wall->OnProModePreviewMsg(L"P9", {{L"1", true}});
    // Of the three reported entries only P1 with system 1 is in the table, so exactly one message
    // goes out, with its new state false.
    EXPECT_EQ(Told(capture.Take()), (std::vector<bool>{false}));
    EXPECT_EQ(wall->CheckModePreview(), 0u);
}

TEST_F(PreviewStates, ProcessorsAreSwitchedOnlyWhenTheirStateDiffers)
{
    // Filed as false first, so that the request for true finds a difference to act on.
    wall->AddModePreviewState(L"P1", false, L"1");
    MessageCapture capture;
    std::list<OpStatTree> results;
    wall->SetModePreviewAll(results, true);
    ASSERT_EQ(PreviewCalls().size(), 1u);
    EXPECT_NE(PreviewCalls().front().find(L"winOperType=1"), std::wstring::npos) << PreviewCalls().front();
    EXPECT_NE(PreviewCalls().front().find(L"systemId=1"), std::wstring::npos);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().oid, L"P1");
    EXPECT_EQ(wall->CheckModePreview(), Code(0x4006));
    EXPECT_EQ(Told(capture.Take()), (std::vector<bool>{true}));

    driver->Clear();
    results.clear();
    wall->SetModePreviewAll(results, true);
    EXPECT_TRUE(PreviewCalls().empty()) << "already in preview";
    EXPECT_TRUE(results.empty());

    // A processor that refuses to end stays in preview.
    driver->opResult = MakeDriverResult(0x1007);
    // The driver is asked, but its refusal leaves the table at true and sends no message: the
    // state follows the driver's answer, not the request.
    wall->SetModePreviewOfProcessor(L"P1", false, results);
    ASSERT_EQ(PreviewCalls().size(), 1u);
    EXPECT_NE(PreviewCalls().front().find(L"bApply=0"), std::wstring::npos);
    EXPECT_EQ(wall->CheckModePreview(), Code(0x4006));
    EXPECT_TRUE(Told(capture.Take()).empty());

    driver->opResult = MakeDriverResult(0);
    results.clear();
    wall->SetModePreviewOfProcessor(L"P2", false, results);
    EXPECT_TRUE(results.empty()) << "a processor the wall does not have";
    // The same request again, now accepted: the entry turns false and the change is told once.
    wall->SetModePreviewOfProcessor(L"P1", false, results);
    EXPECT_EQ(wall->CheckModePreview(), 0u);
    EXPECT_EQ(Told(capture.Take()), (std::vector<bool>{false}));
}
