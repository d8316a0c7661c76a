// Screenshots of the manager's windows on a real X server (Xvfb through
// xvfb-run), saved in build/artifacts/services_manager/: the main window on
// the status page with a stopped, a starting-up and a running service, the
// master page, the preview page with "ORV 600T", the GB28181 page with two
// lower platforms, and the parameter dialog. The checks look at the regions
// a user reads (the strip's pictures, each row's text and button, the tab
// cells, the grid's rows), not at exact pixels.
#include "Fakes.h"
#include "PageFixture.h"

#include "app/MainDialog.h"
#include "gb28181/PlatformFile.h"
#include "gb28181/PlatformParam.h"
#include "pages/GbPage.h"
#include "pages/PreviewPage.h"
#include "pages/StatusPage.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QDir>
#include <QFontMetrics>
#include <QTest>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {

// Takes the picture, stores it as an artifact and returns it for the checks. The image is returned
// even when saving failed, so the other checks still run.
QImage Shot(QWidget *w, const char *name)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    // Lets pending layout and paint events run first; otherwise the picture could show the window
    // before its last change.
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
    return image;
}

// The region of a child in the window's picture.
QRect RegionOf(QWidget *window, QWidget *child)
{
    // Gives the child's place in the coordinates of the grabbed picture. mapTo() needs window to
    // be an ancestor of child.
    return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

// Pixels in r far from the colour at its top-left corner (text, drawing).
int Ink(const QImage &image, const QRect &r)
{
    // The top-left pixel is taken as the background, so the region has to begin on plain ground
    // inside the image. Callers shrink a region that has a border, or the frame itself would count
    // as ink.
    const QRgb bk = image.pixel(r.left(), r.top());
    int n = 0;
    // right() and bottom() of a QRect are its last pixels, hence the inclusive comparison. A
    // region reaching past the picture is cut off at its edge.
    for (int y = r.top(); y <= r.bottom() && y < image.height(); ++y)
        for (int x = r.left(); x <= r.right() && x < image.width(); ++x)
            n += uitest::Near(image.pixel(x, y), bk, 40) ? 0 : 1;
    return n;
}

QRgb Centre(const QImage &image, const QRect &r) { return image.pixel(r.center()); }
// Wide limits, so that shading or a changed picture still passes: (200, 60, 50) is reddish, while
// yellow is not, because of its high green part.
bool Reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110; }
bool Greenish(QRgb c) { return qGreen(c) > 130 && qRed(c) < 110 && qBlue(c) < 130; }

class Screenshots : public PageFixture {
protected:
    void SetUp() override
    {
        // The base comes first, then the settings, platform and state files, and the dialog last,
        // since it has to find them when it is built and shown.
        PageFixture::SetUp();
        PutSettings("<item oid=\"SERVERIP\"><serverip><item value=\"0.0.0.0:8989\"/></serverip></item>"
                    "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                    "<item oid=\"MASTER_SRV_PASSWORD\" value=\"secret\"/>"
                    "<item oid=\"PREVIEW_SRV_PORT\" value=\"6060\"/>"
                    "<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"><device><item value=\"orv.600t\"/>"
                    "<item value=\"orv.300n\"/><item value=\"q.series\"/></device></item>"
                    "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.10\"/>"
                    "<item oid=\"PREVIEW_CARD_PORT\" value=\"7070\"/>"
                    "<item oid=\"DECODER_CARD_IP1\" value=\"127.0.0.11\"/>"
                    "<item oid=\"DECODER_CARD_IP2\" value=\"0.0.0.0\"/>"
                    "<item oid=\"DECODER_CARD_PORT\" value=\"5000\"/>"
                    "<item oid=\"GB28181_SRV_PORT\" value=\"6071\"/><item oid=\"GB28181_SIP_PORT\" value=\"5060\"/>");
        std::vector<V3RD_RESOURCE_SERVER> platforms(2);
        // The index is the last digit of each id. The south hall, with index 1, thereby gets the
        // SubID named in the state file written below, and the north hall has no entry there.
        for (int i = 0; i < 2; ++i) {
            platforms[i].oid = L"GB28181.HostIp." + std::to_wstring(i);
            platforms[i].name = i == 0 ? L"North hall" : L"South hall";
            platforms[i].model = L"GB28181";
            platforms[i].extra = {{L"SubIP", L"127.0.0." + std::to_wstring(20 + i)},
                                  {L"SubID", L"5181000000132000000" + std::to_wstring(i)},
                                  {L"GBID", L"5181000000200000000" + std::to_wstring(i)},
                                  {L"SubPort", L"5060"}};
        }
        gb::PlatformFile(settings::PathOf(settings::kPlatformFile)).Write(platforms);
        // The GB28181 service found three of the south hall's cameras refused.
        ASSERT_TRUE(plexa::os::WriteFileAtomic(std::filesystem::path(settings::PathOf(settings::kPlatformStateFile)),
                                               "<result><GB28181PlatformState><item SubID=\"51810000001320000001\" "
                                               "refused=\"3\" last=\"\"/></GB28181PlatformState></result>"));
        dlg_ = std::make_unique<CQSVServiceMgrDlg>(ControlDeps{source_, init_, runner_, clock_});
        dlg_->SetPollInterval(std::chrono::milliseconds(0));
        dlg_->show();
    }
    void TearDown() override
    {
        // The dialog goes before the base cleans up, and before the fakes it was given, which are
        // members of this fixture.
        dlg_.reset();
        PageFixture::TearDown();
    }
    // Tabs are chosen by position: 0 is the status page, 1 the master, 2 the preview and 3 the
    // GB28181 page.
    void SelectTab(int i) { dlg_->Tabs()->SelectTab(dlg_->Tabs()->GetTabHandleByIndex(i)); }

