// A real window manager for the client's window tests: openbox on the X
// display the program runs on (its window-manager run is its own
// `xvfb-run -a`), started and ended by the program, and the stacking order
// it keeps (the root window's _NET_CLIENT_LIST_STACKING, read with xprop).
//
// Under Qt's offscreen platform, or without openbox, xprop or a display,
// WindowManagerRunning() says why and the test skips: a window manager
// decides where a window is mapped, and nothing else shows whether a result
// window opened behind a modal dialog.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

// The windows of a root-window list the manager keeps
// (_NET_CLIENT_LIST_STACKING bottom to top, _NET_CLIENT_LIST in mapping
// order); empty when it keeps none (yet).
inline std::vector<unsigned long> RootWindowList(const QString &property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    std::vector<unsigned long> ids;
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return ids;
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400005, 0x600003"
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const int hash = out.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const QString &part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned long id = part.trimmed().toULong(&ok, 16);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

// Bottom to top; empty when the manager keeps no list (yet).
inline std::vector<unsigned long> ClientStacking()
{
    return RootWindowList(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
}

// The position of a window in the stacking order, -1 when it is not listed.
inline int StackIndex(const std::vector<unsigned long> &stack, const QWidget *w)
{
    const auto it = std::find(stack.begin(), stack.end(), static_cast<unsigned long>(w->winId()));
    return it == stack.end() ? -1 : int(it - stack.begin());
}

// Processes events until ready() holds or timeoutMs passed. The window
// manager works in its own process: its stacking list is read again after
// each round of events, and nothing else tells this process it changed.
// A window manager on a loaded machine maps and stacks windows late: each
// wait of these tests returns at its event, within this bound.
inline constexpr int kWmWaitMs = 60000;

inline bool WaitFor(const std::function<bool()> &ready, int timeoutMs = kWmWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// True when `upper` is listed above `lower`.
inline bool StackedAbove(const QWidget *upper, const QWidget *lower)
{
    const auto stack = ClientStacking();
    const int u = StackIndex(stack, upper), l = StackIndex(stack, lower);
    return u >= 0 && l >= 0 && u > l;
}

// Whether the root window holds a property: xprop prints "name(TYPE) = ..."
// for one that is set, and "name:  not found." otherwise.
inline bool RootPropertySet(const QString &property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    return xprop.waitForFinished(5000) && xprop.exitCode() == 0 &&
           QString::fromLocal8Bit(xprop.readAllStandardOutput()).contains(QStringLiteral(") = "));
}

// Whether a window manager names itself on the root window.
inline bool WindowManagerNamed()
{
    return RootPropertySet(QStringLiteral("_NET_SUPPORTING_WM_CHECK"));
}

// Where a new window is first listed decides what the operator sees: a
// result window mapped below the dialog may be raised later by some other
// event, or never. True when `upper`, once the manager lists it (within the
// wait), is listed above `lower` right then.
inline bool ListedAbove(const QWidget *upper, const QWidget *lower)
{
    std::vector<unsigned long> stack;
    if (!WaitFor([&] {
            stack = ClientStacking();
            return StackIndex(stack, upper) >= 0;
        }))
        return false;
    const int l = StackIndex(stack, lower);
    return l >= 0 && StackIndex(stack, upper) > l;
}

// openbox on the program's display, managing it before the application
// object connects. Two starts went wrong on a loaded machine (openbox 3.6
// under Xvfb), and the start waits past both:
// - openbox names itself on the root window before it handles the first
//   request: a window mapped then was lost, neither managed nor mapped (about
//   one start in five; the test's wait for its main window ran out). So the
//   start waits for openbox to set up its screen (_NET_WORKAREA) and then for
//   what shows it manages windows: an xmessage of its own (x11-utils, as
//   xprop) listed in _NET_CLIENT_LIST, and gone from it once ended.
// - an X server resets when its last client leaves, and drops a connection
//   being set up then: an xprop of the wait leaving as openbox connected
//   ended openbox ("Failed to open the display", on its standard output).
//   The window-manager run's server keeps going (-noreset), openbox's output
//   is forwarded, and an openbox that ends fails the start at once.
// The program's window-manager run (plexa_wm_test) sets PLEXA_UI_OPENBOX=1;
// every other run starts nothing.
class OpenboxEnvironment : public ::testing::Environment {
public:
    static bool Wanted()
    {
        return !qEnvironmentVariableIsEmpty("PLEXA_UI_OPENBOX") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
               !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty();
    }
    // Empty once openbox manages the display; else why it does not.
    static std::string &Failure()
    {
        static std::string failure = "openbox was not started";
        return failure;
    }
    void SetUp() override
    {
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // openbox keeps a log and reads its settings under the user's folders:
        // it gets folders of its own, so the test writes nothing in the home.
        if (!m_home.isValid())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const QString dir = m_home.filePath(QString::fromLatin1(name));
            QDir().mkpath(dir);
            env.insert(QString::fromLatin1(name), dir);
        }
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(5000)) {
            Failure() = "openbox did not start: " + m_process.errorString().toStdString();
            return;
        }
        Failure() = Start();
    }
    void TearDown() override
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    // No application object yet, so no event loop: the root window is read
    // again until each step shows, all within one bound. The pause between
    // reads is a wait for openbox to end, the only way this process learns it
    // has without an event loop.
    std::string Start()
    {
        QElapsedTimer t;
        t.start();
        bool ended = false;
        const auto waitFor = [&](const std::function<bool()> &ready) {
            while (!ready()) {
                if (t.elapsed() > kWmWaitMs)
                    return false;
                if (m_process.waitForFinished(10)) {
                    ended = true;
                    return false;
                }
            }
            return true;
        };
        const auto endedSaying = [&] {
            return "openbox ended as it started (exit code " + std::to_string(m_process.exitCode()) +
                   "; its messages are above)";
        };
        if (!waitFor([] { return RootPropertySet(QStringLiteral("_NET_WORKAREA")); }))
            return ended ? endedSaying() : "openbox did not set up the screen within 60 s";
        QProcess probe;
        probe.setStandardInputFile(QProcess::nullDevice());
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+0+0"),
                                                 QStringLiteral("window manager probe")});
        if (!probe.waitForStarted(5000))
            return "xmessage (x11-utils) did not start: " + probe.errorString().toStdString();
        const bool managed = waitFor([] { return !RootWindowList(QStringLiteral("_NET_CLIENT_LIST")).empty(); });
        probe.terminate();
        probe.waitForFinished(5000);
        if (!managed)
            return ended ? endedSaying() : "openbox did not manage a new window within 60 s";
        if (!waitFor([] { return RootWindowList(QStringLiteral("_NET_CLIENT_LIST")).empty(); }))
            return ended ? endedSaying() : "openbox still lists its probe window after 60 s";
        return {};
    }

    QTemporaryDir m_home;
    QProcess m_process;
};

