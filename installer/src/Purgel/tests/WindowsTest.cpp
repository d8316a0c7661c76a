// The four windows under the offscreen platform, driven with Qt Test, and
// the windowed run in the test process on real temporary trees.
#include "RemoverRun.h"
#include "TestTree.h"
#include "Text.h"
#include "windows/ProgressLink.h"
#include "windows/PurgelWindows.h"

#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <QElapsedTimer>

#include <atomic>
#include <set>
#include <functional>

using namespace purgel;
using namespace purgeltest;

namespace {

// Owns the one QApplication that all tests share. It is created before the first test and deleted
// after the last, because widgets can exist only while an application object does.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A platform already chosen in the environment wins; offscreen is just the default, so the
        // tests run without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so these are static
        // and not locals that end with SetUp.
        static int argc = 1;
        static char name[] = "Purgel_window_tests";
        static char *argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QApplication *m_app = nullptr;
};

// Registered during static initialization, before the tests are run. GoogleTest takes ownership of
// the environment object and deletes it, so nothing here may delete it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Returns the first visible top-level window of type T, or null when there is none. Widgets belong
// to the GUI thread, so this may be called only from there.
template <typename T> T *Visible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Looks a child up by its object name and type; null when no child has both.
template <typename T> T *Find(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Records every value of the progress window's bar from the moment the
// window is shown: the worker starts from the window's own show handler and
// its notes may arrive before a script step could look, so the connection is
// made by an application-wide filter that sees the show event first.
class ProgressBarWatch : public QObject {
public:
    ProgressBarWatch() { qApp->installEventFilter(this); }
    ~ProgressBarWatch() override { qApp->removeEventFilter(this); }
    std::vector<int> values;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first progress window shown is followed. Without the flag, a second show would
        // connect the bar again and record each value twice.
        if (event->type() == QEvent::Show && !m_connected) {
            if (auto *dialog = qobject_cast<DlgPurgelProgress *>(watched)) {
                if (auto *bar = Find<QProgressBar>(dialog, "progress")) {
                    // valueChanged is emitted only when the value differs from the current one, so
                    // repeated equal values leave a single entry in the list.
                    QObject::connect(bar, &QProgressBar::valueChanged, this, [this](int v) { values.push_back(v); });
                    m_connected = true;
                }
            }
        }
        // Returning false passes the event on, so the window's own show handler still runs, now
        // with the connection already made.
        return false;
    }

private:
    bool m_connected = false;
};

// Clicks from a fresh event, so a modal loop the click opens does not hold
// up the script.
void ClickLater(QAbstractButton *button)
{
    // The button is also the timer's context object: if it is destroyed before the timer fires,
    // the click is dropped instead of reaching a dead pointer.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// A script of steps run on the GUI thread while modal loops run: each step
// is tried every few milliseconds until it reports done. When the script
// does not finish in time, every window is closed so the run ends.
class Script {
public:
    using Step = std::function<bool()>;
    // The time limit starts at construction, but steps run only while some event loop is turning.
    // A script is therefore created just before the call that blocks in a modal loop, and must
    // live until that call returns.
    explicit Script(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_deadline.start();
        m_timer.start();
    }
    // Also true for a script without steps.
    bool Finished() const { return m_index == m_steps.size(); }
    std::size_t Reached() const { return m_index; }

private:
    // Runs at most one step per tick. A step that returns false is tried again on the next tick,
    // so it must be harmless to repeat until it succeeds.
    void Tick()
    {
        if (Finished()) {
            m_timer.stop();
            return;
        }
        // After 20 seconds the visible windows are ended with code 2, which lets their modal loops
        // return. The index stays where it was, so Finished() is false and Reached() gives the
        // zero-based step that got stuck.
        if (m_deadline.elapsed() > 20000) {
            m_timer.stop();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<PurgelWindow *>(w); d && d->isVisible())
                    d->done(2);
            return;
        }
        // The index moves only after the step has returned. A step that opened a modal loop
        // directly would hold the script at that point, which is why clicks go through ClickLater.
        if (m_steps[m_index]())
            ++m_index;
    }
    std::vector<Step> m_steps;
    std::size_t m_index = 0;
    QTimer m_timer;
    QElapsedTimer m_deadline;
};

