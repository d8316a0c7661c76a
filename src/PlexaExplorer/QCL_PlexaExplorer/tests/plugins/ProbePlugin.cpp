// The probe plug-in of the client program's tests: reports every entry the
// plug-in manager calls to the test program's export "PluginTrace" (with the
// host record's numbers and main window), and registers the hot keys of the
// keyboard-filter table, whose calls it reports as "hotkey <modifier> <key>".
//
// Inside the real program (started as a process by the end-to-end tests) it
// is the test's hand inside the program, driven by its environment:
//   PLEXA_PROBE_LOG       a file the entries are appended to, one line each,
//                         led by the process id ("<pid> <entry>"); with it,
//                         the logins the frame starts with and the pushed
//                         logins, the snapshot calls, the message boxes shown
//                         and the largest gap of a UI-thread timer are written.
//   PLEXA_PROBE_ANSWERS   the answers to the program's message boxes in
//                         order, comma-separated: ok, yes, no, cancel.
//   PLEXA_PROBE_COMMANDS  a file of commands the probe takes (renames away)
//                         when it appears: "post <message> <wParam> <lParam>"
//                         posts a window message to the main window as the
//                         program's own senders do; "gap" writes and resets
//                         the largest timer gap; "login" writes the login;
//                         "state" the main window's rectangle and states.
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>

#include <plexa_os/Library.h>

#include "app/Timings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

// ---- The end-to-end tests' channel ------------------------------------------------------

QString EnvText(const char *name) { return qEnvironmentVariable(name); }

