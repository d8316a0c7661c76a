// Screenshots of the two log windows under Xvfb with rows from the real
// master: kept in build/artifacts/logs_browser/ and checked by regions (the
// list's header and rows, the page labels, the five page buttons).
#include "LogsFixture.h"
#include "RoadFailures.h"
#include "UserFolders.h"

#include "user_log/UserLogDlg.h"
#include "warn_log/WarnLogDlg.h"

#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QScrollBar>

using namespace logse2e;
using warnlog::CUserLogDlg;
using warnlog::CWarnLogDlg;

namespace {

// Pixels of the region that differ clearly from its first pixel.
int Varied(const QImage &shot, const QRect &area)
{
    const QRect r = area.intersected(shot.rect());
    if (r.isEmpty())
        return 0;
    const QRgb base = shot.pixel(r.topLeft());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += uitest::Near(shot.pixel(x, y), base, 24) ? 0 : 1;
    return n;
}

QRect In(const QWidget *w, const QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

class LogWindowShots : public LogsE2E {
protected:
    int AdminLogins() const override { return 20; }
    std::vector<std::shared_ptr<STU_WARN_INFO>> Warnings() const override
    {
        return {Warning(90, 10, L"proc-a"), Warning(60, 0x12345, L"proc-b"), Warning(30, 11, L"matrix-c", RT_MATRIX)};
    }
    template <class Dialog> QImage Shoot(Dialog &dlg, const char *file)
    {
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_TRUE(Spin([&] { return !dlg.Busy(); }));
        // What the answers posted is laid out before the picture is taken.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        QDir().mkpath(PLEXA_ARTIFACT_DIR);
        EXPECT_TRUE(shot.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/%1").arg(file)));
        return shot;
    }
    template <class Dialog> void CheckCommon(Dialog &dlg, const QImage &shot, CSUIListCtrl *list,
                                             std::initializer_list<int> labels, std::initializer_list<int> buttons)
    {
        ASSERT_GT(list->GetItemCount(), 0);
        const QRect header = In(list->header(), &dlg);
        EXPECT_GT(Varied(shot, header), 100) << "the header's texts";
        QRect firstRow;
        list->GetItemRect(0, &firstRow);
        firstRow.moveTopLeft(list->viewport()->mapTo(&dlg, firstRow.topLeft()));
        EXPECT_GT(Varied(shot, firstRow), 100) << "the first row's texts";
        for (int id : labels) {
            auto *label = dlg.template Control<CSUIStatic>(id);
            EXPECT_FALSE(label->GetText().empty()) << id;
            EXPECT_GT(Varied(shot, In(label, &dlg)), 10) << "label " << id;
        }
        for (int id : buttons) {
            auto *b = dlg.template Control<CSUIButton>(id);
            EXPECT_EQ(b->size(), QSize(30, 30)) << id;
            EXPECT_GT(Varied(shot, In(b, &dlg)), 20) << "the page button's picture " << id;
        }
    }
};

TEST_F(LogWindowShots, TheUserLogWindowWithAPageOfRows)
{
    CUserLogDlg dlg;
    const QImage shot = Shoot(dlg, "user_log.png");
    CheckCommon(dlg, shot, dlg.List(), {CUserLogDlg::kCurrentPage, CUserLogDlg::kPageCount, CUserLogDlg::kEntryCount},
                {CUserLogDlg::kRefresh, CUserLogDlg::kFirst, CUserLogDlg::kPrevious, CUserLogDlg::kNext,
                 CUserLogDlg::kLast});
}

// Two refused logins among the rows: their long result shows whole, the
// list scrolling sideways. Kept as user_log_long_result.png.
class LongResultShots : public LogWindowShots {
protected:
    int AdminLogins() const override { return 3; }
    int WrongPasswordLogins() const override { return 2; }
};

TEST_F(LongResultShots, TheUserLogWindowWithALongResult)
{
    CUserLogDlg dlg;
    const QImage shot = Shoot(dlg, "user_log_long_result.png");
    CSUIListCtrl *list = dlg.List();
    ASSERT_GT(list->GetItemCount(), 0);
    for (int row = 0; row < list->GetItemCount(); ++row)
        EXPECT_FALSE(list->IsCellTextCut(row, 7)) << row;
    // Scrolled to its right end: the long result's end in view.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    // The scroll moves the viewport at once; only its posted repaint is left.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage scrolled = dlg.grab().toImage();
    EXPECT_TRUE(scrolled.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_long_result_scrolled.png")));
    (void)shot;
}

// Rows of administration and two refusals: the detail column names each
// change's record and says why a refusal was refused; a double click opens
// a row's whole detail. Kept as user_log_details.png and
// user_log_detail_window.png.
class DetailShots : public LogWindowShots {
protected:
    int AdminLogins() const override { return 0; }
    std::string LoggedActions() const override { return kAdministrationActions; }
    void BeforeClient() override { MakeAdministrationRows(master.port); }
};

TEST_F(DetailShots, TheUserLogWindowWithDetailsAndADetailWindow)
{
    CUserLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() > 0; }));
    dlg.Control<CSUIComboBox>(CUserLogDlg::kUser)->setCurrentIndex(0); // every user
    dlg.Control<CSUIButton>(CUserLogDlg::kQuery)->click();
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() >= 8; }));
    const QImage shot = Shoot(dlg, "user_log_details.png");
    CSUIListCtrl *list = dlg.List();
    int refused = -1;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        EXPECT_FALSE(list->GetItemText(row, 6).empty()) << row;
        if (list->GetItemText(row, 5) == warnlog::ActionText(L"COMMAND_CREATE_WINDOW"))
            refused = row;
    }
    ASSERT_GE(refused, 0);
    dlg.ShowDetail(refused);
    ASSERT_NE(dlg.DetailWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.DetailWindow()));
    QCoreApplication::processEvents(); // grab() renders the window itself
    const QImage detail = dlg.DetailWindow()->grab().toImage();
    EXPECT_TRUE(detail.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_detail_window.png")));
    EXPECT_GT(Varied(detail, detail.rect()), 100);
    // Dark as the client: most of the window is darker than mid-grey.
    int dark = 0;
    for (int y = 0; y < detail.height(); ++y)
        for (int x = 0; x < detail.width(); ++x)
            dark += qGray(detail.pixel(x, y)) < 90;
    EXPECT_GT(double(dark) / (detail.width() * detail.height()), 0.6) << "the detail window is dark";
    // A skinned window: the skin's caption (the desktop's title bar would be
    // light), its field and button dark, the button in the client's language.
    auto *skinned = qobject_cast<CSUIDialog *>(dlg.DetailWindow());
    ASSERT_NE(skinned, nullptr);
    EXPECT_GT(uitest::CaptionInk(detail, skinned->Client()), 50) << "the skin's caption";
    EXPECT_EQ(uitest::LightPlainControls(dlg.DetailWindow()), std::vector<std::string>{});
    auto *close = dlg.DetailWindow()->findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text().toStdWString(), warnlog::Text(L"IDS_STR_DETAIL_CLOSE"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    (void)shot;
}

// The end of an export with the client's own dialogs: the notice that the
// log was exported, with the information picture, and no progress window
// left behind it. Kept as user_log_export_done.png.
TEST_F(LogWindowShots, TheExportsNoticeStandsAloneWithTheInformationPicture)
{
    warnlog::CLogPageDlg::ReplaceExportUi({});
    const QString path = QString::fromStdString((out / "export_shot.xlsx").string());
    logbrowser::CQtExportUi::ReplaceSaveDialog([path](const QString &, const QString &) { return path; });
    CUserLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() > 0; }));
    bool done = false, progressShown = false;
    std::wstring picture, text;
    QObject::connect(&dlg, &warnlog::CLogPageDlg::exportDone, &dlg, [&](int) { done = true; });
    QTimer poll;
    poll.setInterval(20);
    int looks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                for (QWidget *other : QApplication::topLevelWidgets())
                    if (auto *p = qobject_cast<QProgressDialog *>(other); p && p->isVisible())
                        progressShown = true;
                if (++looks < 10) // a window left behind would be up by now
                    return;
                poll.stop();
                picture = box->IconPicture()->GetImage().imageAttribute.sImageName;
                text = box->ShownText();
                std::erase(text, L'\n');
                const QRect area = dlg.frameGeometry().united(box->frameGeometry());
                const QImage shot =
                    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                        .toImage();
                QDir().mkpath(PLEXA_ARTIFACT_DIR);
                EXPECT_TRUE(shot.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_export_done.png")));
                box->Button(CMsgBoxDlg::kOk)->click();
                return;
            }
    });
    poll.start();
    dlg.Control<CSUIButton>(CUserLogDlg::kExport)->click();
    EXPECT_TRUE(Spin([&] { return done; }, 120000));
    logbrowser::CQtExportUi::ReplaceSaveDialog({});
    EXPECT_FALSE(progressShown) << "a progress window stood behind the notice";
    EXPECT_EQ(picture, L"Skin\\common\\icon\\ico_info.png");
    EXPECT_EQ(text, warnlog::Text(L"IDS_EXPORTLOGRECORD_SUCCESS"));
}

