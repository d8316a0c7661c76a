// The processor board status dialog as a user sees it, on a real X server
// (xvfb-run), against the fake master: both panes shown, two boards
// compared on the status tab with rows 2 and 4 selected in both, the focus
// elsewhere. Kept as build/artifacts/wall_view/processor_status.png. And the
// all-cubes grid of a wall of six units, one reading "异常" drawn on red
// (all_cubes.png).
#include "OptionTestSupport.h"
#include "WallTestSupport.h"

#include "../canvas/CanvasPrompts.h"
#include "../cubes/AllCubesStatusDlg.h"
#include "../cubes/CubeIpListDlg.h"
#include "../cubes/CubeStatusInfoDlg.h"
#include "../cubes/DevStatusDlg.h"
#include "../cubes/LboCubeDlgs.h"
#include "../cubes/LcdColourDlgs.h"
#include "../cubes/ProcessorInfoDlg.h"
#include "../cubes/SelectedCubesDlg.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace cube_shots {

class CubeShot : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SoftwareUI");
        master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            const bool second = Holds(q.body, L"10.0.0.5");
            std::wstring items;
            const std::pair<const wchar_t *, const wchar_t *> rows[] = {
                {L"Board temperature", second ? L"41 C" : L"38 C"}, {L"Fan speed", second ? L"3100 R/Min" : L"2950 R/Min"},
                {L"Power supply 1", L"OK"}, {L"Power supply 2", second ? L"Failed" : L"OK"},
                {L"Input signals", second ? L"3" : L"4"}, {L"Uptime", L"812 H"}};
            for (const auto &[k, v] : rows)
                items += L"<item oid=\"" + XmlEscaped(k) + L"\" value=\"" + XmlEscaped(v) + L"\"/>";
            return fake::Reply(0, L"<record><item oid=\"RT_PROCESSOR.hall\" type=\"4102\"><option>" + items +
                                      L"</option></item></record>");
        });
        auto *processors = new ListAgent(RT_PROCESSOR); // owned by the store
        auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        p->oid = L"RT_PROCESSOR.hall";
        p->type = RT_PROCESSOR;
        p->model = L"ModelA";
        p->ctrlstring = L"X://10.0.0.1:5000/";
        p->collect = {L"10.0.0.5"};
        processors->records.push_back(p);
        RegisterLocalResourceAgent(processors);
    }
};

// The wall "Control room" of processor "RT_PROCESSOR.hall".
std::shared_ptr<WALL_RESOURCE> HallWall()
{
    auto wall = MakeWall(L"RT_WALL.shot", L"Control room", 2, 2);
    WALL_PROCESSOR link;
    link.oid = L"RT_PROCESSOR.hall";
    wall->pro.push_back(link);
    return wall;
}

// The processor status dialog shown and expanded, its right pane on the
// second board, as the operator chooses it.
void ExpandOnTheSecondBoard(CProcessorInfoDlg &dlg)
{
    dlg.show();
    dlg.ToggleButton()->click();
    QComboBox *right = dlg.Selector(CStatusPanesDlg::Right);
    right->setCurrentIndex(1);
    emit right->activated(1);
}

// The window's picture, kept in the artifacts as `png`.
QImage SavePicture(QWidget &window, const char *png)
{
    const QImage shot = window.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/" + QString::fromLatin1(png)));
    return shot;
}

