/*
 * Takes an installation apart step by step, driven by the lists of its install record. Check()
 * comes first: it resolves the install folder, has the whole record judged and, on success, sets
 * m_dir and m_checked, which the later steps share. The steps that delete files or folders do
 * nothing until then. RunInteractive and RunSilent call the steps in the same order but differ on
 * failure: the first stops when files or shortcuts cannot be removed, the second traces the
 * failure and goes on to delete the folder itself.
 */
#include "steps/UninstallLogic.h"

#include "Text.h"
#include "Trace.h"
#include "paths/PathVariables.h"
#include "steps/ClientStop.h"
#include "steps/Launch.h"

#include <plexa_os/SysCalls.h>

#include <QSettings>
#include <QString>

#include <cstring>

namespace purgel {

namespace fs = std::filesystem;

namespace {

const InstallRecord kNoRecord;
const RemoverConfig kNoConfig;

// The client's settings file stands for the registry: only values of its
// own key are removed, the group being the rest of the sub-key.
constexpr std::wstring_view kClientKey = L"Software\\TAVEK\\TVK\\PlexaExplorer";

// Turns a recorded registry value into a key of the settings file and returns false when it has no
// counterpart there. With the sub-key "Software\TAVEK\TVK\PlexaExplorer\Client" and the item "a",
// the prefix is cut to leave "\Client", the loop makes the group "Client", and the key is
// "Client/a". `key` is written only on success.
bool SettingsKey(const RegistryEntry &entry, QString *key)
{
    std::wstring_view sub = entry.subKey;
    if (sub.substr(0, kClientKey.size()) != kClientKey)
        return false;
    sub.remove_prefix(kClientKey.size());
    if (!sub.empty() && sub.front() != L'\\')
        return false; // "...PlexaExplorerX" is another key
    QString group;
    // Each round starts at a backslash, drops it and takes the text up to the next one, so "\A\B"
    // becomes "A/B". find() gives npos for the last part, which min() turns into the remaining
    // length. A doubled or trailing backslash yields an empty part and is refused.
    while (!sub.empty()) {
        sub.remove_prefix(1);
        const std::size_t end = std::min(sub.find(L'\\'), sub.size());
        const std::wstring_view part = sub.substr(0, end);
        if (part.empty() || part.find(L'/') != std::wstring_view::npos)
            return false;
        if (!group.isEmpty())
            group += QLatin1Char('/');
        group += QString::fromStdWString(std::wstring(part));
        sub.remove_prefix(end);
    }
    // A slash separates groups in QSettings, so an item holding one would address a value in a
    // deeper group than the record names.
    if (entry.item.empty() || entry.item.find(L'/') != std::wstring::npos)
        return false; // no default value in the settings file
    const QString item = QString::fromStdWString(entry.item);
    *key = group.isEmpty() ? item : group + QLatin1Char('/') + item;
    return true;
}

} // namespace

// Replaces null pointers with defaults so that the steps can dereference them unchecked. The setup
// keeps plain pointers, so a record, config or file system passed in must outlive this object.
UninstallLogic::UninstallLogic(RemovalSetup setup) : m_setup(std::move(setup))
{
    if (!m_setup.record)
        m_setup.record = &kNoRecord;
    if (!m_setup.config)
        m_setup.config = &kNoConfig;
    if (!m_setup.fs)
        m_setup.fs = &FileSystem::Real();
}

TreeVerdict UninstallLogic::Check()
{
    // Cleared first, so a repeated check that fails also withdraws the permission an earlier one
    // gave.
    m_checked = false;
    std::error_code ec;
    const fs::path dir = fs::canonical(m_setup.installDir, ec);
    // If the folder cannot be resolved, the path as given is judged, so that the caller still gets
    // a verdict. m_dir and m_checked are set only when the resolution succeeded as well.
    const TreeVerdict verdict = CheckInstalledTree(ec ? m_setup.installDir : dir, *m_setup.record, m_setup.folders);
    if (verdict.accepted() && !ec) {
        m_dir = dir;
        m_checked = true;
    }
    return verdict;
}

// Starts the configured commands in order. The first one that cannot be started ends the loop with
// false and leaves the rest unstarted; the exit code of a command that did start has no influence
// on the result.
bool UninstallLogic::ExecuteCmd()
{
    const std::vector<ExecutorEntry> entries = m_setup.config->executors;
    for (const ExecutorEntry &entry : entries) {
        const std::wstring cmd = ExpandPathVariables(entry.cmd);
        const std::wstring parameter = ExpandPathVariables(entry.parameter);
        const std::wstring workingDir = ExpandPathVariables(entry.workingDir);
        int error = 0;
        const long pid =
            StartProgram(Utf8FromWide(cmd), SplitParameters(Utf8FromWide(parameter)), Utf8FromWide(workingDir), &error);
        if (pid < 0) {
            DebugTrace(L"create process failed: %s, GLE: %d\n", cmd + L" " + parameter, error);
            return false;
        }
        if (entry.waitExit) {
            int code = 0;
            plexa::os::WaitProcess(pid, &code);
        } else {
            plexa::os::ReapProcessLater(pid);
        }
    }
    return true;
}

// Works in two passes: files are unlinked first, while entries that turn out to be folders are
// collected and removed afterwards as trees. For the entries bin/a.so, readme, data, lib, bin and
// PlexaExplorer, the files count 1 to 3 and the folders 4 to 6, of a total of 6.
bool UninstallLogic::RemoveFile(RemovalWindow *window)
{
    if (!m_checked)
        return false;
    DebugTrace("@@@ RemoveFile\n");
    FileSystem &fs = *m_setup.fs;
    const std::vector<std::wstring> &files = m_setup.record->files;
    const auto total = static_cast<std::uint32_t>(files.size());
    std::uint32_t counter = 0;
    bool result = true;
    std::vector<std::pair<std::wstring, fs::path>> folders;
    auto note = [&](const std::wstring &recorded) {
        if (!window)
            return;
        auto report = std::make_unique<ProgressReport>();
        report->text = L"Remove: " + recorded;
        report->current = counter;
        report->total = total;
        window->PostProgress(std::move(report));
    };
    // Each entry is removed relative to its folder, held open from one entry
    // to the next (records list a folder's files together): one unlink per
    // file, no look-up of the whole path. The folder is resolved again and
    // must still lie inside the checked install folder, and it is reached
    // without following a link, so a link swapped in after the check leads
    // nowhere outside.
    fs::path openRecorded;
    // Tells "no folder looked up yet" from an entry whose parent path is empty. Without it such a
    // first entry would equal the empty openRecorded, skip the look-up and pass as removed with no
    // error set.
    bool opened = false;
    int folder = -1;
    std::error_code folderError;
    for (const std::wstring &recorded : files) {
        const fs::path path = PathFromWide(recorded);
        const fs::path parent = path.parent_path();
        if (!opened || parent != openRecorded) {
            fs.CloseFolder(folder);
            folder = -1;
            opened = true;
            openRecorded = parent;
            std::error_code ec;
            // weakly_canonical also accepts a path whose last parts are gone, so a vanished folder
            // is reported by OpenFolder instead. A folder outside m_dir gets an error that none of
            // the tolerated cases below matches, so it ends the pass.
            const fs::path resolved = fs::weakly_canonical(parent, ec);
            if (ec || !IsWithin(resolved, m_dir))
                folderError = std::make_error_code(std::errc::cross_device_link);
            else
                folder = fs.OpenFolder(resolved, folderError);
        }
        // The look-up error is kept with the folder, so further entries of the same folder meet it
        // too without a new attempt.
        std::error_code ec = folderError;
        if (folder >= 0)
            ec = fs.RemoveFileAt(folder, path.filename().string(), path);
        // An entry already gone counts as done but posts no note, so the `current` value the
        // window sees can jump. This lets a partly finished removal be run again.
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
            ++counter; // nothing there any more
            continue;
        }
        // Put off until the file pass is over, because files inside this folder may have entries
        // of their own further down the record.
        if (ec == std::errc::is_a_directory) {
            folders.emplace_back(recorded, path);
            continue;
        }
        // A real failure leaves the later entries untried, but the folders collected so far are
        // still handled below.
        if (ec) {
            DebugTrace(L"remove file failed: %s err=%d\n", recorded, ec.value());
            result = false;
            break;
        }
        ++counter;
        note(recorded);
    }
    fs.CloseFolder(folder);
    // The folders go also after a failed file pass, each removed through the
    // descriptor of its parent, resolved again and checked inside the install
    // folder as in the file pass: a folder swapped for a link during the file
    // pass leads nowhere outside.
    for (const auto &[recorded, path] : folders) {
        std::error_code ec;
        const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
        if (ec || !IsWithin(parent, m_dir)) {
            DebugTrace(L"remove dir failed: %s\n", recorded);
            result = false;
            break;
        }
        const int parentFolder = fs.OpenFolder(parent, ec);
        // Preset to the failure value, so a parent that could not be opened never looks like a
        // removal.
        std::uintmax_t removed = static_cast<std::uintmax_t>(-1);
        if (parentFolder >= 0) {
            removed = fs.RemoveTreeAt(parentFolder, path.filename().string(), path, ec);
            fs.CloseFolder(parentFolder);
        }
        // Also covers a folder recorded inside another that this loop has already removed.
        if (ec == std::errc::no_such_file_or_directory) {
            ++counter; // nothing there any more
            continue;
        }
        if (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1)) {
            DebugTrace(L"remove dir failed: %s\n", recorded);
            result = false;
            break;
        }
        ++counter;
        note(recorded);
    }
    return result;
}

