// A result window handed over as its dialog goes, under a real window
// manager: a modal dialog over the window's properties (themselves modal over
// the main window) shows a modeless result and closes; the result window
// passes to the properties (ResultDialogs.cpp) and is listed above them once
// the manager has withdrawn the dialog, where the operator sees it. Shown
// again on the window it had, it was once lost (left unmapped, the manager
// still withdrawing it as it was mapped again). Skipped without openbox or an
// X display (the program's _wm ctest entry has both).
#include "UiTestSupport.h"
#include "WmStacking.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class ResultWindowHandOver : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w))
                delete w;
    }
};

bool Managed(unsigned long id)
{
    const auto list = uitest::RootWindowList(QStringLiteral("_NET_CLIENT_LIST"));
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

TEST_F(ResultWindowHandOver, UnderAWindowManagerAResultShownAsItsDialogGoesEndsAboveTheNextWindow)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char *what;
        bool resultUpFirst; // the dialog closes once its result is listed above it
        bool deleted;       // and goes, as a dialog on the stack of its exec()
        const char *png;
    };
    const Case cases[] = {
        {"closed as its result shows", false, false, "result_handed_over_at_once.png"},
        {"closed once its result is up", true, false, "result_handed_over.png"},
        {"closed and deleted once its result is up", true, true, "result_handed_over_deleted.png"},
    };
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    const std::uint64_t code = (std::uint64_t(0x10001) << 32) | 0x3010;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDialog properties(&mainWindow);
        properties.setWindowTitle(QStringLiteral("Window properties"));
        properties.resize(700, 500);
        ASSERT_NO_FATAL_FAILURE(uitest::ShowModalAbove(properties, &mainWindow)); // as exec() runs it
        auto dialog = std::make_unique<QDialog>(&properties);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        dialog->resize(420, 300);
        ASSERT_NO_FATAL_FAILURE(uitest::ShowModalAbove(*dialog, &properties));
        ASSERT_EQ(uitest::ShownTopLevel<CErrorDlg>(), nullptr);

        ShowErrorSUIWnd(&code, false, nullptr);
        QPointer<CErrorDlg> result = uitest::ShownTopLevel<CErrorDlg>();
        ASSERT_TRUE(result) << "no result window";
        ASSERT_EQ(result->parentWidget(), dialog.get()) << "the result window is the dialog's";
        if (c.resultUpFirst) {
            ASSERT_TRUE(uitest::ListedAbove(result, dialog.get())) << "the result window is not above the dialog";
        }
        const unsigned long dialogId = dialog->winId();
        dialog->reject();
        if (c.deleted)
            dialog.reset();
        ASSERT_TRUE(result) << "the result window went with the dialog";
        EXPECT_EQ(result->parentWidget(), &properties) << "it passed to the properties";
        // The manager withdraws the dialog and gives the focus back as it
        // does (to the properties, or to the result window it maps): the
        // result window is then listed above the properties, and stays there.
        EXPECT_TRUE(uitest::WaitFor([&] {
            return result && !Managed(dialogId) && uitest::StackedAbove(result, &properties);
        })) << "the result window is not above the properties (listed: "
            << (result && uitest::StackIndex(uitest::ClientStacking(), result) >= 0) << ")";
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(result, uitest::kWmWaitMs));
        EXPECT_TRUE(uitest::StackedAbove(result, &properties)) << "and it stays there";
        EXPECT_TRUE(uitest::SaveScreen(QString::fromLatin1(c.png)));
        result->close();
    }
}