    FakeStateSource source_;
    FakeInitStatus init_;
    FakeClock clock_;
    RecordingRunner runner_{&clock_};
    // Declared last, so it is also destroyed first should TearDown not have reset it.
    std::unique_ptr<CQSVServiceMgrDlg> dlg_;
};

} // namespace

TEST_F(Screenshots, StatusPageWithStoppedStartingUpAndRunningServices)
{
    dlg_->OnStateChanged(Service::Master, state::kInitialised);
    dlg_->OnStateChanged(Service::Preview, state::kStopped);
    dlg_->OnStateChanged(Service::Preview, state::kRunning); // starting up: the strip keeps "stopped"
    dlg_->OnStateChanged(Service::GB28181, state::kStopped);
    SelectTab(0);
    const QImage image = Shot(dlg_.get(), "main_status_page.png");
    // The centre of each picture is enough to tell its colour. Only the initialised master may be
    // green; preview has reached running without being initialised and must still be red.
    const QRgb master = Centre(image, RegionOf(dlg_.get(), dlg_->StripImage(Service::Master)));
    const QRgb preview = Centre(image, RegionOf(dlg_.get(), dlg_->StripImage(Service::Preview)));
    const QRgb gb = Centre(image, RegionOf(dlg_.get(), dlg_->StripImage(Service::GB28181)));
    EXPECT_TRUE(Greenish(master)) << std::hex << master;
    EXPECT_TRUE(Reddish(preview)) << std::hex << preview;
    EXPECT_TRUE(Reddish(gb)) << std::hex << gb;
    for (Service s : kAllServices) {
        // Ten pixels prove that something is drawn in the label, the state text and the button,
        // not what it says.
        EXPECT_GT(Ink(image, RegionOf(dlg_.get(), dlg_->StripLabel(s))), 10);
        EXPECT_GT(Ink(image, RegionOf(dlg_.get(), dlg_->StatusPage()->StateText(s))), 10);
        EXPECT_GT(Ink(image, RegionOf(dlg_.get(), dlg_->StatusPage()->Button(s))), 10);
    }
    // The four tab cells carry their captions.
    for (int i = 0; i < 4; ++i) {
        // The rectangle is relative to the tab control and has to be moved into window coordinates
        // before it can be looked up in the picture.
        const ui::CRect r = dlg_->Tabs()->GetTabRect(dlg_->Tabs()->GetTabHandleByIndex(i));
        const QRect cell(dlg_->Tabs()->mapTo(dlg_.get(), QPoint(r.left, r.top)), QSize(r.Width(), r.Height()));
        // Four pixels are cut off on each side so that the cell's frame does not count as its
        // caption.
        EXPECT_GT(Ink(image, cell.adjusted(4, 4, -4, -4)), 10) << i;
    }
    // ... whole: each caption fits inside its tab's padding, as drawn.
    const QFont *tabFont = ui::GlobalManager::GetFont(101410);
    // The font is needed to measure the captions as they are drawn; without it the loop below
    // would dereference null.
    ASSERT_NE(tabFont, nullptr);
    const ui::CRect pad = dlg_->Tabs()->GetTabPadding();
    for (int i = 0; i < 4; ++i) {
        const auto tab = dlg_->Tabs()->GetTabHandleByIndex(i);
        const QString caption = dlg_->Tabs()->GetTabText(tab);
        // The width left for the text. With a cell 100 wide and 10 of padding on both sides, 80
        // would remain.
        const int room = dlg_->Tabs()->GetTabRect(tab).Width() - pad.left - pad.right;
        // elidedText() returns the text unchanged if it fits and shortens it with an ellipsis if
        // not, so equality means that the whole caption is visible.
        EXPECT_EQ(QFontMetrics(*tabFont).elidedText(caption, Qt::ElideRight, room).toStdString(), caption.toStdString())
            << "room " << room;
    }
}

