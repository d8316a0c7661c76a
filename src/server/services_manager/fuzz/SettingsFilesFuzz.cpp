// libFuzzer entry for the services manager's settings files: the input
// becomes "ServiceMgrConfig.xml" and, when the first byte is not 0, its last
// (first byte) bytes the machine key "ServiceMgrConfig.key", in a folder of
// the program's own. The manager's readers then read items, attributes, an
// item's XML, the master password, and one value is written and read back.
//
// Checked: a value the writer reports written reads back as written.
#include "settings/Settings.h"

#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace svcmgr::settings;

const fs::path &OwnFolder()
{
    static const fs::path folder = [] {
        std::string tmpl = (fs::temp_directory_path() / "plexa-fuzz-settings-XXXXXX").string();
        const char *made = ::mkdtemp(tmpl.data());
        fuzzsupport::Check(made != nullptr, "a folder for the settings files");
        SetFolder(fs::path(made).wstring() + L"/");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(OwnFolder(), ec);
        });
        return fs::path(made);
    }();
    return folder;
}

void Put(const fs::path &file, const std::uint8_t *data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const fs::path &folder = OwnFolder();
    const std::size_t keyBytes = std::min<std::size_t>(data[0], size - 1);
    Put(folder / kSettingsFile, data + 1, size - 1 - keyBytes);
    std::error_code ec;
    if (data[0] != 0)
        Put(folder / kKeyFile, data + size - keyBytes, keyBytes);
    else
        fs::remove(folder / kKeyFile, ec);

    for (const wchar_t *key : {kServerIp, kMasterUser, kMasterPassword, L"PREVIEW_SRV_PORT", L"LANGUAGE"}) {
        for (const wchar_t *attribute : {L"", L"value", L"name"}) {
            std::wstring value = L"\x1f-default";
            ReadConfigValue(key, attribute, kSettingsFile, value);
        }
        std::wstring xml = L"\x1f-untouched";
        ReadConfigItemXml(kSettingsFile, key, xml);
    }
    ReadMasterPassword();

    if (WriteConfigValue(kSettingsFile, kServerIp, L"127.0.0.1")) {
        std::wstring back;
        ReadConfigValue(kServerIp, L"", kSettingsFile, back);
        Check(back == L"127.0.0.1", "a written value reads back");
    }
    return 0;
}