// The export's file dialog, asked from the user log's "Export": Qt's own
// dialog under the skin's caption titled "Export user log", its fields and
// buttons dark. Kept as user_log_export_file.png; closed unanswered, so
// nothing is written.
TEST_F(LogWindowShots, TheExportsFileDialogStandsUnderTheSkinsCaption)
{
    warnlog::CLogPageDlg::ReplaceExportUi({});
    logbrowser::CQtExportUi::ReplaceSaveDialog({});
    // The dialog opens in the user's documents and keeps its history in
    // the user's configuration: folders of the test's own.
    QTemporaryDir ownHome;
    ASSERT_TRUE(ownHome.isValid());
    const uitest::UserFoldersScope folders(ownHome.path());
    logbrowser::CQtExportUi::ForgetLastFolder();
    struct PutBack {
        ~PutBack() { logbrowser::CQtExportUi::ForgetLastFolder(); }
    } putBack;
    CUserLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() > 0; }));
    bool done = false, seen = false;
    QString title;
    int captionInk = 0;
    std::vector<std::string> light;
    QObject::connect(&dlg, &warnlog::CLogPageDlg::exportDone, &dlg, [&](int) { done = true; });
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *host = qobject_cast<CSUIDialog *>(w);
            auto *files = host ? host->findChild<QFileDialog *>() : nullptr;
            if (!files || files->window() != host || !host->isVisible() || !QTest::qWaitForWindowExposed(host))
                continue;
            poll.stop();
            seen = true;
            title = host->windowTitle();
            QCoreApplication::processEvents();
            const QImage shot = host->grab().toImage();
            QDir().mkpath(PLEXA_ARTIFACT_DIR);
            EXPECT_TRUE(shot.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_export_file.png")));
            captionInk = uitest::CaptionInk(shot, host->Client());
            light = uitest::LightPlainControls(host);
            files->reject();
            return;
        }
    });
    poll.start();
    dlg.Control<CSUIButton>(CUserLogDlg::kExport)->click();
    ASSERT_TRUE(Spin([&] { return seen; }, 30000));
    Spin([&] { return done; }, 10000);
    EXPECT_EQ(title.toStdWString(), warnlog::Text(L"IDS_EXPORT_LOGRECORD"));
    EXPECT_EQ(title, QStringLiteral("Export user log"));
    EXPECT_GT(captionInk, 50) << "the skin's caption";
    EXPECT_EQ(light, std::vector<std::string>{});
}

