// The processor board status dialog under the offscreen platform against the
// fake master: the board list, the status and version panes and their cache,
// the compare mode with its mirrored selection, refresh, the kept highlight
// and the failures that are and are not reported.
#include "CubeTestSupport.h"
#include "WmStacking.h"

#include "../../cubes/DevStatusDlg.h"
#include "../../cubes/ProcessorInfoDlg.h"
#include "../ModalProbe.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <gtest/gtest.h>

#include "../../options/OptionTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QPushButton>
#include <QtTest/QTest>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace procinfo_tests {

std::shared_ptr<BASE_PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &host,
                                                   std::list<std::wstring> further)
{
    auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->model = L"ModelA";
    p->ctrlstring = L"X://" + host + L":5000/";
    p->collect = std::move(further);
    return p;
}

// The record of a 0x5008 answer: one device with the given rows.
std::wstring Rows(const std::vector<std::pair<std::wstring, std::wstring>> &rows)
{
    std::wstring out = L"<record><item oid=\"dev\" type=\"4102\"><option>";
    for (const auto &[k, v] : rows)
        out += L"<item oid=\"" + XmlEscaped(k) + L"\" value=\"" + XmlEscaped(v) + L"\"/>";
    return out + L"</option></item></record>";
}

class ProcessorInfo : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        processors = new ListAgent(RT_PROCESSOR); // owned by the store
        processors->records = {
            Processor(L"RT_PROCESSOR.b", L"10.0.1.1", {L"10.0.1.7"}),
            Processor(L"RT_PROCESSOR.a", L"10.0.0.1", {L"10.0.0.5"}),
        };
        RegisterLocalResourceAgent(processors);
        auto mode = failure;
        AnswerWith([mode](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            if (*mode == 1)
                return fake::Reply(0x2011, L"", L"E.9");
            if (*mode == 2)
                return std::nullopt; // never answered
            if (*mode == 3)
                return fake::Reply(0, Rows({{L"", L"hidden"}})); // nothing to show
            const bool status = Holds(q.body, L"<flag>Status</flag>");
            const std::wstring board = Holds(q.body, L"10.0.0.5") ? L"5" : Holds(q.body, L"10.0.1.1") ? L"b" : L"1";
            return fake::Reply(0, Rows({{L"", L"hidden"},
                                        {(status ? L"Temp" : L"Ver") + board, L"  " + board + L"0 "},
                                        {L"Fan", L"1200"},
                                        {L"Volt", L"12"},
                                        {L"Power", L"ok"},
                                        {L"Input", board}}));
        });
    }
    std::shared_ptr<TVK_RESOURCE> Wall()
    {
        auto w = MakeWall(L"RT_WALL.proc", L"Proc", 1, 2);
        for (const auto &p : processors->records) {
            WALL_PROCESSOR link;
            link.oid = p->oid;
            w->pro.push_back(link);
        }
        return w;
    }
    std::size_t Queries() { return rec->Bodies(0x5008).size(); }
    static std::wstring Cell(CKeepSelHighLightList *g, int row, int col) { return g->GetItemText(row, col); }
    ListAgent *processors = nullptr;
    std::shared_ptr<int> failure = std::make_shared<int>(0);
};

