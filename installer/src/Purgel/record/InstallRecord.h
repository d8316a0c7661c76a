// The install record (install_record.dat beside the remover, UTF-8 JSON
// written by the installer) and the remover's settings document compiled into
// the program. Both are read once per process; what is missing or broken
// reads as empty and never stops the remover.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace purgel {

struct RegistryEntry {
    std::wstring rootKey;
    std::wstring subKey;
    std::wstring item;        // empty: the key's default value
    bool wow6432Node = false; // read and kept; has no meaning here
};

struct InstallRecord {
    enum class State { Missing, Unreadable, ParseFailed, Read };
    State state = State::Missing;
    std::wstring uninstallName;
    std::vector<std::wstring> shortcuts;
    std::vector<std::wstring> files;
    std::vector<RegistryEntry> registry;
};

inline constexpr const char *kInstallRecordName = "install_record.dat";

// Reads the record at `file`. A missing file gives an empty record and no
// message; a parse error writes its trace line and gives an empty record.
InstallRecord ReadInstallRecord(const std::filesystem::path &file);
// The same from text already read (the record's state is Read or ParseFailed).
InstallRecord ParseInstallRecord(std::string_view json);

// The process-wide record beside the running program, read on first use.
const InstallRecord &TheInstallRecord();

struct ExecutorEntry {
    bool waitExit = false;
    std::wstring cmd;
    std::wstring workingDir;
    std::wstring parameter;
};

struct RemoverConfig {
    std::wstring productName;
    std::wstring setupVersion; // read and kept; no step uses it
    std::wstring optionTitle;
    std::wstring progressTitle;
    std::wstring finishTitle;
    std::vector<ExecutorEntry> executors;
};

RemoverConfig ParseRemoverConfig(std::string_view json);
// The process-wide settings from the program's resource, read on first use.
const RemoverConfig &TheRemoverConfig();
// Where the settings document lives among the program's resources.
inline constexpr const char *kRemoverConfigResource = ":/purgel/config.json";

} // namespace purgel
