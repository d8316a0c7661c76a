// Screenshots of the XML property grid under Xvfb (build/artifacts/ui/): the
// real master's system options, and a description holding every row kind
// with a radio group's list open. Checked for the row pitch (font height +
// 12), bold group names, the description box, the colour swatch, the check
// box and a button row's button.
#include "CoreWallFixture.h"
#include "UiTestSupport.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QCL_SoftwareUI/XmlUiModel.h>

#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The picture is read from the screen rather than rendered from the widget, so an open drop-down
// lying over the dialog is captured too, and the window has to be exposed first. The wait runs the
// event loop, which lets pending repaints reach the screen. RGB32 has no alpha to upset the pixel
// comparisons.
QImage GridShotGrab(QWidget *w)
{
    QTest::qWait(300);
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    return w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// It returns void because ASSERT_TRUE leaves the function with a plain return. A failed save ends
// only this helper; the calling test fails but goes on to its checks.
void GridShotSave(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Pixels in a rectangle that differ from a colour.
int GridShotInk(const QImage &image, const QRect &r, QRgb background)
{
    int n = 0;
    // QRect's right() and bottom() are the last pixels inside it, hence the <=. The bounds are cut
    // to the image, so a rectangle wholly outside it counts 0 instead of reading invalid pixels.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            n += uitest::Near(image.pixel(x, y), background, 24) ? 0 : 1;
    return n;
}

// The grid's rectangle of a row in the grabbed picture of the dialog.
QRect GridShotRow(CXMLPropertyGridCtrl *grid, CMFCPropertyGridProperty *row, QWidget *shot)
{
    // GetRect() is relative to the grid's viewport while the picture starts at the dialog's
    // corner, so the row is shifted by the viewport's place in the dialog.
    const QPoint at = grid->viewport()->mapTo(shot, QPoint(0, 0));
    return row->GetRect().translated(at);
}

// Checks what both pictures must show: rows one pitch apart, group names in
// bold (more ink than the same text plain), the description box.
void CheckGridShot(const QImage &shot, CXMLPropertyGridCtrl *grid, QWidget *dlg)
{
    const int pitch = QFontMetrics(grid->font()).height() + 12;
    EXPECT_EQ(grid->GetRowHeight(), pitch);
    const auto rows = grid->VisibleRows();
    // The pitch loop needs neighbours to compare. With fewer rows this returns from the helper,
    // and the later checks here do not run.
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Rows with an empty rectangle have no usable top, so a pair is compared only when both
        // rows have an area.
        if (!rows[i]->GetRect().isEmpty() && !rows[i - 1]->GetRect().isEmpty()) {
            EXPECT_EQ(rows[i]->GetRect().top() - rows[i - 1]->GetRect().top(), pitch);
        }
    }
    // A group's name is drawn bold: as wide as the bold font makes it.
    for (CMFCPropertyGridProperty *r : rows)
        if (r->IsGroup()) {
            const QRect row = GridShotRow(grid, r, dlg);
            // Two pixels are cut from the top and bottom of the row, so that lines drawn along its
            // edges are not measured as text.
            const QRect name(row.left(), row.top() + 2, grid->GetLeftColumnWidth(), row.height() - 4);
            // The background is sampled near the right end of the name column at mid height. This
            // relies on the name being short enough not to reach that pixel.
            const QRgb back = shot.pixel(name.right() - 2, name.center().y());
            int left = -1, right = -1;
            // The scan starts one row height in from the left, so whatever is drawn in the row's
            // first square does not widen the measured name. Left and right end up as the first
            // and last pixel columns with ink.
            for (int x = name.left() + row.height(); x < name.right(); ++x)
                for (int y = name.top(); y < name.bottom(); ++y)
                    if (!uitest::Near(shot.pixel(x, y), back, 40)) {
                        left = left < 0 ? x : left;
                        right = x;
                    }
            const QString text = QString::fromStdWString(r->GetName());
            const int boldWidth = QFontMetrics(grid->GetBoldFont()).tightBoundingRect(text).width();
            const int plainWidth = QFontMetrics(grid->font()).tightBoundingRect(text).width();
            // If both fonts gave the same width, the measurement below could not tell bold from
            // plain, so the difference is checked first.
            EXPECT_GT(boldWidth, plainWidth);
            ASSERT_GE(left, 0) << "the group name";
            // The limit is the midpoint of the two widths, rounded up. With a bold width of 60 and
            // a plain width of 54 it is (60 + 54 + 1) / 2 = 57: text drawn plain fails at 54,
            // while bold text may lose up to 3 pixels to faint edges.
            EXPECT_GE(right - left + 1, (boldWidth + plainWidth + 1) / 2) << text.toStdString();
            // One group is enough: the loop ends after the first group row.
            break;
        }
    // The description box below the list, with the selected row's name and text.
    const QRect list = grid->GetListRect();
    const QPoint at = grid->viewport()->mapTo(dlg, QPoint(0, 0));
    // The rectangle is inset from the box's edges so that its border is not counted as ink; its
    // bottom right corner then serves as the background sample.
    const QRect descr(at.x() + list.left() + 4, at.y() + list.bottom() + 6, list.width() - 8,
                      grid->GetShownDescriptionHeight() - 8);
    EXPECT_GT(grid->GetShownDescriptionHeight(), pitch);
    EXPECT_GT(GridShotInk(shot, descr, shot.pixel(descr.right() - 2, descr.bottom() - 2)), 30) << "description text";
}

// Sizes and column width are fixed, so the pictures are laid out alike from run to run. The
// description area must be on, with more than one text row, because CheckGridShot expects the box
// to be taller than one row pitch.
CXMLPropertyGridCtrl *MakeShotGrid(CSUIDialog &dlg)
{
    dlg.resize(620, 640);
    auto *grid = new CXMLPropertyGridCtrl(nullptr, dlg.Client());
    grid->setGeometry(8, 8, 590, 580);
    grid->EnableDescriptionArea(true);
    grid->SetDescriptionRows(3);
    grid->SetColumnWidth(230);
    return grid;
}

class XmlGridShots : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        // This comes before the base set-up and before a test creates its dialog, since Qt widgets
        // need an application object.
        uitest::App();
        // Without the macro, a fatal failure inside the base SetUp would only return from that
        // function. Here it ends this one as well, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(e2e::CoreWallE2E::SetUp());
    }
};

} // namespace