TEST_F(ProcessorInfo, OpensOnThePreselectedBoardWithItsStatusItems)
{
    CProcessorInfoDlg dlg(L"10.0.0.1", Wall());
    dlg.show();
    // Grouped by host, each master board first.
    const QStringList boards = Items(dlg.Selector(CStatusPanesDlg::Left));
    ASSERT_EQ(boards.size(), 4);
    EXPECT_TRUE(boards[0].startsWith(QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(boards[2].startsWith(QStringLiteral("10.0.1.1")));
    EXPECT_EQ(Items(dlg.Selector(CStatusPanesDlg::Right)), boards);
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentIndex(), 0);
    EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Right)->currentIndex(), -1);
    EXPECT_TRUE(dlg.Collapsed());
    ASSERT_EQ(Queries(), 1u);
    const std::wstring q = rec->Bodies(0x5008).front();
    EXPECT_TRUE(Holds(q, L"RT_PROCESSOR.a"));
    EXPECT_TRUE(Holds(q, L"10.0.0.1"));
    // The empty key is left out; values lose their outer spaces.
    CKeepSelHighLightList *g = dlg.Grid(CStatusPanesDlg::Left);
    ASSERT_EQ(g->GetItemCount(), 5);
    EXPECT_EQ(Cell(g, 0, 0), L"Temp1");
    EXPECT_EQ(Cell(g, 0, 1), L"10");
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Right)->GetItemCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ProcessorInfo, TheOpenersTextPicksTheBoardElseTheFirst)
{
    CProcessorInfoDlg other(L"10.0.1.1", Wall());
    EXPECT_EQ(other.Selector(CStatusPanesDlg::Left)->currentIndex(), 2);
    CProcessorInfoDlg none(L"nothing", Wall());
    EXPECT_EQ(none.Selector(CStatusPanesDlg::Left)->currentIndex(), 0);
    CProcessorInfoDlg empty(L"", nullptr);
    EXPECT_EQ(empty.Selector(CStatusPanesDlg::Left)->count(), 0);
}

// The processor of the unit the user acted on picks the board, whatever
// the text: a wall's processors may share a host, and the demo's outputs
// carry no address, so the text "" alone would open on the first processor.
TEST_F(ProcessorInfo, TheProcessorActedOnPicksItsBoardBeforeTheText)
{
    const struct {
        const wchar_t *text, *processor;
        int board;
    } cases[] = {
        {L"", L"RT_PROCESSOR.b", 2},         {L"", L"rt_processor.B", 2},
        {L"10.0.1.7", L"RT_PROCESSOR.b", 3}, {L"10.0.0.5", L"RT_PROCESSOR.b", 2},
        {L"", L"RT_PROCESSOR.a", 0},         {L"10.0.0.5", L"RT_PROCESSOR.a", 1},
        {L"10.0.1.1", L"RT_PROCESSOR.gone", 2}, {L"", L"", 0},
    };
    for (const auto &c : cases) {
        CProcessorInfoDlg dlg(c.text, Wall(), nullptr, c.processor);
        EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentIndex(), c.board)
            << QString::fromWCharArray(c.text).toStdString() << " / " << QString::fromWCharArray(c.processor).toStdString();
    }
    const std::size_t before = Queries();
    CProcessorInfoDlg dlg(L"", Wall(), nullptr, L"RT_PROCESSOR.b");
    dlg.show();
    ASSERT_EQ(Queries(), before + 1);
    EXPECT_TRUE(Holds(rec->Bodies(0x5008).back(), L"RT_PROCESSOR.b")) << "asked about the processor acted on";
}

// The ctrl-opened status window of processors picks by the same rule.
TEST_F(ProcessorInfo, TheStatusWindowOpensOnTheProcessorActedOn)
{
    CDevStatusDlg window;
    window.ShowDevice(Wall(), L"", RT_PROCESSOR, L"RT_PROCESSOR.b");
    auto *selector = window.findChild<QComboBox *>();
    ASSERT_TRUE(selector);
    EXPECT_TRUE(selector->currentText().startsWith(QStringLiteral("10.0.1.1"))) << selector->currentText().toStdString();
    window.ShowDevice(Wall(), L"10.0.0", RT_PROCESSOR);
    EXPECT_TRUE(selector->currentText().startsWith(QStringLiteral("10.0.0.1"))) << "the text alone without a processor";
}

