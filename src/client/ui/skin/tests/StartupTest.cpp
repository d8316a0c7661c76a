// Library start and stop, the shared captions, IsWndOf and the application base.
#include <QCL_SoftwareUI/DrawHelper.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Stops the library down to count 0 and gives back how many starts to redo.
int StopAll()
{
    int stopped = 0;
    while (ui::StartCount() > 0) {
        ShutdownQCLSoftwareUI();
        ++stopped;
    }
    return stopped;
}

// The counterpart of StopAll: a test passes back the number it got there, which leaves the start
// count as it was found. The value in reserved has no bearing on the loop.
void StartAgain(int count)
{
    int reserved = 7;
    for (int i = 0; i < count; ++i)
        StartupQCLSoftwareUI(&reserved);
}

TEST(Startup, CountsStartsAndRunsTheFirstStartStepsOnce)
{
    uitest::App();
    const int restore = StopAll();
    struct Step {
        const char *name;
        std::vector<int> calls; // +1 start, -1 stop
        // This count is absolute, whereas expectedLoads is the growth during the step.
        int expectedCount;
        int expectedLoads;
    };
    // The rows depend on their order, because each goes on from the count the previous one left.
    // The third ends at 1, so of the fourth's three stops the first brings the count to 0 and two
    // more meet it there.
    const Step steps[] = {
        {"two starts load once", {+1, +1}, 2, 1},
        {"two stops back to zero", {-1, -1}, 0, 0},
        {"start, stop, start loads twice", {+1, -1, +1}, 1, 2},
        {"a stop at zero changes nothing", {-1, -1, -1}, 0, 0},
        {"and the next start loads again", {+1}, 1, 1},
    };
    for (const Step &s : steps) {
        // Both counters keep growing for as long as the process runs, so they are sampled before
        // the step and compared as differences.
        const int runs = ui::FirstStartRuns();
        const int loads = CSUIDrawManager::LoadCount();
        for (int call : s.calls) {
            if (call > 0) {
                // A start has to overwrite this with 0; beginning at 5 makes the write visible.
                int reserved = 5;
                StartupQCLSoftwareUI(&reserved);
                EXPECT_EQ(reserved, 0) << s.name;
            } else {
                ShutdownQCLSoftwareUI();
            }
        }
        EXPECT_EQ(ui::StartCount(), s.expectedCount) << s.name;
        EXPECT_EQ(ui::FirstStartRuns() - runs, s.expectedLoads) << s.name;
        EXPECT_EQ(CSUIDrawManager::LoadCount() - loads, s.expectedLoads) << s.name << " (painter skins)";
    }
    // The last row leaves one start open, which would otherwise be added to the restored ones.
    StopAll();
    StartAgain(restore);
    // The painters' pictures are loaded from the library's resources.
    EXPECT_EQ(CSUIDrawManager::Instance().Dialog().GetCaptionSize().height(), 35);
    EXPECT_FALSE(CSUIDrawManager::Instance().Dialog().CloseImage().isNull());
}

TEST(Startup, CaptionsComeFromTheLanguageTableWithDefaults)
{
    uitest::App();
    namespace fs = std::filesystem;
    // A language of this process's own: copies of the program run side by
    // side write their tables in the same folder.
    const std::string code = "tst" + std::to_string(::getpid());
    const fs::path lang = fs::path(PLEXA_TEST_BIN_DIR) / "lang" / ("QCL_SoftwareUI_" + code + ".xml");
    const fs::path config = fs::path(PLEXA_TEST_BIN_DIR) / ("ui_startup_lang_" + code + ".xml");
    {
        // A table without REFRESHVALUE.
        std::ofstream(lang) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><QCL_SoftwareUI><Lang>"
                               "<item oid=\"MINVALUE\" name=\"Lowest\"/></Lang></QCL_SoftwareUI>";
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the library reads it.
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" + code +
                                     "\"/></Lang></PlexaExplorer>";
    }
    // The path is set and the language state reset before the restart. StopAll then brings the
    // count to 0, so that the following start is a first start and takes the captions from the new
    // table.
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    const int restore = StopAll();
    StartAgain(1);
    EXPECT_EQ(g_strCaptionMin, L"Lowest");
    // Neither this caption nor the Max one has an entry in the table, so both show their defaults.
    EXPECT_EQ(g_strCaptionRefresh, L"Refresh");
    EXPECT_EQ(g_strCaptionMax, L"Max");
    // The library stops before its files are removed, and the language state is reset before the
    // starts are given back. Otherwise "Lowest" could linger into later tests.
    StopAll();
    fs::remove(lang);
    fs::remove(config);
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    StartAgain(restore);
}

TEST(Startup, IsWndOfComparesTheClassNameIgnoringCase)
{
    uitest::App();
    QWidget parent;
    QLabel plain(&parent);
    QWidget label(&parent);
    ui::SetWndClassName(&label, "Static");
    EXPECT_TRUE(IsWndOf(L"static", &label));
    EXPECT_TRUE(IsWndOf(L"STATIC", &label));
    EXPECT_FALSE(IsWndOf(L"Edit", &label));
    EXPECT_FALSE(IsWndOf(L"Edit", nullptr));
    EXPECT_TRUE(IsWndOf(L"qlabel", &plain)); // without a class name of its own: the Qt class
}

TEST(Startup, AutoChangeInstanceSwitchesTheThreadsResourceModule)
{
    uitest::App();
    // The module must be null outside the object's lifetime; the check after the block shows that
    // the destructor put it back.
    EXPECT_EQ(ui::CurrentResourceModule(), nullptr);
    {
        CSUIAutoChangeInstance change;
        EXPECT_EQ(ui::CurrentResourceModule(), ui::LibraryModule());
        EXPECT_EQ(ui::CurrentResourceModuleName(), L"QCL_SoftwareUI");
    }
    EXPECT_EQ(ui::CurrentResourceModule(), nullptr);
}

TEST(Startup, WinAppMessageBoxShowsTheClientNameAndKeepsTheApplicationName)
{
    uitest::App();
    // A name different from the expected caption, so that the two checks at the end cannot be
    // satisfied by the same string.
    QCoreApplication::setApplicationName(QStringLiteral("ui_tests_app"));
    QString caption;
    // Queued before DoMessageBox because that call blocks in the box's own event loop, where the
    // timer then fires. Without accept() the test would wait there.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        box->accept();
    });
    CSUIWinApp app;
    app.DoMessageBox(L"Saved.", ui::MB_OK, 0);
    EXPECT_EQ(caption, QStringLiteral("PlexaExplorer"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("ui_tests_app"));
}

} // namespace
