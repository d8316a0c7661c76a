// The device tab: the seven types asked in their order (0x2004) and the
// states once (0xA0B1) on the tab's worker, rows in that order with type,
// model, control string and the state's text; a master that answers
// nothing leaves every state "unknown".
#include "CoreOnFakeMaster.h"
#include "UiTestSupport.h"

#include "lists/DlgDevList.h"

#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QLabel>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

using namespace ommgr;

namespace {

// Drives the device tab through its two replaceable callbacks, `enumerate` for the records of a
// type and `askStates` for their online states. Each test sets what it needs, calls
// RefreshDeviceList, spins until the tab is idle with the expected number of rows, and only then
// reads the list and the note line. Captions come back as their keys, so the expected texts are
// key names and do not depend on a language. The last test keeps the tab's own requests and checks
// what reached the fake master.
std::wstring Texts(const wchar_t *key, const wchar_t *) { return key; }

std::shared_ptr<TVK_RESOURCE> Device(int type, const std::wstring &id, const std::wstring &model,
                                     const std::wstring &ctrl)
{
    // The concrete record class follows the type, with MATRIX_RESOURCE for whatever is neither a
    // processor nor a DVS; the fields set below all belong to the common base.
    std::shared_ptr<BASE_DEVICE_RESOURCE> d;
    if (type == RT_PROCESSOR)
        d = std::make_shared<PROCESSOR_RESOURCE>();
    else if (type == RT_DVS)
        d = std::make_shared<DVS_RESOURCE>();
    else
        d = std::make_shared<MATRIX_RESOURCE>();
    d->type = type;
    d->oid = id;
    d->model = model;
    d->ctrlstring = ctrl;
    return d;
}

// TearDown undoes SetUp in reverse: the helper is initialised before the fake master's fixture is
// set up and released after that is torn down.
class DevList : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
};

