// The modeless device status window under the offscreen platform against
// the fake master: the cube labels and the preselected cube, the cache kept
// for the window's life, the processor boards by host with the master board
// first, values that are language keys shown translated, and every shape of
// the master's answer to 0x5008 that is no read, said in the window.
#include "CubeTestSupport.h"

#include "../../WallViewConstants.h"
#include "../../cubes/DevStatusDlg.h"

#include "../../options/OptionTexts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <atomic>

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
            return Rows(q);
        });
    }
    // The answer of a device that is read: its id and a mode.
    static std::wstring Rows(const fake::Received &q)
    {
        const auto a = q.body.find(L"oid=\"");
        const std::wstring id = q.body.substr(a + 5, q.body.find(L'"', a + 5) - a - 5);
        return fake::Reply(0, L"<record><item oid=\"" + id + L"\"><option><item oid=\"Device\" value=\"" + id +
                                  L"\"/><item oid=\"Mode\" value=\"IDS_OPEN\"/></option></item></record>");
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

// Each answer of the master that is no read of the device leaves the grid
// empty and says so in the window, and why: the driver's words the master
// keeps for the stamp, the status alone of a driver without a status read
// (in the user's language), the master's own refusal, an answer that names
// no entry of the device (the master asks no cubes), the master silent for
// the window's whole wait; a refusal also shows the per-device result
// window. An entry without values says the device gave none. What is not
// read is not kept: the next Refresh asks again and shows the rows.
TEST_F(DevStatus, AnAnswerThatIsNoReadSaysSoAndWhyAndShowsNoRows)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    LoadCodeTextsForUILanguage();
    const QString notRead = options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。");
    const std::uint64_t driverSilent = (std::uint64_t{0x20001} << 32) | 0x1002;
    const std::uint64_t noStatusRead = (std::uint64_t{0x20001} << 32) | 0x80000000u;
    const std::uint64_t noWall = (std::uint64_t{0x10001} << 32) | 0x2011;
    const auto shortText = [](std::uint64_t code) {
        std::wstring t;
        TVKStatus2StrEx(static_cast<unsigned>(code), static_cast<unsigned>(code >> 32), t);
        return QString::fromStdWString(t);
    };
    // A failed read's record still carries what the driver was handed.
    const std::wstring handed =
        L"<record><item oid=\"RT_CUBE.c3_12\"><option><item oid=\"systemId\" value=\"1\"/></option></item></record>";
    const auto detail = [](std::uint64_t code, const std::wstring &reason) {
        return fake::Reply(0, L"<record><response><record><item type=\"RT_PROCESSOR\"><action>GetDeviceAllOption</action><status>" +
               std::to_wstring(code) + L"</status><oid>RT_CUBE.c3_12</oid><reason>" + reason +
               L"</reason></item></record></response></record>");
    };
    const struct {
        const char *what;
        std::optional<std::wstring> answer, details; // nullopt: never answered
        QString says;
        std::size_t resultWindows;
    } cases[] = {
        {"the driver's words", fake::Reply(driverSilent, handed, L"E.7"),
         detail(driverSilent, L"did not answer the read of its input cards"),
         notRead + QStringLiteral("\ndid not answer the read of its input cards"), 1},
        {"a driver without a status read", fake::Reply(noStatusRead, handed, L"E.8"), detail(noStatusRead, L""),
         notRead + QLatin1Char('\n') + shortText(noStatusRead), 1},
        {"the master holds no such wall", fake::Reply(noWall, L"", L"E.9"), fake::Reply(0, L"<record/>"),
         notRead + QLatin1Char('\n') + shortText(noWall), 1},
        {"no entry of the device", fake::Reply(0, L"<record/>"), std::nullopt,
         notRead + QLatin1Char('\n') + options::QText(L"NODEVICER", L"没有设备返回"), 0},
        {"an entry of another device", fake::Reply(0, L"<record><item oid=\"RT_CUBE.c1_2\"><option><item oid=\"Mode\" value=\"1\"/></option></item></record>"),
         std::nullopt, notRead + QLatin1Char('\n') + options::QText(L"NODEVICER", L"没有设备返回"), 0},
        {"an entry without values", fake::Reply(0, L"<record><item oid=\"RT_CUBE.c3_12\"><option/></item></record>"),
         std::nullopt, options::QText(L"IDS_STATUS_NO_ITEMS", L"设备没有返回信息。"), 0},
        {"the master silent", std::nullopt, std::nullopt,
         notRead + QLatin1Char('\n') + options::QText(L"IDS_STATUS_MASTER_SILENT", L"主控在 %1 秒内没有应答。").arg(6), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto failing = std::make_shared<std::atomic<bool>>(true);
        AnswerWith([answer = c.answer, details = c.details, failing](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x5006)
                return details ? *details : fake::Reply(0);
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            return *failing ? answer : Rows(q);
        });
        errors.clear();
        CDevStatusDlg dlg;
        dlg.show();
        dlg.ShowDevice(Wall(), L"03-12", RT_CUBE);
        EXPECT_EQ(dlg.Grid()->GetItemCount(), 0) << "nothing shows as read";
        EXPECT_TRUE(dlg.EmptyNote()->isVisible());
        EXPECT_EQ(dlg.EmptyNote()->text().toStdString(), c.says.toStdString());
        EXPECT_FALSE(c.says.endsWith(QLatin1Char('\n'))) << "the reason has words";
        EXPECT_EQ(errors.size(), c.resultWindows);
        // Answering, the next Refresh asks again and shows the rows.
        *failing = false;
        dlg.RefreshButton()->click();
        EXPECT_FALSE(dlg.EmptyNote()->isVisible());
        ASSERT_EQ(dlg.Grid()->GetItemCount(), 2);
        EXPECT_EQ(dlg.Grid()->GetItemText(0, 1), L"RT_CUBE.c3_12");
    }
    UnloadLangDesc();
}

} // namespace devstatus_tests