void FileLine(const std::wstring &entry)
{
    const QString path = EnvText("PLEXA_PROBE_LOG");
    if (path.isEmpty())
        return;
    QString line = QString::fromStdWString(entry);
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    line.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((QString::number(::getpid()) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

PLUGIN_DATA g_data = {{0x9B0BE000u, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, L"probe", L"probe plug-in", 1, 0};

void Trace(const std::wstring &entry)
{
    using TraceFn = void (*)(const wchar_t *);
    if (auto trace = reinterpret_cast<TraceFn>(plexa::os::FindHostSymbol("PluginTrace")))
        trace(entry.c_str());
    FileLine(entry);
}

// "<x> <y> <width> <height> enabled=<0|1> visible=<0|1>" of the main window.
std::wstring State(const QWidget *w)
{
    const QRect g = w->geometry();
    return std::to_wstring(g.x()) + L" " + std::to_wstring(g.y()) + L" " + std::to_wstring(g.width()) + L" " +
           std::to_wstring(g.height()) + L" enabled=" + (w->isEnabled() ? L"1" : L"0") + L" visible=" +
           (w->isVisible() ? L"1" : L"0");
}

// The UI-thread side of the channel: a 20 ms timer that answers message
// boxes, takes commands and measures its own largest gap.
class ProbeDriver : public QObject {
public:
    explicit ProbeDriver(QWidget *mainWnd) : m_mainWnd(mainWnd)
    {
        m_answers = EnvText("PLEXA_PROBE_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_commands = EnvText("PLEXA_PROBE_COMMANDS");
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start();
        m_clock.start();
    }

private:
    void Tick()
    {
        const qint64 now = m_clock.elapsed();
        m_maxGapMs = std::max(m_maxGapMs, now - m_lastTickMs);
        m_lastTickMs = now;
        AnswerBoxes();
        TakeCommands();
    }
    void AnswerBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<CMsgBoxDlg *>(w);
            if (!box || !box->isVisible() || box == m_answered)
                continue;
            if (m_shown != box) {
                m_shown = box;
                Trace(L"msgbox " + box->ShownText());
            }
            if (m_answers.isEmpty())
                continue;
            const QString answer = m_answers.takeFirst().trimmed().toLower();
            const int id = answer == QLatin1String("yes")      ? CMsgBoxDlg::kYes
                           : answer == QLatin1String("no")     ? CMsgBoxDlg::kNo
                           : answer == QLatin1String("cancel") ? CMsgBoxDlg::kCancel
                                                               : CMsgBoxDlg::kOk;
            Trace(L"answer " + answer.toStdWString());
            m_answered = box;
            if (CSUIButton *b = box->Button(id))
                b->click();
        }
    }
    void TakeCommands()
    {
        if (m_commands.isEmpty() || !QFile::exists(m_commands))
            return;
        // Renamed away first: a later process of the same test never runs them again.
        const QString taken = m_commands + QStringLiteral(".") + QString::number(::getpid()) + QStringLiteral(".taken");
        QFile::remove(taken);
        if (!QFile::rename(m_commands, taken))
            return;
        QFile file(taken);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        QFile::remove(taken);
        for (const QString &line : lines) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("post") && words.size() == 4 && m_mainWnd) {
                Trace(L"post " + words.mid(1).join(QLatin1Char(' ')).toStdWString());
                ui::PostMessage(m_mainWnd, words[1].toUInt(nullptr, 0), words[2].toULongLong(nullptr, 0),
                                words[3].toLongLong(nullptr, 0));
            } else if (words.value(0) == QLatin1String("gap")) {
                Trace(L"gap " + std::to_wstring(m_maxGapMs));
                m_maxGapMs = 0;
            } else if (words.value(0) == QLatin1String("state") && m_mainWnd) {
                Trace(L"state " + State(m_mainWnd));
            } else if (words.value(0) == QLatin1String("login")) {
                LOGIN_INFO login;
                GetLoginInfo(&login);
                Trace(L"login " + login.host + L" " + login.userName + L" " + std::to_wstring(login.port));
            }
        }
    }

    QPointer<QWidget> m_mainWnd;
    QStringList m_answers;
    QString m_commands;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_maxGapMs = 0;
    QPointer<CMsgBoxDlg> m_shown, m_answered;
};

ProbeDriver *g_driver = nullptr;
QPointer<QWidget> g_mainWnd;

void OnPushedLogin(MONITOR_EVENT *, void *) { Trace(L"pushed-login"); }
void OnPushedLogout(MONITOR_EVENT *record, void *)
{
    const auto *data = record && record->in && record->inSize == std::int32_t(sizeof(USER_EVENT_DATA))
                           ? static_cast<const USER_EVENT_DATA *>(record->in)
                           : nullptr;
    Trace(L"pushed-logout " + (data && data->user ? data->user->name + L" " + std::to_wstring(data->reason) : L"?"));
}

void OnHotKey(std::uint32_t modifier, std::uint32_t key)
{
    Trace(L"hotkey " + std::to_wstring(modifier) + L" " + std::to_wstring(key));
}

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData() { return &g_data; }

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    Trace(L"start " + std::to_wstring(host->number1) + L" " + std::to_wstring(host->number2) + L" " +
          std::to_wstring(reinterpret_cast<std::uintptr_t>(host->mainWnd)));
    // The waiting times the program runs with, for the tests that check
    // where they come from. Looked up by the function's linkage name: a
    // host without it (a test program) gets no line.
    using TimingsFn = explorer::Timings &(*)();
    if (auto timings = reinterpret_cast<TimingsFn>(plexa::os::FindHostSymbol("_ZN8explorer10GetTimingsEv"))) {
        const explorer::Timings &t = timings();
        Trace(L"timings " + std::to_wstring(t.splashPauseMs) + L" " + std::to_wstring(t.reconnectDelayMs) + L" " +
              std::to_wstring(t.reconnectInfoWaitMs));
    }
    for (std::uint32_t modifier : {0x11u, 0x10u}) {
        PLUGIN_HOTKEYS keys;
        keys.plugin = g_data.guid;
        keys.modifier = modifier;
        for (std::uint32_t key = 0x70; key <= 0x7B; ++key) {
            HOTKEY_DATA k;
            k.key = key;
            keys.keys.push_back(k);
        }
        keys.callback = &OnHotKey;
        RegisterPluginSupportHotKey(&keys);
    }
    for (std::uint32_t key : {0x25u, 0x27u, 0x45u, 0x54u, 0x65u}) {
        COMMON_HOTKEY k;
        k.modifier = 0x11;
        k.key = key;
        k.callback = &OnHotKey;
        RegisterSupportHotKey_Common(&k);
    }
    return 0;
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    Trace(L"stop");
    // As every plug-in does: no key press reaches this library once it is
    // unloaded (a later frame's keys would otherwise find these first).
    UnRegisterPluginSupportHotKey(g_data.guid);
    RemoveSupportHotKeys_Common(&OnHotKey);
}
PLEXA_EXTERN_C void dllOnMainWndCreate(QWidget *wnd)
{
    Trace(L"create " + std::to_wstring(reinterpret_cast<std::uintptr_t>(wnd)));
    if (EnvText("PLEXA_PROBE_LOG").isEmpty() || g_driver)
        return;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    Trace(L"login " + login.host + L" " + login.userName + L" " + std::to_wstring(login.port));
    g_driver = new ProbeDriver(wnd);
    g_mainWnd = wnd;
    RegisterMonitorEvent(&EVENT_USER_LOGIN, nullptr, &OnPushedLogin, nullptr);
    RegisterMonitorEvent(&EVENT_USER_LOGOUT, nullptr, &OnPushedLogout, nullptr);
}
PLEXA_EXTERN_C void dllOnMainWndDestroy()
{
    Trace(L"destroy");
    if (g_driver) {
        RemoveMonitorEvent(&EVENT_USER_LOGIN, &OnPushedLogin);
        RemoveMonitorEvent(&EVENT_USER_LOGOUT, &OnPushedLogout);
        delete g_driver;
        g_driver = nullptr;
    }
}
// The state a restart hands over: only inside the real program.
PLEXA_EXTERN_C void dllGetPluginSnapshot(std::wstring *snapshot)
{
    if (EnvText("PLEXA_PROBE_LOG").isEmpty() || !snapshot)
        return;
    *snapshot = L"probe-state-" + std::to_wstring(::getpid());
    Trace(L"get-snapshot " + *snapshot);
}
// The text of the waiting tip on screen (its accessible name), or "-".
std::wstring ShownWaitingTip()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("WaitingTips") && w->isVisible())
            return w->accessibleName().toStdWString();
    return L"-";
}