TEST_F(CubeShot, TheProcessorStatusDialog)
{
    CProcessorInfoDlg dlg(L"10.0.0.1", HallWall());
    ExpandOnTheSecondBoard(dlg);
    CKeepSelHighLightList *l = dlg.Grid(CStatusPanesDlg::Left);
    l->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    l->SetItemState(3, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    dlg.RefreshButton()->setFocus();
    // The expanded dialog's new size comes back from the window system: the
    // picture is taken once the right grid's checked cell lies inside it.
    CKeepSelHighLightList *r = dlg.Grid(CStatusPanesDlg::Right);
    QPoint at;
    ASSERT_TRUE(SpinUntil([&] {
        QRect cell;
        if (!r->isVisible() || !r->GetSubItemRect(3, 1, ui::LVIR_LABEL, &cell))
            return false;
        at = r->viewport()->mapTo(&dlg, QPoint(cell.right() - 3, cell.center().y()));
        return dlg.rect().contains(at) && r->viewport()->rect().contains(cell.center());
    }));
    QCoreApplication::processEvents();
    const QImage shot = SavePicture(dlg, "processor_status.png");
    // Dark as the client's other windows: the processor boxes and the
    // buttons too, under the skin's caption.
    EXPECT_EQ(uitest::LightPlainControls(&dlg), std::vector<std::string>{});
    EXPECT_GT(uitest::CaptionInk(shot, dlg.Client()), 50) << "the skin's caption";
    // Both grids hold their rows; the mirrored rows are highlighted on the right.
    EXPECT_EQ(l->GetItemCount(), 6);
    EXPECT_EQ(r->GetItemCount(), 6);
    EXPECT_NE(r->GetItemState(3, ui::LVIS_SELECTED), 0u);
    ASSERT_TRUE(QRect(QPoint(), shot.size()).contains(at));
    EXPECT_TRUE(NearColour(shot.pixelColor(at), CKeepSelHighLightList::SelectedBack()));
}

// A board that gives no values, compared beside one that never answers: each
// pane says why it is empty (processor_status_empty.png).
TEST_F(CubeShot, TheProcessorStatusDialogWithEmptyPanes)
{
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code != 0x5008)
            return fake::Reply(0);
        if (Holds(q.body, L"10.0.0.5"))
            return std::nullopt; // never answered: the read times out
        return fake::Reply(0, L"<record><item oid=\"RT_PROCESSOR.hall\" type=\"4102\"><option/></item></record>");
    });
    CProcessorInfoDlg dlg(L"10.0.0.1", HallWall());
    ExpandOnTheSecondBoard(dlg);
    dlg.RefreshButton()->click();
    ASSERT_TRUE(SpinUntil([&] {
        return dlg.EmptyNote(CStatusPanesDlg::Right)->isVisible() &&
               dlg.rect().contains(dlg.Grid(CStatusPanesDlg::Right)->geometry().center());
    }));
    QCoreApplication::processEvents();
    const QImage shot = SavePicture(dlg, "processor_status_empty.png");
    EXPECT_TRUE(dlg.EmptyNote(CStatusPanesDlg::Left)->isVisible());
    EXPECT_EQ(dlg.EmptyNote(CStatusPanesDlg::Left)->text().toStdWString(), getLangDesc(kModuleName, L"IDS_STATUS_NO_ITEMS"));
    // Not read, and why: the master did not answer within the dialog's wait.
    const QString said = dlg.EmptyNote(CStatusPanesDlg::Right)->text();
    EXPECT_TRUE(said.startsWith(QString::fromStdWString(getLangDesc(kModuleName, L"IDS_STATUS_NOT_READ"))))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QString::fromStdWString(getLangDesc(kModuleName, L"IDS_STATUS_MASTER_SILENT")).arg(6)))
        << said.toStdString();
}

