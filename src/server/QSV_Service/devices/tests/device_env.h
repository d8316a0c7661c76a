// Support of the device tests: a temporary folder per test, the test
// device-control plug-ins copied into it, and access to a copied plug-in's
// call log (the test opens the same file, so it reaches the loaded copy).
#pragma once

#include <plexa_os/Library.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace devtest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path &path() const { return m_root; }
    // Copies build/tests/devctl_plugins/<name>.so into <folder>/<as>.so (0755).
    std::filesystem::path AddPlugin(const std::string &name, const std::string &folder = "DevCtrlPlugins",
                                    const std::string &as = {});

private:
    std::filesystem::path m_root;
};

class PluginProbe {
public:
    explicit PluginProbe(const std::filesystem::path &file);
    std::vector<std::wstring> Log() const;
    // Lines of the log that begin with `prefix`.
    std::vector<std::wstring> Lines(const std::wstring &prefix) const;
    void Reset() const;
    int Live() const;
    int Uninits() const;
    std::wstring Halvo() const;
    void SetRelay(const std::wstring &host, int port) const;
    // The device's controller refuses its next `count` switches, then takes them.
    void RefuseSwitches(const std::wstring &device, int count) const;

private:
    plexa::os::SharedLibrary m_lib;
};

} // namespace devtest