TEST_F(Screenshots, MasterPreviewAndGb28181Pages)
{
    SelectTab(1);
    Shot(dlg_.get(), "main_master_page.png");
    SelectTab(2);
    // The stored word orv.600t has to appear as its display name, which shows that the page was
    // filled from the settings file.
    CSUIComboBox *model = dlg_->PreviewPage()->ModelList();
    EXPECT_EQ(model->currentText(), "ORV 600T");
    const QImage preview = Shot(dlg_.get(), "main_preview_page.png");
    // The three pixels taken off keep the combo box's border out of the count.
    EXPECT_GT(Ink(preview, RegionOf(dlg_.get(), model).adjusted(3, 3, -3, -3)), 10);
    SelectTab(3);
    const QImage gb = Shot(dlg_.get(), "main_gb28181_page.png");
    CSUIListCtrl *list = dlg_->GbPage()->List();
    ASSERT_EQ(list->GetItemCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QRect r;
        ASSERT_TRUE(list->GetItemRect(row, &r));
        // Item rectangles are relative to the list's viewport, which does not include the header,
        // so the mapping starts from the viewport and not from the list.
        const QRect inWindow(list->viewport()->mapTo(dlg_.get(), r.topLeft()), r.size());
        EXPECT_GT(Ink(gb, inWindow.adjusted(2, 2, -2, -2)), 20) << row;
    }
    // Scrolled to the catalogue column: the south hall's refusals show, the
    // north hall's cell is empty.
    QRect cells[2];
    for (int row = 0; row < 2; ++row)
        ASSERT_TRUE(list->CalculateCellRect(6, row, cells[row]));
    const QImage scrolled = Shot(dlg_.get(), "main_gb28181_page_catalogue.png");
    for (int row = 0; row < 2; ++row) {
        const QRect inWindow(list->viewport()->mapTo(dlg_.get(), cells[row].topLeft()), cells[row].size());
        if (row == 0) {
            // Zero means that the cell is one even colour. The trimmed edge keeps grid lines out;
            // a "0" written for a platform without refusals would fail here.
            EXPECT_EQ(Ink(scrolled, inWindow.adjusted(3, 3, -3, -3)), 0);
        } else {
            EXPECT_GT(Ink(scrolled, inWindow.adjusted(3, 3, -3, -3)), 20);
        }
    }
}

TEST_F(Screenshots, ParameterDialog)
{
    // A null record opens the dialog for a new platform, so the rows carry their defaults and
    // there is text to see.
    gb::CGB28181PlatformParam dlg(nullptr);
    dlg.show();
    const QImage image = Shot(&dlg, "parameter_dialog.png");
    int rows = 0;
    for (const wchar_t *oid : {L"DeviceName", L"ProtocolType", L"GBID", L"SubID", L"InviteType", L"SubIP", L"SubPort"}) {
        CMFCPropertyGridProperty *row = dlg.Grid()->FindRow(oid);
        ASSERT_NE(row, nullptr) << std::wstring(oid).size();
        ++rows;
    }
    EXPECT_EQ(rows, 7);
    // The limit is higher than for a single label because the region holds the names and values of
    // seven rows.
    EXPECT_GT(Ink(image, RegionOf(&dlg, dlg.Grid()).adjusted(4, 4, -4, -4)), 200);
    EXPECT_GT(Ink(image, RegionOf(&dlg, dlg.OkButton())), 10);
}