inline const bool kOpenboxRegistered = [] {
    if (OpenboxEnvironment::Wanted())
        ::testing::AddGlobalTestEnvironment(new OpenboxEnvironment);
    return true;
}();

// Empty when a window manager manages the display this program shows its
// windows on; otherwise the reason the test must skip. Where the program's
// window-manager run asked for openbox and it does not manage the display,
// the test fails with the reason: a skip there would hide what it tests.
inline std::string WindowManagerRunning()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return "not on an X display (platform " + QGuiApplication::platformName().toStdString() +
               "); the program's _wm run has one";
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        return "xprop (x11-utils) is not installed";
    if (!OpenboxEnvironment::Wanted())
        return "no openbox started (openbox missing, or PLEXA_UI_OPENBOX unset)";
    if (const std::string &failure = OpenboxEnvironment::Failure(); !failure.empty()) {
        ADD_FAILURE() << failure;
        return failure;
    }
    return {};
}

// Where the X server has a window: its absolute upper-left corner, as
// xwininfo reads it (what the screen shows, whatever Qt believes); none
// when it cannot be read.
inline std::optional<QPoint> XWindowPlace(const QWidget *w)
{
    QProcess x;
    x.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
    if (!x.waitForFinished(5000) || x.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(x.readAllStandardOutput());
    const auto read = [&](const QString &label) -> std::optional<int> {
        const int at = out.indexOf(label);
        if (at < 0)
            return std::nullopt;
        bool ok = false;
        const int v = out.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    };
    const auto left = read(QStringLiteral("Absolute upper-left X:")), top = read(QStringLiteral("Absolute upper-left Y:"));
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

// The whole screen as the display shows it (the window manager's stacking
// included), kept in build/artifacts/wm/ to look at.
inline bool SaveScreen(const QString &name)
{
    const QString dir = QStringLiteral(PLEXA_TEST_BIN_DIR "/../artifacts/wm");
    QDir().mkpath(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(dir + QLatin1Char('/') + name);
}

// A visible top-level window of type W other than `besides`, else null.
template <class W> W *ShownTopLevel(const QWidget *besides = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<W *>(w); t && t != besides && t->isVisible())
            return t;
    return nullptr;
}

// A modal window over `below`, as exec() runs one: shown, exposed and
// listed above it.
inline void ShowModalAbove(QWidget &window, const QWidget *below)
{
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWmWaitMs));
    ASSERT_TRUE(WaitFor([&] { return StackedAbove(&window, below); }));
}

// The result window a dialog asks for while it is made (its opening read
// refused): once the dialog is shown modal and exposed, a result window of
// type Result shows and is listed above it. Null, with the failure, when
// none shows; a result window left below ends itself after its countdown,
// which the pointer sees.
template <class Result> QPointer<Result> OpeningResultWindowAbove(QWidget *dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog, kWmWaitMs)) {
        ADD_FAILURE() << "the dialog was not exposed";
        return nullptr;
    }
    QPointer<Result> result;
    if (!WaitFor([&] { return (result = ShownTopLevel<Result>()) != nullptr; })) {
        ADD_FAILURE() << "no result window";
        return nullptr;
    }
    EXPECT_TRUE(WaitFor([&] { return !result || StackedAbove(result, dialog); }) && result) << "it is below the dialog";
    return result;
}