TEST_F(ProcessorInfo, TheVersionTabIsAskedOnceThenCached)
{
    CProcessorInfoDlg dlg(L"", Wall());
    dlg.show();
    ASSERT_EQ(Queries(), 1u);
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    ASSERT_EQ(Queries(), 2u);
    EXPECT_TRUE(Holds(rec->Bodies(0x5008).back(), L"<flag>Version</flag>"));
    EXPECT_EQ(Cell(dlg.Grid(CStatusPanesDlg::Left), 0, 0), L"Ver1");
    dlg.SelectTab(CStatusPanesDlg::Left, 0);
    EXPECT_EQ(Cell(dlg.Grid(CStatusPanesDlg::Left), 0, 0), L"Temp1");
    dlg.SelectTab(CStatusPanesDlg::Left, 1);
    EXPECT_EQ(Cell(dlg.Grid(CStatusPanesDlg::Left), 0, 0), L"Ver1");
    EXPECT_EQ(Queries(), 2u);
}

TEST_F(ProcessorInfo, ComparedBoardsMirrorTheSelectionOnTheSameTab)
{
    CProcessorInfoDlg dlg(L"", Wall());
    dlg.show();
    const int narrow = dlg.width();
    const QPoint centre = dlg.geometry().center();
    dlg.ToggleButton()->click();
    EXPECT_FALSE(dlg.Collapsed());
    EXPECT_GT(dlg.width(), narrow);
    EXPECT_LE((dlg.geometry().center() - centre).manhattanLength(), 2);
    EXPECT_EQ(dlg.ToggleButton()->text(), QStringLiteral("<<"));
    QComboBox *right = dlg.Selector(CStatusPanesDlg::Right);
    right->setCurrentIndex(1);
    emit right->activated(1);
    CKeepSelHighLightList *l = dlg.Grid(CStatusPanesDlg::Left), *r = dlg.Grid(CStatusPanesDlg::Right);
    ASSERT_EQ(r->GetItemCount(), 5);
    EXPECT_EQ(Cell(r, 0, 0), L"Temp5");
    l->SetItemState(2, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    l->SetItemState(4, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(r->GetItemState(row, ui::LVIS_SELECTED) != 0, row == 2 || row == 4) << row;
    // On different tabs nothing is mirrored.
    dlg.SelectTab(CStatusPanesDlg::Right, 1);
    r->SetItemState(2, 0, ui::LVIS_SELECTED);
    l->SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    EXPECT_EQ(r->GetItemState(0, ui::LVIS_SELECTED), 0u);
    // Collapsed again, the old size comes back.
    dlg.ToggleButton()->click();
    EXPECT_EQ(dlg.width(), narrow);
}

TEST_F(ProcessorInfo, ASelectedRowKeepsItsHighlightWithoutTheFocus)
{
    CProcessorInfoDlg dlg(L"", Wall());
    dlg.show();
    CKeepSelHighLightList *l = dlg.Grid(CStatusPanesDlg::Left);
    l->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    dlg.RefreshButton()->setFocus();
    ASSERT_FALSE(l->hasFocus());
    QRect cell;
    ASSERT_TRUE(l->GetSubItemRect(1, 0, ui::LVIR_LABEL, &cell));
    const QImage shot = l->viewport()->grab().toImage();
    EXPECT_TRUE(NearColour(shot.pixelColor(cell.right() - 3, cell.center().y()), CKeepSelHighLightList::SelectedBack()));
    QRect other;
    ASSERT_TRUE(l->GetSubItemRect(0, 0, ui::LVIR_LABEL, &other));
    EXPECT_FALSE(NearColour(shot.pixelColor(other.right() - 3, other.center().y()), CKeepSelHighLightList::SelectedBack()));
}

TEST_F(ProcessorInfo, RefreshAsksBothPanesLeftFirst)
{
    CProcessorInfoDlg dlg(L"", Wall());
    dlg.show();
    dlg.ToggleButton()->click();
    QComboBox *right = dlg.Selector(CStatusPanesDlg::Right);
    right->setCurrentIndex(2);
    emit right->activated(2);
    ASSERT_EQ(Queries(), 2u);
    dlg.RefreshButton()->click();
    const auto bodies = rec->Bodies(0x5008);
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_TRUE(Holds(bodies[2], L"10.0.0.1"));
    EXPECT_TRUE(Holds(bodies[3], L"10.0.1.1"));
    EXPECT_EQ(Cell(dlg.Grid(CStatusPanesDlg::Right), 0, 0), L"Tempb");
}

TEST_F(ProcessorInfo, AFailureShowsTheDeviceResultsATimeOutNothing)
{
    *failure = 1;
    {
        CProcessorInfoDlg dlg(L"", Wall());
        dlg.show();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front() & 0xFFFFFFFFu, 0x2011u);
        EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
        // Nothing was cached: the next visit asks again.
        dlg.SelectTab(CStatusPanesDlg::Left, 1);
        dlg.SelectTab(CStatusPanesDlg::Left, 0);
        EXPECT_EQ(Queries(), 3u);
    }
    errors.clear();
    *failure = 2;
    CProcessorInfoDlg dlg(L"", Wall());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
}

// A pane left empty after a read or a Refresh says why: the values could not
// be read, or the device gave none; rows shown hide the line again.
TEST_F(ProcessorInfo, AnEmptyPaneSaysWhetherItWasNotReadOrHadNoValues)
{
    const QString notRead = options::QText(L"IDS_STATUS_NOT_READ", L"未能读取设备的信息。");
    const QString none = options::QText(L"IDS_STATUS_NO_ITEMS", L"设备没有返回信息。");
    ASSERT_NE(notRead, none);
    *failure = 3;
    CProcessorInfoDlg dlg(L"", Wall());
    dlg.show();
    QLabel *note = dlg.EmptyNote(CStatusPanesDlg::Left);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 0);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), none);
    *failure = 1;
    dlg.RefreshButton()->click();
    EXPECT_TRUE(note->isVisible());
    // A refusal without words of the driver says the status the master answered.
    std::wstring status;
    TVKStatus2StrEx(0x2011, 0, status);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(note->text(), notRead + QLatin1Char('\n') + QString::fromStdWString(status)) << "after Refresh";
    EXPECT_FALSE(dlg.EmptyNote(CStatusPanesDlg::Right)->isVisible()) << "nothing was asked on the right";
    *failure = 0;
    dlg.RefreshButton()->click();
    EXPECT_EQ(dlg.Grid(CStatusPanesDlg::Left)->GetItemCount(), 5);
    EXPECT_FALSE(note->isVisible());
}

} // namespace procinfo_tests

