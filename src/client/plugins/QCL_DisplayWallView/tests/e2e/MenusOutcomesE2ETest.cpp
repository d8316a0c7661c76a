// What the operator sees after a menu command, end to end: a whole-wall
// power command the master refuses shows the real per-device result window
// with the status text of the refusal, and a wall with backup processors
// carries the side that serves it in its title, following each switch.
#include "MenusE2EFixture.h"
#include "ResultTestSupport.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QTreeWidgetItemIterator>

using namespace wallview_e2e;

namespace {

class MenusOutcomesE2E : public MenusUnitsE2E {
protected:
    // The result windows shown (not yet closed).
    static std::vector<CErrorDlg *> ResultWindows()
    {
        std::vector<CErrorDlg *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
                found.push_back(dlg);
        return found;
    }
    static std::vector<std::wstring> TreeLines(CErrorDlg *dlg)
    {
        std::vector<std::wstring> lines;
        for (QTreeWidgetItemIterator it(dlg->Tree()); *it; ++it)
            lines.push_back((*it)->text(0).toStdWString());
        return lines;
    }
};

TEST_F(MenusOutcomesE2E, WholeWallPowerRefusedShowsTheResultWindowWithTheStatusText)
{
    // The real result window, not the test's hook, with status texts of the
    // test's own.
    CanvasPrompts::Instance().SetDeviceErrors({});
    qsvtest::TempDir texts;
    uitest::LoadTestResultTexts(texts.path());
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"false");
    const std::size_t before = sim.Commands().size();
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(units2, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    ASSERT_TRUE(RightClickOn(units2, UnitPoint(0), 13));
    ASSERT_TRUE(Spin([&] { return answers.size() == 1; }));
    QObject::disconnect(c);
    mgr().MutableOptions().SetValue(L"WALLBool_CubePower", L"true");
    const std::uint64_t refusal = answers[0];
    // An empty device id names the whole wall only on an LED wall.
    EXPECT_EQ(refusal, qsvtest::Master(0x2008));
    ASSERT_TRUE(Spin([] { return !ResultWindows().empty(); }));
    const std::vector<CErrorDlg *> shown = ResultWindows();
    ASSERT_EQ(shown.size(), 1u) << "one result window, no unit-by-unit retry";
    CErrorDlg *dlg = shown.front();
    const std::wstring status = uitest::StatusText(refusal);
    ASSERT_NE(status.find(L"The operation is not supported for the device"), std::wstring::npos)
        << QString::fromStdWString(status).toStdString();
    const std::vector<std::wstring> lines = TreeLines(dlg);
    const std::wstring summary = dlg->SummaryText();
    const auto arrow = status.find(L"-->");
    const std::wstring tail = arrow == std::wstring::npos ? status : status.substr(arrow + 3);
    EXPECT_NE(summary.find(tail), std::wstring::npos)
        << QString::fromStdWString(summary).toStdString() << " / " << QString::fromStdWString(status).toStdString();
    const bool inTree = std::any_of(lines.begin(), lines.end(),
                                    [&](const std::wstring &l) { return l.find(tail) != std::wstring::npos; });
    EXPECT_TRUE(inTree) << QString::fromStdWString(status).toStdString();
    // Nothing reached a device and no unit id was made up.
    EXPECT_EQ(sim.Commands().size(), before);
    dlg->close();
    LoadCodeTextsForUILanguage();
}

// The demo wall with its backup processor, and the backup wall's zoom rate in
// the master's settings, which the client reads with the system options.
class MenusTitleE2E : public MenusSwitchE2E {
protected:
    std::string ExtraServerItems() const override
    {
        return MenusSwitchE2E::ExtraServerItems() +
               "<item oid=\"BakWallZoomRate\"><ZoomRate><item value=\"100\"/></ZoomRate></item>";
    }
    std::wstring Title() const { return canvas->windowTitle().toStdWString(); }
};

TEST_F(MenusTitleE2E, TheTitleNamesTheSideServingTheWallAfterEachSwitch)
{
    std::list<std::wstring> rates;
    GetBakWallZoomRate(rates);
    ASSERT_EQ(rates, std::list<std::wstring>{L"100"});
    const std::wstring name = demo::kWallName;
    ASSERT_TRUE(canvas->ShowMainProcessors());
    // The sides' words come from the plug-in's language file.
    const std::wstring mainSide = canvas->TextOr(L"IDS_STR_WALL_MAIN_PROCESSORS", L"--Main"),
                       backupSide = canvas->TextOr(L"IDS_STR_WALL_BACKUP_PROCESSORS", L"--Backup");
    EXPECT_FALSE(mainSide.empty());
    EXPECT_NE(mainSide, backupSide);
    EXPECT_EQ(Title(), name + mainSide);
    std::vector<std::uint64_t> answers;
    auto c = QObject::connect(canvas, &CTVKWall::requestDone, [&](std::uint64_t r) { answers.push_back(r); });
    // 61: over to the backup processors; 62: back to the main ones.
    const std::pair<std::uint32_t, std::wstring> steps[] = {{61, backupSide}, {62, mainSide}};
    for (const auto &[command, suffix] : steps) {
        const std::size_t before = answers.size();
        SwitchItems(command);
        ASSERT_TRUE(Spin([&] { return answers.size() == before + 1; })) << command;
        ASSERT_EQ(answers.back(), qsvtest::Master(0)) << command;
        EXPECT_EQ(Title(), name + suffix) << command;
        // The tab the operator reads follows.
        EXPECT_TRUE(Spin([&, &suffix = suffix] { return host->TabTitles().value(0).toStdWString() == name + suffix; }))
            << command << " " << host->TabTitles().value(0).toStdString();
    }
    QObject::disconnect(c);
    EXPECT_TRUE(deviceErrors.empty());
}

} // namespace