// Makes a step that waits for a visible T, runs `check` on it and then queues a click on the named
// button. The check runs exactly once, before the click, while the window is still open. A missing
// button records a test failure but still counts as done, so the script moves on instead of
// repeating the failure every tick.
template <typename T> Script::Step ClickIn(const char *button, std::function<void(T *)> check = {})
{
    return [button, check] {
        T *w = Visible<T>();
        if (!w)
            return false;
        if (check)
            check(w);
        auto *b = Find<QAbstractButton>(w, button);
        EXPECT_NE(b, nullptr) << button;
        if (b)
            ClickLater(b);
        return true;
    };
}

// Waits until no window of type T is visible.
template <typename T> Script::Step Gone()
{
    // It is also true when no such window was ever shown, so it belongs after a step that has
    // already seen the window.
    return [] { return Visible<T>() == nullptr; };
}

// Keeps processing events while waiting, for up to 20 seconds; returns false when the condition
// did not come true in that time.
template <typename Condition> bool WaitUntilGui(Condition condition) { return QTest::qWaitFor(condition, 20000); }

// A missing label gives an empty string, so a comparison with the expected text fails instead of
// the test crashing.
QString LabelText(QWidget *w, const char *name)
{
    auto *l = Find<QLabel>(w, name);
    return l ? l->text() : QString();
}

} // namespace

// ---- Windows one by one ---------------------------------------------------------------

TEST(PurgelWindows, OptionWindowResults)
{
    // Only the next button gives 1. The keep button, the close button and a plain close request
    // give 2, so the caller sees all three as the same answer.
    const struct {
        const char *button; // null: a close request without a code (Alt+F4)
        int result;
    } cases[] = {{"btnNext", 1}, {"btnKeepUse", 2}, {"btnClose", 2}, {nullptr, 2}};
    for (const auto &c : cases) {
        DlgPurgelOption option(QStringLiteral("Uninstall Plexa"));
        QSignalSpy finished(&option, &QDialog::finished);
        option.show();
        EXPECT_EQ(option.size(), QSize(497, 357));
        EXPECT_EQ(option.windowTitle(), QStringLiteral("Uninstall Plexa"));
        EXPECT_FALSE(option.windowIcon().isNull());
        EXPECT_EQ(Find<QPushButton>(&option, "btnNext")->text(), QStringLiteral("狠心卸载"));
        EXPECT_EQ(Find<QPushButton>(&option, "btnKeepUse")->text(), QStringLiteral("继续使用"));
        if (c.button)
            QTest::mouseClick(Find<QAbstractButton>(&option, c.button), Qt::LeftButton);
        else
            option.close();
        // Exactly one result is expected, so closing must not report a second time. The assertion
        // also guards the access to the first signal below.
        ASSERT_EQ(finished.count(), 1) << (c.button ? c.button : "close");
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_FALSE(option.isVisible());
    }
}

TEST(PurgelWindows, EscapeDoesNothing)
{
    DlgPurgelOption option(QString{});
    // An empty start callback lets the progress window be shown without any work behind it.
    DlgPurgelProgress progress(QString{}, {});
    DlgPurgelFinish finish(QString{});
    DlgPurgelWarning warning(nullptr, QString{}, QStringLiteral("t"), QStringLiteral("m"), false);
    for (QDialog *d : std::initializer_list<QDialog *>{&option, &progress, &finish, &warning}) {
        QSignalSpy finished(d, &QDialog::finished);
        d->show();
        QTest::keyClick(d, Qt::Key_Escape);
        // Return is tried as well, since a QDialog would otherwise press its default button on
        // that key.
        QTest::keyClick(d, Qt::Key_Return);
        // Runs whatever the key presses may have queued, so that a delayed close would be noticed
        // by the checks below.
        QCoreApplication::processEvents();
        EXPECT_TRUE(d->isVisible()) << d->metaObject()->className();
        EXPECT_EQ(finished.count(), 0) << d->metaObject()->className();
        d->hide();
    }
}

