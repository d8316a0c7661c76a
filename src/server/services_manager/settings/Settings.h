// The settings files the manager edits, beside its executable: the shared
// settings file "ServiceMgrConfig.xml" (its items read and written through
// the shared configuration-item code, every write a read-modify-write under
// the file's lock) and the machine key "ServiceMgrConfig.key" under which
// the master password is kept encrypted. Every call opens the file itself;
// nothing is cached. Callable from any thread.
#pragma once

#include <plexa_os/Secrets.h>

#include <filesystem>
#include <optional>
#include <string>

namespace svcmgr::settings {

inline constexpr const wchar_t *kSettingsFile = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *kKeyFile = L"ServiceMgrConfig.key";
inline constexpr const wchar_t *kPlatformFile = L"GB28181PlatformDevice.xml";
// Written by the GB28181 service: what the master refused of each lower
// platform's catalogue in the service's run.
inline constexpr const wchar_t *kPlatformStateFile = L"GB28181PlatformState.xml";

// The folder of the files, with a trailing '/': the executable's state folder
// (plexa::os::StateDir, where the services read them) unless set (tests
// point it at a folder of their own).
std::wstring Folder();
void SetFolder(const std::wstring &folder);
std::wstring PathOf(const std::wstring &fileName);

// One attribute ("value" when attribute is empty) of the key's item of a
// file of the folder; value keeps what the caller put in (its default) when
// the file, the item or the attribute is missing.
void ReadConfigValue(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                     std::wstring &value);
// Sets the key's "value"; a missing or broken file is left alone (false).
bool WriteConfigValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &value);
// The whole item as XML text; text untouched when not found.
void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text);
// Replaces the item's children by the fragment root's children, one by one.
bool WriteConfigItemXml(const std::wstring &key, const std::wstring &fileName, const std::wstring &fragment);

// The master login's password: an "enc1:" text is decrypted with the machine
// key; any other text (one written before, or one that does not decrypt) is
// the password itself.
std::wstring ReadMasterPassword();
// Encrypts with the machine key (created 0600 when missing) and writes it;
// false when the key or the file cannot be used (nothing is written then).
// A key made here by root is given to the services' user (when that user
// exists), so the services, which run as that user, can open it.
bool WriteMasterPassword(const std::wstring &password);

// The machine key of the folder (or the key file named), created 0600 when missing and then given
// to the services' user (when run by root and that user exists); nothing
// when it cannot be opened or given away. Every secret the manager stores
// for the services is protected with it.
std::optional<plexa::os::SecretBox> OpenMachineKey(const std::filesystem::path &keyFile = {});
// Gives a file that root made to the services' user, so the services, which
// run as that user, can open it; true when nothing had to be done.
bool GiveToServiceUser(const std::filesystem::path &file);

// The services' user ("plexa" unless set; tests set another).
std::string ServiceUser();
void SetServiceUser(const std::string &name);

inline constexpr const wchar_t *kMasterUser = L"MASTER_SRV_USERNAME";
inline constexpr const wchar_t *kMasterPassword = L"MASTER_SRV_PASSWORD";
inline constexpr const wchar_t *kServerIp = L"SERVERIP";

} // namespace svcmgr::settings