TEST_F(DevList, RowsByTypeOrderWithTheMastersStates)
{
    CDlgDevList tab(&Texts);
    std::vector<int> asked;
    tab.enumerate = [&asked](int type) {
        // The tab's worker calls this, so `asked` is compared only after the wait has seen the tab
        // idle.
        asked.push_back(type);
        std::list<std::shared_ptr<TVK_RESOURCE>> out;
        if (type == RT_PROCESSOR)
            out.push_back(Device(RT_PROCESSOR, L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1:5000"));
        if (type == RT_DVS)
            out.push_back(Device(RT_DVS, L"RT_DVS.box", L"4", L"127.0.0.1:1020"));
        if (type == RT_MATRIX)
            out.push_back(Device(RT_MATRIX, L"RT_MATRIX.m", L"plain", L"10.0.0.1"));
        return out;
    };
    tab.askStates = [](const std::list<BASE_DEVICE_RESOURCE> &devices, std::list<DEVICE_ONLINESTATUS> &out) {
        for (const auto &d : devices) {
            DEVICE_ONLINESTATUS s;
            s.oid = d.oid;
            // The matrix gets 5, a state with no text of its own, so that its cell must be empty
            // and not "unknown".
            s.status = d.oid == L"RT_PROCESSOR.demo" ? 1 : d.oid == L"RT_DVS.box" ? 0 : 5;
            out.push_back(s);
        }
        return std::uint64_t{0};
    };
    tab.resize(800, 300);
    tab.RefreshDeviceList();
    // An ASSERT, since the checks below read rows 0 to 2 and mean nothing without them.
    ASSERT_TRUE(uitest::SpinUntil([&] { return !tab.Busy() && tab.List()->GetItemCount() == 3; }));
    EXPECT_EQ(asked, DeviceListTypes());
    struct Row {
        const wchar_t *number, *model, *ctrl, *state;
    };
    // The rows follow DeviceListTypes(), not the order of the ifs above: matrix, DVS, processor.
    // The DVS was given the model "4" but shows "RF", taken from port 1020 of its control string.
    const Row rows[] = {{L"1", L"plain", L"10.0.0.1", L""},
                        {L"2", L"RF", L"127.0.0.1:1020", L"IDS_STR_DEV_OFFLINE"},
                        {L"3", L"ORV 600T", L"127.0.0.1:5000", L"IDS_STR_DEV_ONLINE"}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(tab.List()->GetItemText(r, 0), rows[r].number);
        EXPECT_EQ(tab.List()->GetItemText(r, 2), rows[r].model) << r;
        EXPECT_EQ(tab.List()->GetItemText(r, 3), rows[r].ctrl) << r;
        EXPECT_EQ(tab.List()->GetItemText(r, 4), rows[r].state) << r;
    }
    EXPECT_EQ(tab.List()->GetItemText(2, 1), DeviceType2LocalStr(RT_PROCESSOR));
    // isHidden() reads the note's own flag; isVisible() would be false in any case while the tab
    // itself is not shown.
    EXPECT_TRUE(tab.Note()->isHidden()) << "the states were read";
}

// A refused or failed state request: the rows stay "unknown" and the note
// line says why; read again, the line goes.
TEST_F(DevList, AStateRequestThatFailsIsNamedOnTheNoteLine)
{
    CDlgDevList tab(&Texts);
    tab.enumerate = [](int type) {
        std::list<std::shared_ptr<TVK_RESOURCE>> out;
        if (type == RT_PROCESSOR)
            out.push_back(Device(RT_PROCESSOR, L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1:5000"));
        return out;
    };
    std::uint64_t result = 0;
    // `result` is captured by reference, so each case below changes the answer without a new
    // callback. No state is ever filled in, which is why the row stays "unknown" even when the
    // result is 0.
    tab.askStates = [&result](const std::list<BASE_DEVICE_RESOURCE> &, std::list<DEVICE_ONLINESTATUS> &) {
        return result;
    };
    tab.resize(800, 300);
    struct Case {
        std::uint64_t result;
        std::wstring note;
    };
    // The first two results differ only in their low 32 bits, and those pick the note. The third
    // is not zero as a whole, but its low half is, and it must leave no note.
    const Case cases[] = {
        {(std::uint64_t{0x10001} << 32) | 0x1012, L"IDS_STR_DEV_STATES_RIGHT"},
        {(std::uint64_t{0x10001} << 32) | 0x2006, L"IDS_STR_DEV_STATES_UNREAD"},
        {std::uint64_t{0x10001} << 32, L""},
        {0, L""},
    };
    // One tab serves all cases in turn, so the third also shows that the note left by the second
    // is taken away.
    for (const Case &c : cases) {
        result = c.result;
        tab.RefreshDeviceList();
        // From the second case on, the row of the pass before may already satisfy the count, so
        // the wait then rests on Busy().
        ASSERT_TRUE(uitest::SpinUntil([&] { return !tab.Busy() && tab.List()->GetItemCount() == 1; }));
        EXPECT_EQ(tab.List()->GetItemText(0, 4), L"IDS_STR_DEV_UNKNOWN");
        EXPECT_EQ(tab.Note()->isHidden(), c.note.empty()) << std::hex << c.result;
        EXPECT_EQ(tab.Note()->text().toStdWString(), c.note) << std::hex << c.result;
        EXPECT_EQ(tab.List()->height(), c.note.empty() ? tab.height() : tab.height() - tab.Note()->height())
            << "the line takes the list's bottom";
    }
}

TEST_F(DevList, TheRealRequestsAndAMasterThatLeavesTheStatesUnknown)
{
    CDlgDevList tab(&Texts);
    // `base` is a copy taken before the assignment; calling tab.enumerate from inside the lambda
    // would call the lambda itself without end.
    tab.enumerate = [base = tab.enumerate](int type) {
        auto out = base(type); // the real 0x2004, answered with no record
        if (type == RT_PROCESSOR)
            out.push_back(Device(RT_PROCESSOR, L"RT_PROCESSOR.demo", L"ORV 600T", L"127.0.0.1:5000"));
        return out;
    };
    tab.RefreshDeviceList();
    ASSERT_TRUE(uitest::SpinUntil([&] { return !tab.Busy() && tab.List()->GetItemCount() == 1; }));
    EXPECT_EQ(tab.List()->GetItemText(0, 4), L"IDS_STR_DEV_UNKNOWN");
    std::vector<std::uint32_t> codes;
    // Requests with other codes are passed over, so the comparison covers only the tab's two
    // kinds, in the order they arrived.
    for (const auto &r : master->Requests())
        if (r.header.code == 0x2004 || r.header.code == 0xA0B1)
            codes.push_back(r.header.code);
    // One 0x2004 for each of the seven types, then a single 0xA0B1: the states are asked for once,
    // after the last enumeration, and not per type.
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x2004, 0x2004, 0x2004, 0x2004, 0x2004, 0x2004, 0x2004, 0xA0B1}));
}

} // namespace