TEST(PurgelWindows, FinishAndWarningResults)
{
    {
        DlgPurgelFinish finish(QString{});
        EXPECT_EQ(finish.size(), QSize(496, 356));
        QSignalSpy finished(&finish, &QDialog::finished);
        finish.show();
        EXPECT_EQ(Find<QPushButton>(&finish, "btnFinish")->text(), QStringLiteral("完成"));
        QTest::mouseClick(Find<QAbstractButton>(&finish, "btnFinish"), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    }
    {
        DlgPurgelFinish finish(QString{});
        QSignalSpy finished(&finish, &QDialog::finished);
        finish.show();
        QTest::mouseClick(Find<QAbstractButton>(&finish, "btnClose"), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    }
    // The message box reports 3 for its close button, unlike the finish window's 2, so a caller
    // can tell it from the OK button's 1.
    for (const auto &[button, code] : {std::pair{"btnOK", 1}, std::pair{"btnClose", 3}}) {
        DlgPurgelWarning box(nullptr, QStringLiteral("Plexa"), QStringLiteral("错误"), QStringLiteral("message"), true);
        EXPECT_EQ(box.size(), QSize(460, 168));
        QSignalSpy finished(&box, &QDialog::finished);
        box.show();
        EXPECT_EQ(LabelText(&box, "lblTitle"), QStringLiteral("错误"));
        EXPECT_EQ(LabelText(&box, "lblMsg"), QStringLiteral("message"));
        EXPECT_EQ(Find<QAbstractButton>(&box, "btnOK")->text(), QStringLiteral("确定"));
        QTest::mouseClick(Find<QAbstractButton>(&box, button), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), code);
    }
}

TEST(PurgelWindows, ProgressStartsOnceAndShowsNotes)
{
    int starts = 0;
    DlgPurgelProgress progress(QString{}, [&](DlgPurgelProgress *w) {
        EXPECT_NE(Find<QProgressBar>(w, "progress"), nullptr); // the controls exist
        ++starts;
    });
    // Building the window must not start the work; the first show does.
    EXPECT_EQ(starts, 0);
    progress.show();
    progress.hide();
    // A second show of the same window must not start a second worker.
    progress.show();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(LabelText(&progress, "lblProgress"), QStringLiteral("正在卸载中..."));
    auto *bar = Find<QProgressBar>(&progress, "progress");
    ASSERT_NE(bar, nullptr);
    // The bar takes whole percents, rounded down: 3 of 7 is 42.86 and shows 42. In the detail text
    // only the first double slash is made single, so "/opt//x//y" becomes "/opt/x//y", and a
    // backslash is left as it is. The rows build on each other: the last one expects 100 because
    // the row before left the bar there.
    const struct {
        std::uint32_t current, total;
        std::wstring text;
        int bar;
        QString detail;
    } notes[] = {
        {3, 7, L"Remove: /opt/plexa//bin/a", 42, QStringLiteral("Remove: /opt/plexa/bin/a")},
        {2, 4, L"Remove: /opt//x//y", 50, QStringLiteral("Remove: /opt/x//y")},
        {4, 4, L"Remove: /opt/x\\y", 100, QStringLiteral("Remove: /opt/x\\y")},
        {0, 0, L"Remove: z", 100, QStringLiteral("Remove: z")}, // no total: the bar stays
    };
    ProgressLink link(&progress);
    for (const auto &n : notes) {
        auto note = std::make_unique<ProgressReport>();
        note->current = n.current;
        note->total = n.total;
        note->text = n.text;
        // The link takes ownership of the note, so it must not be used after this call. Events are
        // processed next, so that a note delivered through the event queue has arrived before the
        // checks.
        link.PostProgress(std::move(note));
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), n.bar);
        EXPECT_EQ(LabelText(&progress, "lblDetail"), n.detail);
    }
    // The notes change the detail line and the bar, not the heading.
    EXPECT_EQ(LabelText(&progress, "lblProgress"), QStringLiteral("正在卸载中..."));
}

