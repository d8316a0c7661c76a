// The client's export dialogs driven from a worker thread as an export
// drives them: the progress window with its count and Cancel, and its end
// after the dialogs' object is gone (updates still queued touch nothing
// freed).
#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>
#include <UserFolders.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace logbrowser;

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "logbrowser_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

QProgressDialog *ShownProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

TEST(QtExportUi, ProgressFromAWorkerShowsTheCountAndCancels)
{
    App();
    std::unique_ptr<CQtExportUi> ui;
    std::atomic<int> step{0};
    std::atomic<bool> answer{true};
    std::thread worker([&] {
        ui = std::make_unique<CQtExportUi>(nullptr);
        answer = ui->Progress(5, 10);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        answer = ui->Progress(6, 10);
        // Updates queued now arrive after the object is gone.
        for (int i = 7; i < 50; ++i)
            ui->Progress(i, 50);
        ui.reset();
        step = 3;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return step.load() == 1 && ShownProgress(); }, 10000));
    EXPECT_TRUE(answer);
    QProgressDialog *progress = ShownProgress();
    EXPECT_EQ(progress->labelText(), QStringLiteral("5 / 10"));
    EXPECT_EQ(progress->value(), 5);
    // The operator's Cancel button.
    QPushButton *cancel = progress->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    step = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return step.load() == 3; }, 10000));
    worker.join();
    EXPECT_FALSE(answer) << "Cancel in the progress window stops the export";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownProgress() == nullptr; }, 10000))
        << QApplication::topLevelWidgets().size() << " windows; "
        << (ShownProgress() ? ShownProgress()->labelText().toStdString() : std::string());
    QTest::qWait(0);
}

TEST(QtExportUi, FilterTexts)
{
    EXPECT_EQ(CQtExportUi::QtFilter(L"Workbook (*.xlsx)|*.xlsx|Text file (*.txt)|*.txt||"),
              QStringLiteral("Workbook (*.xlsx);;Text file (*.txt)"));
    EXPECT_EQ(CQtExportUi::QtFilter(L"Text|*.txt||"), QStringLiteral("Text (*.txt)"));
    EXPECT_EQ(CQtExportUi::QtFilter(L"All (*)"), QStringLiteral("All (*)"));
}

} // namespace

// The export's closing message (done, failed) carries the notice caption.
TEST(QtExportUi, TheMessageBoxHasACaption)
{
    App();
    CQtExportUi ui(nullptr);
    QString title;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                title = box->windowTitle();
                if (CSUIButton *ok = box->Button(CMsgBoxDlg::kOk))
                    ok->click();
                poll.stop();
            }
    });
    poll.start();
    (void)ui.Message(L"Exported.", 0x40);
    EXPECT_FALSE(title.isEmpty());
}

// An export's end as the operator sees it: the progress window counted to
// the last record is gone before the notice that the export is done comes
// up, and the notice carries the information picture, not the question's.
TEST(QtExportUi, TheProgressWindowIsGoneBeforeTheNoticeOfTheEnd)
{
    App();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        CQtExportUi ui(nullptr);
        ui.BeginWait();
        for (int i = 1; i <= 47; ++i)
            (void)ui.Progress(i, 47);
        ui.EndWait();
        (void)ui.Message(L"The log was exported.", kMsgOkInformation);
        finished = true;
    });
    bool progressBehind = false;
    std::wstring picture;
    int looks = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                // Watched for a while: a window that comes back does so
                // once the box's own loop runs.
                progressBehind = progressBehind || ShownProgress() != nullptr;
                picture = box->IconPicture()->GetImage().imageAttribute.sImageName;
                if (++looks == 20) {
                    poll.stop();
                    box->Button(CMsgBoxDlg::kOk)->click();
                }
                return;
            }
    });
    poll.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 20000));
    worker.join();
    EXPECT_EQ(looks, 20);
    EXPECT_FALSE(progressBehind) << "the progress window stood behind the notice";
    EXPECT_EQ(picture, L"Skin\\common\\icon\\ico_info.png");
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownProgress() == nullptr; }, 10000));
}

