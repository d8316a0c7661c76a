// The client's export dialogs driven from a worker thread as an export
// drives them: the progress window with its count and Cancel, and its end
// after the dialogs' object is gone (updates still queued touch nothing
// freed).
#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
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