TEST(PurgelWindows, ProgressCloseAsksFirst)
{
    // The window's own close button and a close request from outside must both lead to the same
    // question.
    for (const bool altF4 : {false, true}) {
        DlgPurgelProgress progress(QString{}, {});
        QSignalSpy finished(&progress, &QDialog::finished);
        progress.show();
        // Both kinds of request are only queued here. They run once events are processed, by which
        // time the script that answers the confirmation exists.
        auto request = [&] {
            if (altF4)
                QTimer::singleShot(0, &progress, [&] { progress.close(); });
            else
                ClickLater(Find<QAbstractButton>(&progress, "btnClose"));
        };
        QString message, title;
        QWidget *owner = nullptr;
        request();
        // The confirmation's close button keeps the window open.
        Script keep({ClickIn<DlgPurgelWarning>("btnClose",
                                               [&](DlgPurgelWarning *box) {
                                                   message = LabelText(box, "lblMsg");
                                                   title = LabelText(box, "lblTitle");
                                                   owner = box->parentWidget();
                                               }),
                     Gone<DlgPurgelWarning>()});
        // This wait turns the event loop that drives the request, the confirmation and the script.
        // The script's lambdas write to the locals above, so those are read only after it has
        // finished.
        ASSERT_TRUE(WaitUntilGui([&] { return keep.Finished(); }));
        EXPECT_EQ(message, QStringLiteral("你确定退出卸载吗?"));
        EXPECT_EQ(title, QStringLiteral("Plexa"));
        // The confirmation has to belong to the progress window it asks about.
        EXPECT_EQ(owner, &progress);
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(finished.count(), 0);
        // "确定" closes it with 2.
        request();
        Script confirm({ClickIn<DlgPurgelWarning>("btnOK"), Gone<DlgPurgelWarning>()});
        // The confirmation disappears before the progress window reports its result, so the wait
        // covers the signal as well as the script.
        ASSERT_TRUE(WaitUntilGui([&] { return confirm.Finished() && finished.count() == 1; }));
        EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    }
}

// ---- The windowed run in the test process ----------------------------------------------

namespace {

// Gives each test a fresh tree together with the record and configuration a run points to. Setups
// made here hold pointers into the fixture, so a run must not outlive it.
class PurgelWindowedRun : public ::testing::Test {
protected:
    // Files the record names: one gone, a folder with contents, two files.
    std::string FourEntryRecord(const std::string &extra = {})
    {
        // "gone" is put in the record but not created, so a run also meets an entry whose file is
        // missing.
        const fs::path &in = tree.install;
        TestTree::Write(in / "d" / "x", "x");
        TestTree::Write(in / "f1", "1");
        TestTree::Write(in / "f2", "2");
        std::string json = "{\"file\":" + JsonList({(in / "gone").string(), (in / "d").string(), (in / "f1").string(),
                                                    (in / "f2").string()});
        // `extra` lands between the file array and the closing brace, so it must be empty or start
        // with a comma, as in ,"shortcut":[...].
        return json + extra + "}";
    }
    // Writes the JSON into the tree and reads it back through ReadInstallRecord, so tests go
    // through the real parser. The setup points at m_record, which the next call overwrites:
    // finish one run before preparing another. Without `fs` the setup keeps its own file system.
    RemovalSetup RemovalFor(const std::string &json, FileSystem *fs = nullptr)
    {
        tree.WriteRecord(json);
        m_record = ReadInstallRecord(tree.install / "install_record.dat");
        RemovalSetup setup;
        setup.installDir = tree.install;
        setup.record = &m_record;
        setup.config = &m_config;
        setup.folders = tree.Folders();
        if (fs)
            setup.fs = fs;
        return setup;
    }
    TestTree tree;
    InstallRecord m_record;
    RemoverConfig m_config{L"Plexa", L"2.0.0.0", L"Uninstall Plexa", L"Uninstall Plexa", L"Uninstall Plexa", {}};
};

// Works on the real files except for the listed paths, which fail without being touched. This
// gives a repeatable failure that does not depend on permissions or on the user running the tests.
class FailingFs : public FileSystem {
public:
    std::set<fs::path> failRemove, failRemoveAll;
    std::error_code RemoveFile(const fs::path &path) override
    {
        if (failRemove.count(path))
            return std::make_error_code(std::errc::text_file_busy);
        return FileSystem::RemoveFile(path);
    }
    // Checks the same set as RemoveFile, so a listed file fails whether it is removed by path or
    // relative to an open folder.
    std::error_code RemoveFileAt(int folder, const std::string &name, const fs::path &path) override
    {
        if (failRemove.count(path))
            return std::make_error_code(std::errc::text_file_busy);
        return FileSystem::RemoveFileAt(folder, name, path);
    }
    std::uintmax_t RemoveTreeAt(int folder, const std::string &name, const fs::path &path,
                                std::error_code &error) override
    {
        if (failRemoveAll.count(path)) {
            error = std::make_error_code(std::errc::device_or_resource_busy);
            // The same value std::filesystem::remove_all returns on failure; the reason travels in
            // `error`.
            return static_cast<std::uintmax_t>(-1);
        }
        return FileSystem::RemoveTreeAt(folder, name, path, error);
    }
};

} // namespace