// Shortcuts lie outside the install folder, so this step relies on Check() having judged them. A
// missing one is skipped; the first that cannot be deleted ends the step.
bool UninstallLogic::RemoveShortcut()
{
    if (!m_checked)
        return false;
    for (const std::wstring &recorded : m_setup.record->shortcuts) {
        const fs::path path = PathFromWide(recorded);
        if (!m_setup.fs->Exists(path))
            continue;
        // A true result is the error here, as in the other steps that call this RemoveFile.
        if (m_setup.fs->RemoveFile(path)) {
            DebugTrace(L"remove shortcut file failed: %s\n", recorded);
            return false;
        }
    }
    return true;
}

// Stops at the first entry that fails. A value that is not in the settings file counts as a
// failure too, so a duplicate entry, or a second run over the same record, returns false.
bool UninstallLogic::RemoveRegister()
{
    for (const RegistryEntry &entry : m_setup.record->registry) {
        if (entry.rootKey != L"HKEY_CURRENT_USER") {
            DebugTrace(L"root key not support: %s\n", entry.rootKey);
            return false;
        }
        QString key;
        bool removed = false;
        if (SettingsKey(entry, &key)) {
            QSettings settings(QString::fromStdString(m_setup.folders.settingsFile.string()), QSettings::IniFormat);
            if (settings.contains(key)) {
                settings.remove(key);
                // Writes the change out now; status() read before this could not show a failed
                // write.
                settings.sync();
                removed = settings.status() == QSettings::NoError;
            }
        }
        if (!removed) {
            DebugTrace(L"delete root key failed: %s %s %s\n", entry.rootKey, entry.subKey, entry.item);
            return false;
        }
    }
    return true;
}