TEST_F(XmlGridShots, TheMastersSystemOptions)
{
    std::wstring ui;
    ASSERT_EQ(GetSysOptionXmlUI(ui, e2e::kE2eWaitMs), qsvtest::Master(0));
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("System options"));
    CXMLPropertyGridCtrl *grid = MakeShotGrid(dlg);
    dlg.show();
    dlg.move(40, 40);
    // The grab reads screen pixels, so the dialog must really be on the screen before anything is
    // captured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(grid->UpdateXML(ui), 1);
    // The layout is brought up to date before rows are picked and measured, because the checks
    // rely on their rectangles.
    grid->AdjustLayout();
    const auto rows = grid->VisibleRows();
    // The first row that is not a group is selected, to give the description box the text that
    // CheckGridShot looks for.
    for (CMFCPropertyGridProperty *r : rows)
        if (!r->IsGroup()) {
            grid->SetCurSel(r);
            break;
        }
    const QImage shot = GridShotGrab(&dlg);
    GridShotSave(shot, "xml_grid_system_options.png");
    CheckGridShot(shot, grid, &dlg);
}

// A yes/no row described as the wall view describes its questions: its
// default given as 0. The description box names the choice, not the number.
TEST_F(XmlGridShots, AYesNoRowsDescriptionNamesItsDefaultChoice)
{
    // The default "0" equals neither option's oid, which are "true" and "false". The grid has to
    // read it as false and then look up that option's name, "No"; a plain comparison of strings
    // would find no option.
    std::wstring text =
        L"<xml_ui version=\"1\"><param><item oid=\"TileAsk\" name=\"Ask before tiling windows\" type=\"string\" "
        L"ui=\"combox\" value=\"false\"><desc oid=\"\" name=\"Asks whether to tile the selected windows\"/>"
        L"<default>0</default><option><item oid=\"true\" name=\"Yes\"/><item oid=\"false\" name=\"No\"/>"
        L"</option></item></param></xml_ui>";
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Wall view"));
    CXMLPropertyGridCtrl *grid = MakeShotGrid(dlg);
    dlg.show();
    dlg.move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(grid->UpdateXML(text), 1);
    grid->AdjustLayout();
    CMFCPropertyGridProperty *row = grid->FindRow(L"TileAsk");
    ASSERT_NE(row, nullptr);
    grid->SetCurSel(row);
    const QImage shot = GridShotGrab(&dlg);
    GridShotSave(shot, "xml_grid_yes_no_default.png");
    const std::wstring &d = row->GetDescription();
    EXPECT_NE(d.find(L": No"), std::wstring::npos) << std::string(d.begin(), d.end());
    // The raw number must not appear as the default, even next to the right name.
    EXPECT_EQ(d.find(L": 0"), std::wstring::npos);
    EXPECT_NE(d.find(L"Asks whether to tile"), std::wstring::npos);
    EXPECT_EQ(d.find(L",\n"), std::wstring::npos) << "no comma before the description's line";
}