TEST_F(PurgelWindowedRun, OptionWindowAnswersThatKeepEverything)
{
    // The null entry stands for a close request without a button. Each pass writes the files and
    // the record anew.
    for (const char *button : {"btnKeepUse", "btnClose", static_cast<const char *>(nullptr)}) {
        RemoverRun run(RemovalFor(FourEntryRecord()));
        Script script({[button] {
            auto *option = Visible<DlgPurgelOption>();
            if (!option)
                return false;
            if (button)
                ClickLater(Find<QAbstractButton>(option, button));
            else
                QTimer::singleShot(0, option, [option] { option->close(); });
            return true;
        }});
        // Declining is a normal end, so the run returns 0 just as a completed removal does.
        EXPECT_EQ(run.RunWindowed(), 0);
        EXPECT_TRUE(script.Finished());
        // The files could also survive a worker that failed, so the test checks that none was
        // started.
        EXPECT_EQ(run.WorkerStarts(), 0);
        EXPECT_TRUE(fs::exists(tree.install / "f1"));
        EXPECT_TRUE(fs::exists(tree.install / "d" / "x"));
        EXPECT_TRUE(fs::exists(tree.install / "install_record.dat"));
    }
}

TEST_F(PurgelWindowedRun, RemovesAllEndsTheClientAndFinallyTheFolder)
{
    CopyStandInClient(tree.install / "PlexaExplorer");
    CopyStandInClient(tree.outside / "PlexaExplorer");
    // Two processes share a file name but run from different folders. Only the one inside the
    // install folder may be ended, which shows that the match is by full path and not by name.
    Child ours = Start(tree.install / "PlexaExplorer", {"60"});
    Child other = Start(tree.outside / "PlexaExplorer", {"60"});
    // Between fork and exec a child still runs the test's own executable. Waiting until both paths
    // are found makes sure the run can see the client when it looks for it.
    ASSERT_TRUE(WaitUntil([&] {
        return !plexa::os::FindUserProcessesByExecutable((tree.install / "PlexaExplorer").string()).empty() &&
               !plexa::os::FindUserProcessesByExecutable((tree.outside / "PlexaExplorer").string()).empty();
    }));
    RemoverRun run(RemovalFor(FourEntryRecord()));
    // Must exist before RunWindowed, because it has to catch the progress window's first show
    // event.
    ProgressBarWatch bar;
    // The progress window may come and go between two ticks of the script on
    // a loaded machine: seeing the finish window counts as having passed it
    // (the bar's values are watched on their own).
    Script script({ClickIn<DlgPurgelOption>("btnNext"),
                   [&] { return Visible<DlgPurgelProgress>() != nullptr || Visible<DlgPurgelFinish>() != nullptr; },
                   ClickIn<DlgPurgelFinish>("btnFinish", [&](DlgPurgelFinish *) {
                       // The install folder is still there until "完成".
                       EXPECT_TRUE(fs::exists(tree.install));
                       // The recorded files are already removed while the finish window is open;
                       // only the folder itself waits for the button.
                       EXPECT_FALSE(fs::exists(tree.install / "f1"));
                   })});
    EXPECT_EQ(run.RunWindowed(), 0);
    EXPECT_TRUE(script.Finished()) << script.Reached();
    EXPECT_EQ(run.WorkerStarts(), 1);
    // Four entries make steps of 25 percent. The first entry's file does not exist and 25 is not
    // expected; the folder and the two files give 2/4, 3/4 and 4/4, so 50, 75 and 100.
    EXPECT_EQ(bar.values, (std::vector<int>{50, 75, 100}));
    EXPECT_FALSE(fs::exists(tree.install));
    // Wait reports 128 + 15 = 143, which shows that the client was ended by SIGTERM and neither
    // ran out its 60 seconds nor was killed with SIGKILL.
    EXPECT_EQ(ours.Wait(std::chrono::seconds(10)), 128 + SIGTERM);
    EXPECT_TRUE(other.Running());
    ::kill(static_cast<pid_t>(other.pid), SIGKILL);
    // Reaps the process just killed; its result does not matter here.
    other.Wait();
}

