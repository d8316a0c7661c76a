// What the client program's test programs share: one QApplication on the
// offscreen platform (set before the application object; PLEXA_UI_KEEP_PLATFORM
// keeps the platform given, for the screenshots), the UI library started on
// the built runtime tree, the program's texts loaded; per test its own XDG
// folders and configuration file; answering the skinned message box.
#pragma once

#include "app/Profile.h"
#include "app/Texts.h"
#include "login/SkinControls.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace explorertest {

// What the test plug-ins reported through the program's export "PluginTrace"
// (any thread), in order.
std::vector<std::wstring> PluginTraceEntries();
void ClearPluginTrace();

inline std::wstring RuntimeDir() { return std::wstring(PLEXA_RUNTIME_DIR L"/"); }

inline QApplication &App()
{
    static int argc = 1;
    static char name[] = "explorer_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("PLEXA_UI_KEEP_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        int reserved = 1;
        StartupQCLSoftwareUI(&reserved);
        ui::GlobalManager::SetSkinPath(RuntimeDir());
        ui::GlobalManager::Startup(RuntimeDir(), false, L"themes", L"lang/zh_CN");
        return a;
    }();
    // An earlier case's final clean-up in this process (the program's
    // FreeAllResourceBeforeExit) unloaded them.
    explorer::LoadProgramTexts();
    return *app;
}

// The test's own folders (and the program's texts loaded): XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR
// inside one temporary folder, a program folder with the default
// PlexaExplorer.xml (the client core's configuration file) and plugins/.
struct IsolatedDirs {
    QTemporaryDir root;
    QByteArray saved[3];
    static constexpr const char *kVars[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

    IsolatedDirs()
    {
        for (int i = 0; i < 3; ++i) {
            saved[i] = qgetenv(kVars[i]);
            const QString dir = root.filePath(QString::fromLatin1(kVars[i]).toLower());
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(kVars[i], dir.toLocal8Bit());
        }
        QDir().mkpath(ProgramDir() + QStringLiteral("plugins"));
        QDir().mkpath(ProgramDir() + QStringLiteral("tvkexplorer"));
        QFile::copy(QString::fromStdWString(RuntimeDir()) + QStringLiteral("PlexaExplorer.xml"), ConfigFile());
        QFile::setPermissions(ConfigFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile list(ProgramDir() + QStringLiteral("plugin_load.xml"));
        if (list.open(QIODevice::WriteOnly))
            list.write("<PlexaExplorer><Plugin></Plugin></PlexaExplorer>");
        SetExplorerConfigFileForTest(ConfigFile().toStdWString());
        // An earlier case's final clean-up in this process unloaded them.
        explorer::LoadProgramTexts();
    }
    ~IsolatedDirs()
    {
        // The profile's changes go to this case's folder before it goes.
        explorer::CExplorerProfile::Flush();
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isEmpty())
                qunsetenv(kVars[i]);
            else
                qputenv(kVars[i], saved[i]);
        }
    }
    QString ProgramDir() const { return root.filePath(QStringLiteral("program")) + QLatin1Char('/'); }
    QString ConfigFile() const { return ProgramDir() + QStringLiteral("PlexaExplorer.xml"); }
    QString ConfigHome() const { return root.filePath(QStringLiteral("xdg_config_home")); }
    QString DataHome() const { return root.filePath(QStringLiteral("xdg_data_home")); }
};

// The log files a program started with these folders wrote (every
// instance writes under XDG_DATA_HOME), concatenated.
inline QString ProgramLogs(const IsolatedDirs &dirs)
{
    QString all;
    QDirIterator it(dirs.DataHome(), {QStringLiteral("plexa_log*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// The environment of the real program started as a process with these
// folders: the offscreen platform and the runtime tree's libraries (a copy
// of the program in the test's folder has none beside it).
inline QProcessEnvironment ProgramEnvironment(const IsolatedDirs &dirs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdWString(RuntimeDir()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dirs.ConfigHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dirs.DataHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dirs.root.filePath(QStringLiteral("xdg_runtime_dir")));
    return env;
}

// Replaces a box's text by typing, as an operator does.
inline void TypeInto(CSkinEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Answers the next skinned message box with `button` (a CMsgBoxDlg control
// id) and keeps its text; polls until one shows up (at most 30 s).
class MessageBoxAnswer : public QObject {
public:
    explicit MessageBoxAnswer(int button) : m_button(button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }
    bool Answered() const { return m_answered; }
    const QString &Text() const { return m_text; }

private:
    void Poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<CMsgBoxDlg *>(w);
            if (!box || !box->isVisible())
                continue;
            m_text = QString::fromStdWString(box->ShownText());
            if (CSUIButton *b = box->Button(m_button))
                b->click();
            m_answered = true;
            m_timer.stop();
            return;
        }
    }
    int m_button;
    QTimer m_timer;
    bool m_answered = false;
    QString m_text;
};

// Hands the first visible dialog of a type to `act` once it shows (polled
// every 5 ms, so a modal dialog's own loop runs it); remembers that it did.
template <class Dialog> class DialogAct : public QObject {
public:
    explicit DialogAct(std::function<void(Dialog &)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible() && !m_seen) {
                    m_seen = true;
                    m_timer.stop();
                    m_act(*d);
                    return;
                }
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(Dialog &)> m_act;
    QTimer m_timer;
    bool m_seen = false;
};

} // namespace explorertest