namespace procinfo_tests {

// The "Processor:" labels write over the dialog's dark ground in a light
// colour, as the client's other windows do: the brightest pixel of each
// label's text stands well above the ground around it.
TEST_F(ProcessorInfo, TheProcessorLabelsAreReadableOnTheDarkDialog)
{
    CProcessorInfoDlg dlg(L"10.0.0.1", Wall());
    dlg.show();
    dlg.ToggleButton()->click();
    QCoreApplication::processEvents();
    const QImage shot = dlg.grab().toImage();
    int labels = 0;
    for (QLabel *label : dlg.findChildren<QLabel *>()) {
        if (label->text() != options::QText(L"IDC_PROCESSOR1", L"处理器:") || !label->isVisible())
            continue;
        ++labels;
        const QRect r(label->mapTo(&dlg, QPoint(0, 0)), label->size());
        ASSERT_TRUE(shot.rect().contains(r));
        const int ground = qGray(shot.pixel(r.left() - 2, r.center().y()));
        int brightest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                brightest = std::max(brightest, qGray(shot.pixel(x, y)));
        EXPECT_LT(ground, 90) << "the dialog is dark";
        EXPECT_GT(brightest - ground, 100) << "the label's text stands out of the ground";
    }
    EXPECT_EQ(labels, 2) << "both panes' labels";
}

} // namespace procinfo_tests