TEST_F(PurgelWindowedRun, FailedFileRemovalStopsTheRunWithABoxOnTheGuiThread)
{
    // A file that cannot be removed, and a folder that cannot.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        // The variable has the name of the namespace alias, yet fs::exists below still compiles,
        // because a name before :: is looked up among namespaces and types only. It is declared
        // before the run that holds a pointer to it, so it is destroyed after that run.
        FailingFs fs;
        if (folder)
            fs.failRemoveAll = {tree.install / "d"};
        else
            fs.failRemove = {tree.install / "f2"};
        RemoverRun run(RemovalFor(FourEntryRecord(), &fs));
        QWidget *owner = nullptr;
        DlgPurgelProgress *progressWindow = nullptr;
        QThread *boxThread = nullptr;
        QString title, message;
        bool finishShown = false;
        QTimer watch;
        // Once set, the flag stays set, so even a finish window that closes again before the run
        // returns is remembered if a 5 ms tick sees it.
        QObject::connect(&watch, &QTimer::timeout, [&] { finishShown = finishShown || Visible<DlgPurgelFinish>(); });
        watch.start(5);
        // The window pointers are taken while the box is open. After the run they are only
        // compared, not followed, since the windows may be gone by then.
        Script script(
            {ClickIn<DlgPurgelOption>("btnNext"), ClickIn<DlgPurgelWarning>("btnOK", [&](DlgPurgelWarning *box) {
                 owner = box->parentWidget();
                 progressWindow = Visible<DlgPurgelProgress>();
                 boxThread = box->thread();
                 title = LabelText(box, "lblTitle");
                 message = LabelText(box, "lblMsg");
             })});
        EXPECT_EQ(run.RunWindowed(), 0);
        EXPECT_TRUE(script.Finished()) << script.Reached();
        EXPECT_EQ(title, QStringLiteral("错误"));
        EXPECT_EQ(message, QStringLiteral("删除文件失败，请先停止plexa再进行卸载"));
        EXPECT_NE(owner, nullptr);
        // The failure happens in the worker, but the box must be a child of the progress window
        // and live in the GUI thread, as Qt widgets may not be used from another one.
        EXPECT_EQ(owner, progressWindow);
        EXPECT_EQ(boxThread, QCoreApplication::instance()->thread());
        EXPECT_FALSE(finishShown);
        EXPECT_TRUE(fs::exists(tree.install));
        EXPECT_TRUE(fs::exists(folder ? tree.install / "d" / "x" : tree.install / "f2"));
        // The record outlives a failed run, so the removal can be tried again.
        EXPECT_TRUE(fs::exists(tree.install / "install_record.dat"));
    }
}

TEST_F(PurgelWindowedRun, FailedSettingsValueWarnsAndGoesOnToTheFinish)
{
    // The key passes through two levels of escaping: four backslashes in this source are two in
    // the JSON and one in the parsed key. The item it names was never written to the tree's
    // settings, so removing it fails.
    RemoverRun run(RemovalFor(FourEntryRecord(",\"register\":[{\"root_key\":\"HKEY_CURRENT_USER\",\"sub_key\":"
                                         "\"Software\\\\TAVEK\\\\TVK\\\\PlexaExplorer\\\\C\","
                                         "\"item\":\"gone\"}]")));
    QString title, message;
    Script script({ClickIn<DlgPurgelOption>("btnNext"),
                   ClickIn<DlgPurgelWarning>("btnOK",
                                             [&](DlgPurgelWarning *box) {
                                                 title = LabelText(box, "lblTitle");
                                                 message = LabelText(box, "lblMsg");
                                             }),
                   // The finish window's close button keeps the folder.
                   ClickIn<DlgPurgelFinish>("btnClose")});
    EXPECT_EQ(run.RunWindowed(), 0);
    EXPECT_TRUE(script.Finished()) << script.Reached();
    EXPECT_EQ(title, QStringLiteral("警告"));
    EXPECT_EQ(message, QStringLiteral("删除注册表失败"));
    // The files and the record are removed despite the warning. The folder stays because the
    // finish window was left by its close button and not by the finish button.
    EXPECT_TRUE(fs::exists(tree.install));
    EXPECT_FALSE(fs::exists(tree.install / "f1"));
    EXPECT_FALSE(fs::exists(tree.install / "install_record.dat"));
}

