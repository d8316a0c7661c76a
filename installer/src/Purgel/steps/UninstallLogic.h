// The removal steps and the two sequences that run them: the interactive
// one on the worker thread of a windowed run (progress notes and warning
// boxes through the progress window) and the silent one. The steps act only
// after the installed tree passed its check (TreeCheck.h).
#pragma once

#include "record/InstallRecord.h"
#include "steps/FileSystem.h"
#include "steps/TreeCheck.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace purgel {

// One removed file or folder, handed to the progress window, which owns it.
struct ProgressReport {
    std::wstring text; // "Remove: " and the path as recorded
    std::uint32_t current = 0;
    std::uint32_t total = 0;
};

// The progress window as the worker reaches it.
class RemovalWindow {
public:
    virtual ~RemovalWindow() = default;
    // Hands the note over; it is freed exactly once, also when undelivered.
    virtual void PostProgress(std::unique_ptr<ProgressReport> note) = 0;
    // Shows a warning box owned by the window and returns when it is closed.
    virtual void ShowBox(const std::wstring &title, const std::wstring &message) = 0;
    // Asks the window to close with `code`.
    virtual void Close(int code) = 0;
};

struct RemovalSetup {
    std::filesystem::path installDir; // the remover's own folder
    const InstallRecord *record = nullptr;
    const RemoverConfig *config = nullptr;
    UserFolders folders;
    FileSystem *fs = &FileSystem::Real();
    // Ends this installation's client; empty: the installed client program.
    std::function<void()> stopClient;
};

class UninstallLogic {
public:
    explicit UninstallLogic(RemovalSetup setup);

    // The whole check before anything is removed; until it passes, no step
    // that removes anything runs.
    TreeVerdict Check();
    bool Checked() const { return m_checked; }

    bool ExecuteCmd();
    bool RemoveFile(RemovalWindow *window);
    bool RemoveShortcut();
    bool RemoveRegister();
    bool RemoveUninstallInfo();
    bool RemoveInstallRecord();
    // Removes the install folder with everything in it (links as links).
    bool RemoveSelf();
    void StopClient();

    // The worker's sequence; ends by closing the window with 1 (done) or 2
    // (stopped). Runs the check itself when it has not run.
    void RunInteractive(RemovalWindow &window);
    // The silent sequence: every step, a failed one written to the trace.
    void RunSilent();

    const std::filesystem::path &InstallDir() const { return m_setup.installDir; }

private:
    RemovalSetup m_setup;
    std::filesystem::path m_dir; // canonical once checked
    bool m_checked = false;
};

} // namespace purgel