#include "../../cubes/AllCubesStatusDlg.h"
#include "../../cubes/CubeIpListDlg.h"
#include "../../cubes/CubeStatusInfoDlg.h"
#include "../../cubes/DevStatusDlg.h"
#include "../../cubes/LboCubeDlgs.h"
#include "../../cubes/LcdColourDlgs.h"
#include "../../cubes/SelectedCubesDlg.h"

#include <QCheckBox>

namespace procinfo_tests {

// Every status and adjustment dialog of the display units writes its plain
// labels and tick boxes in a light colour over its dark ground.
TEST_F(ProcessorInfo, TheUnitDialogsLabelsAreLightOnTheirDarkGround)
{
    auto wall = WallOfUnits(L"RT_WALL.labels", {{0, 0}, {0, 1}});
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        {"processor status", [&] { return std::make_unique<CProcessorInfoDlg>(L"10.0.0.1", Wall()); }},
        {"unit status", [&] { return std::make_unique<CCubeStatusInfoDlg>(L"RT_CUBE.c0_0", wall, false, false); }},
        {"all units", [&] { return std::make_unique<CDlgCubeAllStatus>(wall, false); }},
        {"selected units", [&] { return std::make_unique<CSelectedCubesDlg>(wall, UnitSelection{{0, 0}}); }},
        {"device status", [] { return std::make_unique<CDevStatusDlg>(); }},
        {"engine id", [] { return std::make_unique<CLboCubeIdDlg>(1, 1, L"RT_CUBE.c0_0", L"RT_WALL.labels"); }},
        {"colour", [] { return std::make_unique<CLcdTrimDlg>(LcdTrim::Colour, L"RT_CUBE.c0_0", L"RT_WALL.labels"); }},
        {"unit addresses", [&] { return std::make_unique<CDlgGetCubeIP>(wall, L"RT_CUBE.c0_0"); }},
    };
    for (const auto &[name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> dlg = make();
        dlg->show();
        QCoreApplication::processEvents();
        QWidget *client = dlg->findChild<QWidget *>(QStringLiteral("SUIDialogClient"));
        ASSERT_NE(client, nullptr);
        int texts = 0;
        for (QWidget *w : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<QLabel *>(w) && !qobject_cast<QCheckBox *>(w))
                continue;
            ++texts;
            EXPECT_GT(qGray(w->palette().color(QPalette::WindowText).rgb()), 170) << w->objectName().toStdString();
        }
        EXPECT_GT(texts, 0) << "the dialog has labels";
        const QImage shot = dlg->grab().toImage();
        EXPECT_LT(qGray(shot.pixel(3, shot.height() - 3)), 90) << "its ground is dark";
    }
}

} // namespace procinfo_tests