// The processor status page as the text family's driver answers it: the
// left board silent (the driver's words under "not read", wrapped inside the
// pane's first column), the right one read, its rows by their texts in the
// user's language, never the driver's key names
// (processor_status_driver_keys.png).
TEST_F(CubeShot, TheProcessorStatusPageShowsTheDriversKeysByTheirTexts)
{
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
    constexpr std::uint64_t silent = (std::uint64_t{0x20001} << 32) | 4098;
    static const std::wstring words = L"The processor did not answer the read of its input cards within 3 s.";
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x5008 && !Holds(q.body, L"10.0.0.5"))
            return fake::Reply(silent, L"", L"E.5");
        if (q.header.code == 0x5008)
            return fake::Reply(0, L"<record><item oid=\"RT_PROCESSOR.hall\" type=\"4102\"><option>"
                                  L"<item oid=\"InputCards\" value=\"2\"/><item oid=\"OutputCards\" value=\"2\"/>"
                                  L"<item oid=\"Version\" value=\"300\"/></option></item></record>");
        if (q.header.code == 0x5006)
            return fake::Reply(0, L"<record><response><record><item type=\"RT_PROCESSOR\"><action>GetDeviceAllOption"
                                  L"</action><status>" + std::to_wstring(silent) +
                                      L"</status><oid>RT_PROCESSOR.hall</oid><reason>" + words +
                                      L"</reason></item></record></response></record>");
        return fake::Reply(0);
    });
    CProcessorInfoDlg dlg(L"10.0.0.1", HallWall());
    ExpandOnTheSecondBoard(dlg);
    CKeepSelHighLightList *r = dlg.Grid(CStatusPanesDlg::Right);
    ASSERT_TRUE(SpinUntil([&] {
        return r->GetItemCount() == 3 && dlg.EmptyNote(CStatusPanesDlg::Left)->isVisible() &&
               dlg.rect().contains(r->geometry().center());
    }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = SavePicture(dlg, "processor_status_driver_keys.png");
    // The rows by their texts.
    const wchar_t *keys[] = {L"InputCards", L"OutputCards", L"Version"};
    for (int row = 0; row < 3; ++row) {
        const std::wstring text = getLangDesc(kModuleName, keys[row]);
        EXPECT_FALSE(text.empty()) << "no text for " << QString::fromWCharArray(keys[row]).toStdString();
        EXPECT_EQ(r->GetItemText(row, 0), text);
    }
    // The driver's words whole, with their stop, inside the first column:
    // no line of them crosses the line between the columns.
    QLabel *note = dlg.EmptyNote(CStatusPanesDlg::Left);
    EXPECT_TRUE(note->text().endsWith(QString::fromStdWString(words))) << note->text().toStdString();
    CKeepSelHighLightList *l = dlg.Grid(CStatusPanesDlg::Left);
    // Where the column line crosses the words' box, the box's ground hides it.
    const QRect box(note->mapTo(&dlg, QPoint(0, 0)), note->size());
    const int columnLine = l->viewport()->mapTo(&dlg, QPoint(l->GetColumnWidth(0), 0)).x();
    ASSERT_TRUE(box.left() < columnLine && columnLine < box.right()) << "the words span the column line";
    const QColor ground = l->OnGetCellBkColor(0, 0);
    int unlike = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        unlike += NearColour(shot.pixelColor(columnLine, y), ground) ? 0 : 1;
    EXPECT_LT(unlike * 3, box.height()) << "the column line runs through the words";
    // Every wrapped line of them inside the box.
    const QRect needed = note->fontMetrics().boundingRect(QRect(0, 0, note->contentsRect().width(), 10000),
                                                          Qt::TextWordWrap | Qt::AlignLeft, note->text());
    EXPECT_LE(needed.height(), note->contentsRect().height()) << "every line of the words is shown";
    EXPECT_EQ(shown.size(), 1u);
    CanvasPrompts::Instance().SetDeviceErrors({});
}

// The device status window (opened with Ctrl) on a processor board whose
// driver did not answer: no rows, and over the grid that the values could
// not be read and the driver's words the master passed up
// (device_status_not_read.png). The per-device result window is the
// test's.
TEST_F(CubeShot, TheDeviceStatusWindowSaysWhyABoardWasNotRead)
{
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
    constexpr std::uint64_t silent = (std::uint64_t{0x20001} << 32) | 0x1002;
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x5008)
            return fake::Reply(silent, L"", L"E.4");
        if (q.header.code == 0x5006)
            return fake::Reply(0, L"<record><response><record><item type=\"RT_PROCESSOR\"><action>GetDeviceAllOption"
                                  L"</action><status>" + std::to_wstring(silent) +
                                      L"</status><oid>RT_PROCESSOR.hall</oid><reason>the processor did not answer the "
                                      L"read of its input cards within 3 s</reason></item></record></response></record>");
        return fake::Reply(0);
    });
    auto wall = MakeWall(L"RT_WALL.shot", L"Control room", 2, 2);
    WALL_PROCESSOR link;
    link.oid = L"RT_PROCESSOR.hall";
    wall->pro.push_back(link);
    CDevStatusDlg dlg;
    dlg.show();
    dlg.ShowDevice(wall, L"10.0.0.1", RT_PROCESSOR);
    ASSERT_TRUE(SpinUntil([&] { return dlg.EmptyNote()->isVisible(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = SavePicture(dlg, "device_status_not_read.png");
    EXPECT_EQ(dlg.Grid()->GetItemCount(), 0);
    EXPECT_EQ(dlg.EmptyNote()->text(), QString::fromStdWString(getLangDesc(kModuleName, L"IDS_STATUS_NOT_READ")) +
                                           QStringLiteral("\nthe processor did not answer the read of its input cards "
                                                          "within 3 s"));
    EXPECT_EQ(dlg.windowTitle().toStdWString(), getLangDesc(kModuleName, L"IDD_DEVICE_STATUS"));
    EXPECT_EQ(shown.size(), 1u);
    // Light text over the grid's dark ground where the line stands.
    const QRect line(dlg.EmptyNote()->mapTo(&dlg, QPoint(0, 0)), QSize(dlg.EmptyNote()->width(), 30));
    int ink = 0;
    for (int x = line.left(); x < line.right(); ++x)
        for (int y = line.top(); y < line.bottom(); ++y)
            ink += qGray(shot.pixel(x, y)) > 120 ? 1 : 0;
    EXPECT_GT(ink, 30) << "the line is drawn";
    CanvasPrompts::Instance().SetDeviceErrors({});
}

// The display units' other dialogs, their labels light on the dark ground
// (unit_dialog_<name>.png).
TEST_F(CubeShot, TheUnitDialogs)
{
    auto wall = MakeWall(L"RT_WALL.units", L"Control room", 1, 2);
    for (int col = 0; col < 2; ++col) {
        WALL_CELL_ENTRY e;
        e.oid = L"RT_CUBE.c0_" + std::to_wstring(col);
        e.index.x = static_cast<std::uint32_t>(col);
        wall->lsp.push_back(e);
    }
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> dialogs = {
        {"status", [&] { return std::make_unique<CCubeStatusInfoDlg>(L"RT_CUBE.c0_0", wall, false, false); }},
        {"selected", [&] { return std::make_unique<CSelectedCubesDlg>(wall, UnitSelection{{0, 0}, {0, 1}}); }},
        {"device_status", [] { return std::make_unique<CDevStatusDlg>(); }},
        {"engine_id", [] { return std::make_unique<CLboCubeIdDlg>(1, 1, L"RT_CUBE.c0_0", L"RT_WALL.units"); }},
        {"colour", [] { return std::make_unique<CLcdTrimDlg>(LcdTrim::Colour, L"RT_CUBE.c0_0", L"RT_WALL.units"); }},
        {"addresses", [&] { return std::make_unique<CDlgGetCubeIP>(wall, L"RT_CUBE.c0_0"); }},
    };
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    for (const auto &[name, make] : dialogs) {
        std::unique_ptr<QWidget> dlg = make();
        dlg->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QImage shot = dlg->grab().toImage();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/unit_dialog_%1.png").arg(QLatin1String(name)))) << name;
        QWidget *client = dlg->findChild<QWidget *>(QStringLiteral("SUIDialogClient"));
        ASSERT_NE(client, nullptr);
        for (QLabel *label : client->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            EXPECT_GT(qGray(label->palette().color(QPalette::WindowText).rgb()), 170) << name;
    }
}

class AllCubesShot : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code != 0x5008)
                return fake::Reply(0);
            std::wstring items;
            const std::wstring open = L"oid=\"RT_CUBE.";
            int n = 0;
            for (auto at = q.body.find(open); at != std::wstring::npos; at = q.body.find(open, at + 1), ++n) {
                const std::wstring id = q.body.substr(at + 5, q.body.find(L'"', at + 5) - at - 5);
                items += L"<item oid=\"" + id + L"\"><option><item oid=\"Lamp hours\" value=\"" +
                         std::to_wstring(1200 + 37 * n) + L" H\"/><item oid=\"Temperature\" value=\"" +
                         std::to_wstring(38 + n) + L" C\"/><item oid=\"Fan\" value=\"" +
                         (n == 4 ? std::wstring(L"\u5f02\u5e38") : std::wstring(L"OK")) +
                         L"\"/><item oid=\"Firmware\" value=\"V2.1\"/></option></item>";
            }
            return fake::Reply(0, L"<record>" + items + L"</record>");
        });
    }
};

TEST_F(AllCubesShot, TheAllCubesGrid)
{
    auto wall = MakeWall(L"RT_WALL.shot", L"Control room", 2, 3);
    CDlgCubeAllStatus dlg(wall, false);
    dlg.resize(760, 320);
    dlg.show();
    dlg.OnModeChanged(1);
    dlg.OnQueryAll();
    ASSERT_EQ(dlg.Grid()->GetItemCount(), 6);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = SavePicture(dlg, "all_cubes.png");
    // The abnormal cell (row 4, column 3) is drawn on red, its neighbour on white.
    QRect bad, good;
    ASSERT_TRUE(dlg.Grid()->GetSubItemRect(4, 3, ui::LVIR_LABEL, &bad));
    ASSERT_TRUE(dlg.Grid()->GetSubItemRect(4, 2, ui::LVIR_LABEL, &good));
    const QImage grid = dlg.Grid()->viewport()->grab().toImage();
    const QColor red = grid.pixelColor(bad.right() - 3, bad.center().y());
    const QColor white = grid.pixelColor(good.right() - 3, good.center().y());
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 80);
    EXPECT_GT(white.green(), 200);
}

} // namespace cube_shots