TEST_F(XmlGridShots, EveryRowKindWithARadioGroupOpen)
{
    // The two groups take the rows Source and File by their oids, and the radio group Input offers
    // those groups as its choices, with Stream chosen. Only Name carries a description, which is
    // why the test selects that row for the description box check.
    std::wstring text =
        L"<xml_ui version=\"1\"><param>"
        L"<item oid=\"Name\" name=\"Name\" value=\"Lobby wall\"><desc oid=\"d1\" name=\"The name operators see\"/></item>"
        L"<item oid=\"Password\" name=\"Password\" ui=\"password\" value=\"secret\"/>"
        L"<item oid=\"M.IPAddr\" name=\"Address\" ui=\"ipedit\" value=\"127.0.0.1\"/>"
        L"<item oid=\"Notes\" name=\"Notes\" ui=\"multiedit\" value=\"two\nlines\"/>"
        L"<item oid=\"Mode\" name=\"Mode\" ui=\"combox\" type=\"string\" value=\"b\"><option><item oid=\"a\" name=\"Auto\"/>"
        L"<item oid=\"b\" name=\"Manual\"/></option></item>"
        L"<item oid=\"Days\" name=\"Days\" ui=\"checkbox_combox\" value=\"Mon; Tue\"><option><item oid=\"Mon\" name=\"Mon\"/>"
        L"<item oid=\"Tue\" name=\"Tue\"/><item oid=\"Wed\" name=\"Wed\"/></option></item>"
        L"<item oid=\"Baud\" name=\"Baud rate\" ui=\"baudrate\" value=\"9600,n,8,1\"><option><item oid=\"9600,n,8,1\" "
        L"name=\"9600,n,8,1\"/></option></item>"
        L"<item oid=\"Port\" name=\"Serial port\" ui=\"comlist\" value=\"COM1\"/>"
        L"<item oid=\"Level\" name=\"Level\" ui=\"slider\" type=\"int\" value=\"40\"><min>0</min><max>100</max></item>"
        L"<item oid=\"Count\" name=\"Count\" ui=\"spin\" type=\"int\" value=\"3\"><min>0</min><max>10</max></item>"
        L"<item oid=\"Gain\" name=\"Gain\" ui=\"spinslider\" type=\"float\" value=\"0.5\"><min>0</min><max>2</max></item>"
        L"<item oid=\"Offset\" name=\"Offset\" ui=\"hsrollbar\" value=\"5\"><min>0</min><max>10</max></item>"
        L"<item oid=\"Enabled\" name=\"Enabled\" ui=\"checkbox\" value=\"1\"/>"
        L"<item oid=\"Colour\" name=\"Colour\" ui=\"colorpicker\" value=\"255\"/>"
        L"<item oid=\"Start\" name=\"Start\" ui=\"timeedit\" value=\"2026-01-02 03:04:05\"/>"
        L"<item oid=\"Apply\" name=\"Apply\" ui=\"button\"><option><item oid=\"go\" name=\"Apply now\"/></option></item>"
        L"<item oid=\"Source\" name=\"Source\" value=\"rtsp://127.0.0.1/a\"/><item oid=\"File\" name=\"File\" "
        L"value=\"a.mp4\"/>"
        L"</param><group>"
        L"<item oid=\"Stream\" name=\"Stream\"><list><item oid=\"Source\"/></list></item>"
        L"<item oid=\"Local\" name=\"Local file\"><list><item oid=\"File\"/></list></item>"
        L"</group><radiogroup>"
        L"<item oid=\"Input\" name=\"Input\" value=\"Stream\"><list><item>Stream</item><item>Local</item></list></item>"
        L"</radiogroup></xml_ui>";
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Device options"));
    CXMLPropertyGridCtrl *grid = MakeShotGrid(dlg);
    // The dialog and grid are made taller than MakeShotGrid leaves them, to give this longer list
    // more room.
    dlg.resize(620, 760);
    grid->setGeometry(8, 8, 590, 700);
    dlg.show();
    dlg.move(40, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(grid->UpdateXML(text), 1);
    grid->AdjustLayout();
    grid->SetCurSel(grid->FindRow(L"Name"));
    // The radio group's list dropped down.
    CMFCPropertyGridProperty *radio = grid->FindRow(L"Input");
    ASSERT_NE(radio, nullptr);
    // The row must be in edit mode before its combo box is asked for and its button clicked; both
    // steps below work on that editor.
    ASSERT_TRUE(grid->EditItem(radio));
    ASSERT_NE(radio->GetComboWnd(), nullptr);
    radio->OnClickButton(radio->GetButtonRect().center());
    QTest::qWait(200);
    const QImage shot = GridShotGrab(&dlg);
    GridShotSave(shot, "xml_grid_every_kind.png");
    // Taken with the list open, checked with it closed.
    radio->GetComboWnd()->hidePopup();
    grid->EndEditItem(false);
    grid->SetCurSel(grid->FindRow(L"Name"));
    const QImage closed = GridShotGrab(&dlg);
    CheckGridShot(closed, grid, &dlg);

    // The colour swatch is red (colour reference 255), the check box has ink,
    // the button row shows its button.
    const QRect colourRow = GridShotRow(grid, grid->FindRow(L"Colour"), &dlg);
    int red = 0;
    // The scan covers the first 40 pixels of the value column along the row's middle line. A
    // colour reference keeps red in its lowest byte, so 255 is pure red.
    for (int x = colourRow.left() + grid->GetLeftColumnWidth(); x < colourRow.left() + grid->GetLeftColumnWidth() + 40; ++x)
        red += uitest::Near(closed.pixel(x, colourRow.center().y()), qRgb(255, 0, 0), 30) ? 1 : 0;
    EXPECT_GT(red, 5) << "the colour swatch";
    // The cast also checks the row's kind: it gives null when the row is missing or when
    // ui="checkbox" produced another class.
    auto *check = dynamic_cast<CCheckBoxProp *>(grid->FindRow(L"Enabled"));
    ASSERT_NE(check, nullptr);
    const QRect box = check->CheckRect().translated(grid->viewport()->mapTo(&dlg, QPoint(0, 0)));
    // The background is taken 40 pixels to the right of the box at the same height, in the same
    // row, so only the box's own frame and mark count as ink.
    EXPECT_GT(GridShotInk(closed, box, closed.pixel(box.right() + 40, box.center().y())), 8) << "the check box";
    auto *button = dynamic_cast<CButtonProperty *>(grid->FindRow(L"Apply"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->Button(), nullptr);
    // Qt reports a widget as visible only if its ancestors are shown too, so this covers the
    // button's whole parent chain.
    EXPECT_TRUE(button->Button()->isVisible());
    EXPECT_EQ(button->Button()->text(), QString("Apply now"));
}