bool UninstallLogic::RemoveUninstallInfo()
{
    // With no name there is no entry of this installation to remove.
    const std::wstring &name = m_setup.record->uninstallName;
    if (name.empty())
        return true;
    if (!m_checked)
        return false;
    const fs::path entry = m_setup.folders.applications / PathFromWide(name + L".desktop");
    if (!m_setup.fs->Exists(entry))
        return true;
    if (m_setup.fs->RemoveFile(entry)) {
        DebugTrace(L"remove uninstall reg failed: %s\n", name);
        return false;
    }
    return true;
}

bool UninstallLogic::RemoveInstallRecord()
{
    if (!m_checked)
        return false;
    const fs::path record = m_dir / kInstallRecordName;
    if (!m_setup.fs->Exists(record))
        return true;
    return !m_setup.fs->RemoveFile(record);
}

// Takes whatever the record does not list, the running remover included, and so has to come last.
// The folder is removed by name through its opened parent.
bool UninstallLogic::RemoveSelf()
{
    // Only a folder whose whole record passed the check is ever removed.
    if (!m_checked || IsProtectedInstallFolder(m_dir, m_setup.folders))
        return false;
    std::error_code ec;
    const int parent = m_setup.fs->OpenFolder(m_dir.parent_path(), ec);
    if (parent < 0)
        return false;
    const std::uintmax_t removed = m_setup.fs->RemoveTreeAt(parent, m_dir.filename().string(), m_dir, ec);
    m_setup.fs->CloseFolder(parent);
    return !ec && removed != static_cast<std::uintmax_t>(-1);
}