TEST_F(LogWindowShots, TheWarningWindow)
{
    CWarnLogDlg dlg;
    const QImage shot = Shoot(dlg, "warn_log.png");
    CheckCommon(dlg, shot, dlg.WarnList(), {CWarnLogDlg::kCurrentPage, CWarnLogDlg::kPageCount, CWarnLogDlg::kEntryCount},
                {CWarnLogDlg::kRefresh, CWarnLogDlg::kFirst, CWarnLogDlg::kPrevious, CWarnLogDlg::kNext,
                 CWarnLogDlg::kLast});
}

// The events of the window: the chooser shown and set to "Event log", the
// processor's online event that its driver reported when the master linked
// it. Kept as warn_log_events.png.
class EventShots : public LogWindowShots {
protected:
    bool WithProcessor() const override { return true; }
};

TEST_F(EventShots, TheEventWindowWithAProcessorsOnlineEvent)
{
    ASSERT_TRUE(Spin([&] {
        try {
            CppSQLite3DB db;
            db.open((master.dir.path() / "event.sql").string().c_str());
            return db.execScalar("select count(*) from eventTable") > 0;
        } catch (const CppSQLite3Exception &) {
            return false;
        }
    })) << "the driver's online event never reached the master's store";
    CWarnLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(Spin([&] { return !dlg.Busy(); }));
    auto *types = dlg.Control<CSUIComboBox>(CWarnLogDlg::kType);
    ASSERT_TRUE(types->isVisible());
    types->setCurrentIndex(1);
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.EventList()->GetItemCount() > 0; }));
    const QImage shot = Shoot(dlg, "warn_log_events.png");
    EXPECT_GT(Varied(shot, In(types, &dlg)), 50) << "the chooser's text";
    EXPECT_EQ(dlg.EventList()->GetItemText(0, 6), L"the processor is online");
    EXPECT_EQ(dlg.EventList()->GetItemText(0, 2), L"p1") << "the processor by its name";
    EXPECT_EQ(dlg.EventList()->GetItemText(0, 1), L"Processor") << "the device type by its name";
    // One event on one page, said in the singular.
    EXPECT_EQ(dlg.PageLabelText(CWarnLogDlg::kEntryCount), L"1 entry");
    EXPECT_EQ(dlg.PageLabelText(CWarnLogDlg::kPageCount), L"of 1 page");
    CheckCommon(dlg, shot, dlg.EventList(), {CWarnLogDlg::kCurrentPage, CWarnLogDlg::kPageCount, CWarnLogDlg::kEntryCount},
                {CWarnLogDlg::kRefresh, CWarnLogDlg::kFirst, CWarnLogDlg::kPrevious, CWarnLogDlg::kNext,
                 CWarnLogDlg::kLast});
}