PLEXA_EXTERN_C void dllRevertPluginSnapshot(const wchar_t *snapshot, std::int32_t length)
{
    Trace(L"revert-snapshot " + (snapshot && length > 0 ? std::wstring(snapshot, std::size_t(length)) : std::wstring()) +
          (g_mainWnd ? L" " + State(g_mainWnd) : std::wstring()) + L" tip=" + ShownWaitingTip());
}
PLEXA_EXTERN_C void dllOnLoadPluginFinish() { Trace(L"finish"); }

// The host's exports as a plug-in finds them: by name on the program.
PLEXA_EXTERN_C void *ProbeHostSymbol(const char *name) { return plexa::os::FindHostSymbol(name); }

// An options page of the plug-in's own, handed to the host with the page
// events on whatever thread the test calls from. Every call of the host is
// counted, so a test sees a page that is called after its removal.
namespace {
std::atomic<int> g_pageCalls{0};

class ProbePage final : public ISysOptTabBasePage {
public:
    explicit ProbePage(std::wstring title) : m_title(std::move(title)) {}
    void Reset() override { ++g_pageCalls; }
    std::int32_t Apply() override { return ++g_pageCalls, 1; }
    std::int32_t SetValue(const wchar_t *, const wchar_t *) override { return ++g_pageCalls, 1; }
    std::wstring &GetValue(std::wstring &out, const wchar_t *) override { return ++g_pageCalls, out; }
    std::wstring &GetTitle(std::wstring &out) override { return ++g_pageCalls, out = m_title; }
    std::wstring &GetXmlUI(std::wstring &out) override
    {
        ++g_pageCalls;
        return out = L"<xml_ui version=\"1\"><param><item oid=\"p\" name=\"P\" value=\"1\"/></param></xml_ui>";
    }

private:
    std::wstring m_title;
};
} // namespace

PLEXA_EXTERN_C ISysOptTabBasePage *ProbeNewOptionPage(const wchar_t *title) { return new ProbePage(title); }
// Raises EVENT_SYSOPT_PAGE_ADD (add) or EVENT_SYSOPT_PAGE_REMOVE through the
// event bus; the bus's answer.
PLEXA_EXTERN_C int ProbeRaiseOptionPage(ISysOptTabBasePage *page, int add)
{
    return InvokeTVKEvent2(add ? &EVENT_SYSOPT_PAGE_ADD : &EVENT_SYSOPT_PAGE_REMOVE, page, nullptr);
}
PLEXA_EXTERN_C void ProbeDeleteOptionPage(ISysOptTabBasePage *page) { delete static_cast<ProbePage *>(page); }
PLEXA_EXTERN_C int ProbeOptionPageCalls() { return g_pageCalls.load(); }

// Opens the host's browser dialog as a plug-in does: the export
// "WebBrowser2Dlg" found by name on the program; false when it is missing.
PLEXA_EXTERN_C bool ProbeOpenBrowser(const wchar_t *address, const wchar_t *title, int x, int y, int width,
                                     int height, bool modal)
{
    auto open = reinterpret_cast<WebBrowser2DlgFn>(plexa::os::FindHostSymbol("WebBrowser2Dlg"));
    if (!open)
        return false;
    open(address, title, QRect(x, y, width, height), modal);
    return true;
}