void UninstallLogic::StopClient()
{
    if (m_setup.stopClient)
        m_setup.stopClient();
    else
        StopInstalledClient((m_checked ? m_dir : m_setup.installDir) / "PlexaExplorer");
}

// A refused check closes the window without a box. Failures in files or shortcuts close it with 2
// before RemoveInstallRecord, so the record is not deleted by that step and a new attempt can use
// it. The other failures only warn, and the run still ends with 1. The install folder itself is
// not removed here.
void UninstallLogic::RunInteractive(RemovalWindow &window)
{
    if (!m_checked && !Check().accepted()) {
        window.Close(2);
        return;
    }
    StopClient();
    if (!ExecuteCmd()) {
        window.ShowBox(L"错误", L"执行命令失败");
        DebugTrace("ExecuteCmd failed\n");
    }
    if (!RemoveFile(&window)) {
        window.ShowBox(L"错误", L"删除文件失败，请先停止plexa再进行卸载");
        DebugTrace("RemoveFile failed\n");
        window.Close(2);
        return;
    }
    if (!RemoveShortcut()) {
        window.ShowBox(L"错误", L"删除快捷方式失败");
        DebugTrace("RemoveShortcut failed\n");
        window.Close(2);
        return;
    }
    if (!RemoveRegister()) {
        window.ShowBox(L"警告", L"删除注册表失败");
        DebugTrace("RemoveRegister failed\n");
    }
    if (!RemoveUninstallInfo()) {
        window.ShowBox(L"警告", L"删除卸载信息失败");
        DebugTrace("RemoveUninstallInfo failed\n");
    }
    if (!RemoveInstallRecord()) {
        window.ShowBox(L"警告", L"删除卸载记录失败");
        DebugTrace("RemoveInstallRecord failed\n");
    }
    window.Close(1);
}

// Unlike the interactive sequence, it does not stop the client, and a failed step does not keep
// RemoveSelf from deleting the folder.
void UninstallLogic::RunSilent()
{
    if (!m_checked && !Check().accepted())
        return;
    if (!ExecuteCmd())
        DebugTrace("ExecuteCmd failed\n");
    if (!RemoveFile(nullptr))
        DebugTrace("RemoveFile failed\n");
    if (!RemoveShortcut())
        DebugTrace("RemoveShortcut failed\n");
    if (!RemoveRegister())
        DebugTrace("RemoveRegister failed\n");
    if (!RemoveUninstallInfo())
        DebugTrace("RemoveUninstallInfo failed\n");
    if (!RemoveInstallRecord())
        DebugTrace("RemoveInstallRecord failed\n");
    if (!RemoveSelf())
        DebugTrace("RemoveSelf failed\n");
}

} // namespace purgel