// The check of every result-window test under the window manager: with
// `dialog` shown modal and listed above `below` (the window it blocks),
// `act` makes the dialog's code show a result window of type Result; that
// window is listed above the dialog from its first listing on, and stays
// there. The screen is kept as `screenshot` and the result window closed:
// shown past the dialog's end, it would pass to the window below
// (ResultDialogs.cpp).
template <class Result>
void ExpectResultWindowAbove(QWidget *dialog, const QWidget *below, const std::function<void()> &act,
                             const QString &screenshot)
{
    ASSERT_TRUE(dialog->isModal()) << "the dialog is shown modal, as exec() shows it";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, kWmWaitMs));
    ASSERT_TRUE(WaitFor([&] { return StackedAbove(dialog, below); })) << "the dialog is not above its window";
    ASSERT_EQ(ShownTopLevel<Result>(), nullptr) << "a result window was shown before the act";
    act();
    Result *result = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (result = ShownTopLevel<Result>()) != nullptr; })) << "no result window";
    EXPECT_TRUE(ListedAbove(result, dialog)) << "the result window is not above the dialog";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(result, kWmWaitMs));
    EXPECT_TRUE(StackedAbove(result, dialog)) << "and it stays there";
    EXPECT_TRUE(SaveScreen(screenshot));
    result->close();
}

// What the pictures of these tests show in words, while it lives: the
// language files of `modules` from `langFolder` (ending in a separator), the
// UI library's own texts (the result window's title and buttons) and the
// result texts of the UI language, so a result window reads why and a
// dialog its own texts, as the client shows them. Then every module's texts
// are dropped again but the library's: the other tests of the program (run
// in any order, in one process) find what its first start loaded, as before.
class ScopedShownTexts {
public:
    ScopedShownTexts(const std::wstring &langFolder, std::initializer_list<const wchar_t *> modules)
    {
        // Loaded again: another test that dropped every text took these too.
        LoadLibraryTexts();
        for (const wchar_t *module : modules)
            LoadLangDesc(langFolder, module);
        LoadCodeTextsForUILanguage();
    }
    ~ScopedShownTexts()
    {
        UnloadLangDesc();
        LoadLibraryTexts();
    }
    ScopedShownTexts(const ScopedShownTexts &) = delete;
    ScopedShownTexts &operator=(const ScopedShownTexts &) = delete;

private:
    // What the UI library loads once, at its first start, from the
    // program's language folder.
    static void LoadLibraryTexts()
    {
        std::wstring folder;
        GetLangFilePath(folder);
        LoadLangDesc(folder, ui::LibraryModuleName());
        LoadLangDesc(folder, L"Dului");
    }
};

// The window the result-window tests block with their modal dialogs: a
// top-level "Main window" as large as the client's, shown and exposed.
inline void ShowMainWindow(QWidget &mainWindow)
{
    mainWindow.setWindowTitle(QStringLiteral("Main window"));
    mainWindow.resize(1300, 900);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, kWmWaitMs));
}

// One road of a dialog to a result window: what the trace calls it, what
// the operator does in the dialog, the screenshot it is kept as, and which
// of the test's dialogs it opens where the test opens more than one kind
// (the argument `open` is given).
template <class Dialog> struct ResultCase {
    const char *what;
    std::function<void(Dialog &)> act;
    const char *png;
    int variant = 0;
};

// What a table of result-window cases does around each case. `open`
// resets what the previous case left and makes a fresh dialog, of the
// case's variant; `shown` checks it once shown, before the act; `refuse`,
// when given, is called with true just before the case's act (the fake
// starts refusing) and with false before each dialog is made and after each
// case; `after` checks the dialog once its result window closed.
template <class Dialog> struct ResultCaseSteps {
    std::function<std::unique_ptr<Dialog>(int variant)> open;
    std::function<void(Dialog &)> shown = {};
    std::function<void(bool)> refuse = {};
    std::function<void(Dialog &)> after = {};
};

// ExpectResultWindowAbove for each case of a table, over one main window,
// each dialog shown modal, as exec() shows it. A fatal failure in a step
// ends the run.
template <class Result, class Dialog>
void ExpectEachResultWindowAbove(const std::vector<ResultCase<Dialog>> &cases, const ResultCaseSteps<Dialog> &steps)
{
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow(mainWindow));
    for (const ResultCase<Dialog> &c : cases) {
        SCOPED_TRACE(c.what);
        if (steps.refuse)
            steps.refuse(false);
        std::unique_ptr<Dialog> dlg = steps.open(c.variant);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_NE(dlg, nullptr);
        dlg->setWindowModality(Qt::ApplicationModal);
        dlg->show();
        if (steps.shown) {
            ASSERT_NO_FATAL_FAILURE(steps.shown(*dlg));
        }
        ExpectResultWindowAbove<Result>(
            dlg.get(), &mainWindow,
            [&] {
                if (steps.refuse)
                    steps.refuse(true);
                c.act(*dlg);
            },
            QString::fromLatin1(c.png));
        if (steps.after)
            steps.after(*dlg);
        if (steps.refuse)
            steps.refuse(false);
    }
}

} // namespace uitest