TEST_F(PurgelWindowedRun, ClosingTheProgressWindowLetsTheWorkerFinish)
{
    // Both flags are shared between the worker and the GUI thread, hence atomic. They are declared
    // before the run because the stopClient callback refers to them.
    std::atomic<bool> release{false};
    std::atomic<bool> workerBlocked{false};
    RemovalSetup setup = RemovalFor(FourEntryRecord());
    // The worker waits in its first action until the test lets it go.
    setup.stopClient = [&] {
        workerBlocked = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    RemoverRun run(std::move(setup));
    bool finishShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { finishShown = finishShown || Visible<DlgPurgelFinish>(); });
    watch.start(5);
    // The second step waits for the worker to be inside stopClient, so the window is closed in the
    // middle of the work and not before it began. The first confirmation is declined and the
    // second accepted.
    Script script({ClickIn<DlgPurgelOption>("btnNext"),
                   [&] { return workerBlocked.load() && Visible<DlgPurgelProgress>(); },
                   ClickIn<DlgPurgelProgress>("btnClose"),
                   // Its close button keeps the progress window.
                   ClickIn<DlgPurgelWarning>("btnClose"), Gone<DlgPurgelWarning>(),
                   [&] { return Visible<DlgPurgelProgress>() != nullptr; }, ClickIn<DlgPurgelProgress>("btnClose"),
                   ClickIn<DlgPurgelWarning>("btnOK"), Gone<DlgPurgelProgress>(),
                   [&] {
                       // The window is closed; nothing has been removed yet.
                       EXPECT_TRUE(fs::exists(tree.install / "f1"));
                       // The worker is let go only after the progress window has gone, so all
                       // removals below happen without any window.
                       release = true;
                       return true;
                   }});
    EXPECT_EQ(run.RunWindowed(), 0);
    EXPECT_TRUE(script.Finished()) << script.Reached();
    // The run returned only after the worker had done its steps.
    EXPECT_FALSE(fs::exists(tree.install / "f1"));
    // Closing the window ends the display, not the removal: the recorded entries and the record
    // itself are still removed.
    EXPECT_FALSE(fs::exists(tree.install / "d"));
    EXPECT_FALSE(fs::exists(tree.install / "install_record.dat"));
    // With the progress window closed by the user, no finish window follows, and so nothing asks
    // for the install folder's removal either.
    EXPECT_FALSE(finishShown);
    EXPECT_TRUE(fs::exists(tree.install)); // no self-removal
}

TEST_F(PurgelWindowedRun, RefusedRecordWarnsAndRemovesNothing)
{
    TestTree::Write(tree.outside / "keep.txt", "keep");
    // One shortcut outside the install folder is enough to refuse the whole record, including the
    // file entries that are valid.
    RemoverRun run(RemovalFor(FourEntryRecord(",\"shortcut\":" + JsonList({(tree.outside / "keep.txt").string()}))));
    QString message;
    Script script({ClickIn<DlgPurgelOption>("btnNext"), ClickIn<DlgPurgelWarning>("btnOK", [&](DlgPurgelWarning *box) {
                       message = LabelText(box, "lblMsg");
                   })});
    EXPECT_EQ(run.RunWindowed(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(message, QStringLiteral("卸载记录包含安装目录以外的路径，未删除任何内容"));
    // The refusal comes after the option window is accepted but before a worker starts, so there
    // is no partly done removal.
    EXPECT_EQ(run.WorkerStarts(), 0);
    EXPECT_TRUE(fs::exists(tree.install / "f1"));
    EXPECT_TRUE(fs::exists(tree.outside / "keep.txt"));
}

TEST(PurgelWindows, DraggedByTheCaptionBandOnly)
{
    DlgPurgelFinish finish(QString{});
    finish.show();
    // Positions are compared below, so the window must be on screen before its start is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&finish));
    const QPoint start = finish.pos();
    // Below the band the window stays where it is.
    QTest::mousePress(&finish, Qt::LeftButton, {}, QPoint(100, 60));
    // The same offset as in the drag further down, so an unwanted move would show up as a changed
    // position.
    QTest::mouseMove(&finish, QPoint(140, 90));
    QTest::mouseRelease(&finish, Qt::LeftButton, {}, QPoint(140, 90));
    EXPECT_EQ(finish.pos(), start);
    QTest::mousePress(&finish, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(&finish, QPoint(140, 40));
    QTest::mouseRelease(&finish, Qt::LeftButton, {}, QPoint(140, 40));
    // The window follows the pointer exactly: from (100, 10) to (140, 40) is 40 to the right and
    // 30 down. The press at y = 10 lies in the band, the earlier one at y = 60 below it.
    EXPECT_EQ(finish.pos(), start + QPoint(40, 30));
}