// The events chosen while the master's event store cannot be read: the
// window lists nothing and claims no count, the result window beside it says
// why. Kept as warn_log_events_unread.png and its result window as
// warn_log_events_unread_result.png.
TEST_F(LogWindowShots, TheEventWindowWhoseStoreCannotBeRead)
{
    uitest::CloseResultWindows();
    CWarnLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(Spin([&] { return !dlg.Busy(); }));
    uitest::StoreUnreadable unreadable(master.dir.path() / "event.sql", "eventTable");
    ASSERT_TRUE(unreadable.Ok()) << unreadable.Error();
    uitest::ScopedCodeTexts texts(L"en");
    dlg.Control<CSUIComboBox>(CWarnLogDlg::kType)->setCurrentIndex(1);
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && !uitest::ShownResultWindows().empty(); }));
    const QImage shot = Shoot(dlg, "warn_log_events_unread.png");
    EXPECT_EQ(dlg.EventList()->GetItemCount(), 0);
    EXPECT_TRUE(dlg.Control<CSUIStatic>(CWarnLogDlg::kEntryCount)->GetText().empty()) << "no count claimed";
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *result = dynamic_cast<CErrorDlg *>(w); result && result->isVisible()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(result));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(result->grab().toImage().save(
                QStringLiteral(PLEXA_ARTIFACT_DIR "/warn_log_events_unread_result.png")));
            EXPECT_NE(result->SummaryText().find(L"The request failed inside the master"), std::wstring::npos);
        }
    uitest::CloseResultWindows();
}

} // namespace
