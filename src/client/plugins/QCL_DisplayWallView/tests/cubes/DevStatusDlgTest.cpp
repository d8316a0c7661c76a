// The modeless device status window under the offscreen platform against
// the fake master: the cube labels and the preselected cube, the cache kept
// for the window's life, the processor boards by host with the master board
// first, and values that are language keys shown translated.
#include "CubeTestSupport.h"

#include "../../WallViewConstants.h"
#include "../../cubes/DevStatusDlg.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace devstatus_tests {

class DevStatus : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        AnswerWith([](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            const auto a = q.body.find(L"oid=\"");
            const std::wstring id = q.body.substr(a + 5, q.body.find(L'"', a + 5) - a - 5);
            return fake::Reply(0, L"<record><item oid=\"" + id + L"\"><option><item oid=\"Device\" value=\"" + id +
                                      L"\"/><item oid=\"Mode\" value=\"IDS_OPEN\"/></option></item></record>");
        });
    }
    std::shared_ptr<WALL_RESOURCE> Wall() { return WallOfUnits(L"RT_WALL.dev", {{3, 12}, {1, 2}, {10, 1}}); }
};

TEST_F(DevStatus, ACubeIsPreselectedAndAnsweredOnceForTheWindowsLife)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    const std::wstring open = getLangDesc(kModuleName, L"IDS_OPEN");
    CDevStatusDlg dlg;
    dlg.show();
    dlg.ShowDevice(Wall(), L"03-12", RT_CUBE);
    const QStringList labels = Items(dlg.Selector());
    EXPECT_EQ(labels.size(), 3);
    EXPECT_TRUE(labels.contains(QStringLiteral("01-02")));
    EXPECT_EQ(dlg.Selector()->currentText(), QStringLiteral("03-12"));
    ASSERT_EQ(dlg.Grid()->GetItemCount(), 2);
    EXPECT_EQ(dlg.Grid()->GetItemText(0, 1), L"RT_CUBE.c3_12");
    EXPECT_EQ(dlg.Grid()->GetItemText(1, 1), open);
    UnloadLangDesc();
    EXPECT_FALSE(open.empty());
    // Another cube, then back: the first one comes from the cache.
    dlg.Selector()->setCurrentIndex(labels.indexOf(QStringLiteral("01-02")));
    emit dlg.Selector()->activated(dlg.Selector()->currentIndex());
    EXPECT_EQ(dlg.Grid()->GetItemText(0, 1), L"RT_CUBE.c1_2");
    dlg.ShowDevice(Wall(), L"03-12", RT_CUBE);
    dlg.RefreshButton()->click();
    EXPECT_EQ(dlg.Grid()->GetItemText(0, 1), L"RT_CUBE.c3_12");
    EXPECT_EQ(rec->Bodies(0x5008).size(), 2u);
    EXPECT_TRUE(Holds(rec->Bodies(0x5008).front(), L"<flag>Status</flag>"));
}

TEST_F(DevStatus, ProcessorBoardsByHostMasterBoardFirst)
{
    auto *processors = new ListAgent(RT_PROCESSOR); // owned by the store
    auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.a";
    p->type = RT_PROCESSOR;
    p->model = L"ModelA";
    p->ctrlstring = L"X://10.0.0.5:5000/";
    p->collect = {L"10.0.0.1", L"10.0.0.9"};
    processors->records = {p};
    RegisterLocalResourceAgent(processors);
    auto wall = Wall();
    WALL_PROCESSOR link;
    link.oid = p->oid;
    wall->pro.push_back(link);
    CDevStatusDlg dlg;
    dlg.ShowDevice(wall, L"10.0.0.9", RT_PROCESSOR);
    const QStringList boards = Items(dlg.Selector());
    ASSERT_EQ(boards.size(), 3);
    EXPECT_TRUE(boards[0].startsWith(QStringLiteral("10.0.0.5")));
    EXPECT_TRUE(dlg.Selector()->currentText().startsWith(QStringLiteral("10.0.0.9")));
    ASSERT_EQ(rec->Bodies(0x5008).size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x5008).front(), L"ip=\"10.0.0.9\""));
}

} // namespace devstatus_tests
