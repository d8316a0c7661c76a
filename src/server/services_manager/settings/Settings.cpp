// Settings files of the manager (see Settings.h).
#include "settings/Settings.h"

#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <filesystem>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace svcmgr::settings {

namespace {
// Resolves the settings file paths against one folder, and reads and writes configuration items
// there, the encrypted master password among them. The folder override and the service user's name
// are shared by the whole process; folderMutex guards both and is released before a file is
// touched. A password write first gets the machine key through OpenMachineKey, which hands a newly
// made key to the service user, and then stores the encrypted text like an ordinary value.
std::mutex folderMutex;
std::wstring folderOverride;
std::string serviceUser = "plexa";
} // namespace

std::string ServiceUser()
{
    std::lock_guard<std::mutex> lock(folderMutex);
    return serviceUser;
}

void SetServiceUser(const std::string &name)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    serviceUser = name;
}

std::wstring Folder()
{
    {
        // The lock ends with this block, so the state folder below is looked up without it.
        std::lock_guard<std::mutex> lock(folderMutex);
        if (!folderOverride.empty())
            return folderOverride;
    }
    std::wstring dir = shared::UTF8ToUTF16(plexa::os::StateDir().string());
    // back() on an empty string is undefined, so empty() is tested first; "a/b" becomes "a/b/" and
    // an empty folder becomes "/".
    if (dir.empty() || dir.back() != L'/')
        dir += L'/';
    return dir;
}

void SetFolder(const std::wstring &folder)
{
    std::lock_guard<std::mutex> lock(folderMutex);
    folderOverride = folder;
    // An empty folder stays empty here, which Folder reads as no override: SetFolder(L"") brings
    // back the state folder.
    if (!folderOverride.empty() && folderOverride.back() != L'/')
        folderOverride += L'/';
}

// Joins without a separator and relies on Folder ending in '/'.
std::wstring PathOf(const std::wstring &fileName) { return Folder() + fileName; }

void ReadConfigValue(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                     std::wstring &value)
{
    configitems::ReadConfigItemAt(PathOf(fileName), key, attribute, value);
}

bool WriteConfigValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &value)
{
    return configitems::WriteConfigItemValueAt(PathOf(fileName), key, value);
}

void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text)
{
    configitems::ReadConfigItemXmlAt(PathOf(fileName), key, text);
}

bool WriteConfigItemXml(const std::wstring &key, const std::wstring &fileName, const std::wstring &fragment)
{
    return configitems::WriteConfigItemXmlAt(PathOf(fileName), key, fragment);
}

std::wstring ReadMasterPassword()
{
    std::string plain;
    const auto how = configitems::ReadSecretItemAt(PathOf(kSettingsFile), kMasterPassword, PathOf(kKeyFile), plain);
    if (how == configitems::SecretItem::Plain || how == configitems::SecretItem::Decrypted)
        return shared::UTF8ToUTF16(plain);
    if (how == configitems::SecretItem::Failed) {
        // Not made with this key: taken as the password itself.
        std::wstring stored;
        ReadConfigValue(kMasterPassword, L"", kSettingsFile, stored);
        return stored;
    }
    // With any other outcome the password is empty.
    return {};
}

bool GiveToServiceUser(const std::filesystem::path &file)
{
    // Giving a file to another user needs root, so for other users this counts as nothing to do.
    if (::geteuid() != 0)
        return true;
    const std::string user = ServiceUser();
    passwd pw{};
    passwd *found = nullptr;
    char buf[1024];
    if (::getpwnam_r(user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found)
        return true; // no such user here: the file stays root's
    return ::chown(file.c_str(), found->pw_uid, found->pw_gid) == 0;
}

std::optional<plexa::os::SecretBox> OpenMachineKey(const std::filesystem::path &file)
{
    std::error_code ec;
    const std::filesystem::path keyFile =
        file.empty() ? std::filesystem::path(shared::UTF16ToUTF8(PathOf(kKeyFile))) : file;
    // Taken before Open, which may create the file: afterwards a new key could not be told from an
    // old one, and an existing key keeps its owner.
    const bool keyExisted = std::filesystem::exists(keyFile, ec);
    auto box = plexa::os::SecretBox::Open(keyFile);
    if (box && !keyExisted && !GiveToServiceUser(keyFile))
        return std::nullopt; // a key the services cannot open: write nothing
    return box;
}

bool WriteMasterPassword(const std::wstring &password)
{
    std::error_code ec;
    if (!std::filesystem::exists(shared::UTF16ToUTF8(PathOf(kSettingsFile)), ec))
        return false; // no key is made for a file that is not there
    // No file is named, so this is the key in the settings folder, the same one ReadMasterPassword
    // decrypts with.
    auto box = OpenMachineKey();
    if (!box)
        return false;
    const std::string text = box->Protect(shared::UTF16ToUTF8(password));
    return WriteConfigValue(kSettingsFile, kMasterPassword, shared::UTF8ToUTF16(text));
}

} // namespace svcmgr::settings