// The end of the writing can come while the shown progress window is inside
// its own setValue (which runs the event loop for a modal window): the window
// goes, the client goes on, and no window comes back.
TEST(QtExportUi, AnEndWhileTheWindowCountsTakesItAwayWithoutACrash)
{
    App();
    CQtExportUi ui(nullptr);
    ui.BeginWait();
    (void)ui.Progress(1, 100);
    ASSERT_TRUE(QTest::qWaitFor([] { return ShownProgress() != nullptr; }, 10000));
    // The last count, then the end queued behind it: the count's setValue
    // runs the event loop, which runs the end, and then resets the window
    // it counted to its maximum.
    (void)ui.Progress(100, 100);
    const QPointer<QProgressDialog> window = ShownProgress();
    bool ended = false, windowOutlivedTheEnd = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ui.EndWait();
            ended = true;
            // Whoever called the end may be the window's own setValue: the
            // window is hidden at once and destroyed only later.
            windowOutlivedTheEnd = window && !window->isVisible();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_TRUE(windowOutlivedTheEnd) << "the window was destroyed by the end itself";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        },
        10000))
        << "the window was never destroyed";
    EXPECT_EQ(ShownProgress(), nullptr);
}

namespace {

// The folder the real save dialog opens in; the dialog is closed unanswered.
QString FolderTheDialogOpens(CQtExportUi &ui)
{
    QString folder;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = w->findChild<QFileDialog *>(QStringLiteral("exportFileDialog")); dialog && dialog->isVisible()) {
                folder = dialog->directory().absolutePath();
                poll.stop();
                dialog->reject();
                return;
            }
    });
    poll.start();
    EXPECT_TRUE(ui.AskSaveFile(L"Export", L"Workbook (*.xlsx)|*.xlsx||", {}).empty());
    return folder;
}

// The user's folders set to a temporary one for a test, put back after,
// and the export's remembered folder and dialog with them.
struct HomeScope {
    explicit HomeScope(const QString &home) : folders(home) { CQtExportUi::ForgetLastFolder(); }
    ~HomeScope()
    {
        CQtExportUi::ForgetLastFolder();
        CQtExportUi::ReplaceSaveDialog({});
    }
    uitest::UserFoldersScope folders;
};

} // namespace

// The save dialog opens in the user's documents folder, then in the folder
// of the file last chosen; never in the program's folder.
TEST(QtExportUi, TheSaveDialogStartsInTheDocumentsFolderThenInTheLastOneUsed)
{
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString documents = home.path() + "/Documents", reports = home.path() + "/Reports";
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(reports));
    HomeScope scope(home.path());
    CQtExportUi ui(nullptr);
    CQtExportUi::ReplaceSaveDialog({});
    const QString first = FolderTheDialogOpens(ui);
    EXPECT_EQ(first, QDir(documents).absolutePath());
    EXPECT_NE(first, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    // A file chosen in another folder: the next dialog opens there.
    CQtExportUi::ReplaceSaveDialog([&](const QString &, const QString &) { return reports + "/log.xlsx"; });
    EXPECT_EQ(QString::fromStdWString(ui.AskSaveFile(L"Export", L"Workbook (*.xlsx)|*.xlsx||", {})),
              reports + "/log.xlsx");
    CQtExportUi::ReplaceSaveDialog({});
    EXPECT_EQ(FolderTheDialogOpens(ui), QDir(reports).absolutePath());
}

// The export's file dialog is Qt's own, dark like the client's windows (the
// desktop's would be light), in a skinned dialog whose caption is the
// client's (the desktop's title bar would be light); a picture of it is kept
// (export_file_dialog.png).
TEST(QtExportUi, TheSaveDialogIsDarkLikeTheClient)
{
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
    HomeScope scope(home.path());
    CQtExportUi ui(nullptr);
    CQtExportUi::ReplaceSaveDialog({});
    bool seen = false, ownDialog = false;
    CSUIDialog *host = nullptr;
    QString title;
    double darkShare = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = w->findChild<QFileDialog *>(QStringLiteral("exportFileDialog")); dialog && dialog->isVisible()) {
                poll.stop();
                seen = true;
                ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
                // In a skinned dialog, whose caption carries the title.
                host = qobject_cast<CSUIDialog *>(w);
                title = w->windowTitle();
                w->resize(720, 460);
                QCoreApplication::processEvents();
                const QImage shot = w->grab().toImage();
                int dark = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        dark += qGray(shot.pixel(x, y)) < 90;
                darkShare = double(dark) / (shot.width() * shot.height());
                QDir().mkpath(QStringLiteral(LOGB_ARTIFACT_DIR));
                shot.save(QStringLiteral(LOGB_ARTIFACT_DIR "/export_file_dialog.png"));
                dialog->reject();
                return;
            }
    });
    poll.start();
    EXPECT_TRUE(ui.AskSaveFile(L"Export", L"Workbook (*.xlsx)|*.xlsx||", {}).empty());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(ownDialog);
    EXPECT_NE(host, nullptr) << "the file dialog stands in a skinned dialog";
    EXPECT_EQ(title, QStringLiteral("Export"));
    EXPECT_GT(darkShare, 0.6) << "the dialog is dark";
}