namespace procinfo_tests {

// Under a real window manager, the processor lists drop down under their
// boxes on the screen (they dropped at the screen's top-left corner), the
// dialog run as the wall view runs it (exec, on a canvas of a main window).
// The box's place is where the X server put the dialog plus the box's place
// in it. Skipped without openbox or an X display (the program's _wm ctest
// entry has both).
TEST_F(ProcessorInfo, UnderAWindowManagerTheProcessorListDropsUnderItsBox)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    QWidget *canvas = new QWidget(&mainWindow);
    canvas->setGeometry(200, 150, 800, 600);
    canvas->show();
    CProcessorInfoDlg dlg(L"10.0.0.1", Wall(), canvas);
    bool looked = false;
    ASSERT_TRUE(walltest::WithNextModal<CProcessorInfoDlg>([&] { dlg.exec(); }, [&](CProcessorInfoDlg &shown) {
        looked = true;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, uitest::kWmWaitMs));
        shown.ToggleButton()->click();
        for (const CStatusPanesDlg::Pane pane : {CStatusPanesDlg::Left, CStatusPanesDlg::Right}) {
            SCOPED_TRACE(pane == CStatusPanesDlg::Left ? "left list" : "right list");
            QComboBox *box = shown.Selector(pane);
            box->showPopup();
            QWidget *popup = box->view()->window();
            ASSERT_TRUE(uitest::WaitFor([&] { return popup->isVisible() && uitest::XWindowPlace(popup).has_value(); }));
            const std::optional<QPoint> dialogAt = uitest::XWindowPlace(&shown), popupAt = uitest::XWindowPlace(popup);
            ASSERT_TRUE(dialogAt && popupAt);
            const QPoint boxAt = *dialogAt + box->mapTo(&shown, QPoint(0, 0));
            // Qt drops the list below the box, or over it where the screen's
            // bottom is near; either way in the box's column.
            EXPECT_LE(std::abs(popupAt->x() - boxAt.x()), 8)
                << "the list at " << popupAt->x() << "," << popupAt->y() << ", its box at " << boxAt.x() << "," << boxAt.y();
            EXPECT_TRUE(popupAt->y() >= boxAt.y() - popup->height() && popupAt->y() <= boxAt.y() + box->height() + 8)
                << "the list at " << popupAt->y() << ", its box at " << boxAt.y();
            if (pane == CStatusPanesDlg::Left) {
                // The list painted for the picture.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, uitest::kWmWaitMs));
                QCoreApplication::processEvents();
                EXPECT_TRUE(uitest::SaveScreen(QStringLiteral("processor_status_list.png")));
            }
            box->hidePopup();
            ASSERT_TRUE(uitest::WaitFor([&] { return !popup->isVisible(); }));
        }
    }));
    EXPECT_TRUE(looked);
}

} // namespace procinfo_tests

namespace procinfo_tests {

// Processors that share one address (the demo's three on 127.0.0.1) are
// each listed by their stored name with the address, and the window opens
// on the processor of the unit acted on; a processor without a name is
// listed by its address.
TEST_F(ProcessorInfo, ProcessorsSharingAnAddressAreListedByTheirNames)
{
    const auto named = [](const wchar_t *id, const wchar_t *name) {
        auto p = Processor(id, L"127.0.0.1", {});
        p->name = name;
        return p;
    };
    processors->records = {
        named(L"RT_PROCESSOR.orv", L"Demo ORV 600T"),
        named(L"RT_PROCESSOR.q", L"Demo Q Series"),
        named(L"RT_PROCESSOR.sim", L" Demo described processor "),
        Processor(L"RT_PROCESSOR.unnamed", L"10.0.0.9", {}),
    };
    const struct {
        const wchar_t *actedOn;
        const char *shown;
    } cases[] = {
        {L"RT_PROCESSOR.orv", "Demo ORV 600T (127.0.0.1)"},
        {L"RT_PROCESSOR.q", "Demo Q Series (127.0.0.1)"},
        {L"RT_PROCESSOR.sim", "Demo described processor (127.0.0.1)"},
        {L"RT_PROCESSOR.unnamed", "10.0.0.9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        CProcessorInfoDlg dlg(L"", Wall(), nullptr, c.actedOn);
        // In the boards' order (by host); the names are what matters here.
        QStringList listed = Items(dlg.Selector(CStatusPanesDlg::Left));
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("10.0.0.9"), QStringLiteral("Demo ORV 600T (127.0.0.1)"),
                                       QStringLiteral("Demo Q Series (127.0.0.1)"),
                                       QStringLiteral("Demo described processor (127.0.0.1)")}));
        EXPECT_EQ(dlg.Selector(CStatusPanesDlg::Left)->currentText().toStdString(), c.shown);
        dlg.show();
        EXPECT_TRUE(Holds(rec->Bodies(0x5008).back(), c.actedOn)) << "asked about the processor acted on";
    }
}

} // namespace procinfo_tests
