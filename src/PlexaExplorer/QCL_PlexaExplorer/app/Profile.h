// The program's per-user profile: the values kept under the registry-style
// key "Software\TAVEK\TVK\PlexaExplorer", in an INI file
// $XDG_CONFIG_HOME/TAVEK/TVK/PlexaExplorer.ini (one group per section:
// "Settings", "SavePwdPair", "ToolBar", "Workspace", "PluginLayout").
//
// Passwords ("Settings/Pwd", every "SavePwdPair" value) are stored through
// the secret box ("enc1:" + base64) under the per-user key file
// <LocalAppDataDir>/TVK_Plexa/TVK_PlexaClient/secret.key (0600, made on first
// use); an empty password is stored empty, and a value that does not
// decrypt reads as an empty password. The file is the user's own (0600).
//
// UI thread only. Reads come from memory (the file is read once) and a
// change returns at once: the profile's writer, a thread of its own, puts
// it in the file in the order the changes were made (a rewrite waits for
// the disk), and reads see it from the start. Flush waits until the file
// holds every change made before it and the writer's thread has ended:
// before another instance of the program reads the file (a restart) and at
// the program's end. A fault ends the process only once the writer has
// written what was changed before it (AwaitWriterFromSignal, from the fault
// handler). The file is named per call (tests move XDG_CONFIG_HOME between
// cases; they flush before they do).
#pragma once

#include <QString>
#include <QVariant>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace explorer {

class CExplorerProfile {
public:
    static QString FilePath();
    static std::filesystem::path KeyFile();

    static QString GetString(const QString &section, const QString &name, const QString &fallback = {});
    static int GetInt(const QString &section, const QString &name, int fallback = 0);
    static void SetString(const QString &section, const QString &name, const QString &value);
    static void SetInt(const QString &section, const QString &name, int value);
    // Lists and byte arrays (the pane ids, the docking layout).
    static QVariant GetValue(const QString &section, const QString &name);
    static void SetValue(const QString &section, const QString &name, const QVariant &value);
    // Several values in one rewrite of the file (each Set* call rewrites it
    // whole, under its lock file): the same file as the calls one by one.
    struct Entry {
        QString section, name;
        QVariant value;
    };
    static void SetValues(const std::vector<Entry> &entries);
    static bool Contains(const QString &section, const QString &name);
    // Deletes the section with everything in it.
    static void RemoveSection(const QString &section);
    // Waits until the file holds every change made before the call, then
    // reads the file again (another program may have written it).
    static void Flush();
    // From a fault handler (async-signal-safe): waits up to maxMs for the
    // writer to have written every change made so far (at once on the
    // writer's own thread, which writes nothing more); true once it has.
    static bool AwaitWriterFromSignal(int maxMs);

    static std::wstring GetPassword(const QString &section, const QString &name);
    // False when the key file cannot be opened: nothing is written then.
    static bool SetPassword(const QString &section, const QString &name, const std::wstring &password);
    // The text SetPassword stores for a password (empty for an empty one);
    // nothing when the key file cannot be opened.
    static std::optional<QString> SealPassword(const std::wstring &password);
};

} // namespace explorer
