// Settings of the preview service (see VPS_Config.h).
#include "VPS_Config.h"

#include <QSV_CommonHelper/ConfigItems.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <cwctype>
#include <mutex>

namespace vps {

namespace {
// Guards both folder texts; the getters return copies, so no caller reads a text while it is being
// changed.
std::mutex g_folderLock;
std::wstring g_folder = L"./";
std::wstring g_settings = L"./";

// File names are appended directly to a folder, so the slash must be there. An empty folder
// becomes the current one, not the root.
std::wstring WithSlash(const std::wstring &folder)
{
    if (folder.empty())
        return L"./";
    return folder.back() == L'/' ? folder : folder + L'/';
}

// Takes g_folderLock through SettingsFolder, so it must not be called with that lock held: the
// mutex is not recursive.
std::wstring PathOf(const std::wstring &fileName) { return SettingsFolder() + fileName; }
} // namespace

std::wstring AppFolder()
{
    std::lock_guard g(g_folderLock);
    return g_folder;
}

// Replaces the settings folder too, so a SetSettingsFolder made earlier is lost; a separate
// settings folder has to be set after this call.
void SetAppFolder(const std::wstring &folder)
{
    std::lock_guard g(g_folderLock);
    g_folder = WithSlash(folder);
    g_settings = g_folder;
}

std::wstring SettingsFolder()
{
    std::lock_guard g(g_folderLock);
    return g_settings;
}

void SetSettingsFolder(const std::wstring &folder)
{
    std::lock_guard g(g_folderLock);
    g_settings = WithSlash(folder);
}

void ReadConfigItem(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                    std::wstring &value)
{
    configitems::ReadConfigItemAt(PathOf(fileName), key, attribute, value);
}

std::wstring ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key)
{
    std::wstring text;
    configitems::ReadConfigItemXmlAt(PathOf(fileName), key, text);
    return text;
}

bool WriteConfigItem(const std::wstring &fileName, const std::wstring &key, const std::wstring &value)
{
    const bool ok = configitems::WriteConfigItemValueAt(PathOf(fileName), key, value);
    if (!ok)
        LogHelper::GetInstance()->Error(L"WriteConfigItem", __LINE__, L"{0} was not written into {1}", key, fileName);
    return ok;
}

std::wstring GetConfigValue(const std::wstring &key)
{
    std::wstring value;
    ReadConfigItem(key, L"", SERVICE_MGR_CONFIG, value);
    return value;
}

// The number is assigned only at the very end, so every early return leaves the caller's default
// in place.
void ReadPreviewNumber(const std::wstring &key, const std::wstring &attribute, std::uint32_t &number)
{
    std::wstring text;
    bool found = false;
    {
        // The probe starts as a control character that XML 1.0 text cannot contain. If it comes
        // back unchanged, nothing was read, which tells a missing attribute from an empty one.
        std::wstring probe = L"\x1";
        configitems::ReadConfigItemAt(PathOf(PREVIEW_CONFIG), key, attribute, probe, "preview");
        found = probe != L"\x1";
        text = probe;
    }
    if (!found)
        return;
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        return;
    std::uint64_t v = 0;
    // Stops at the first non-digit, so "200ms" gives 200. The range test in each round keeps the
    // 64-bit sum from overflowing, and "4294967296" leaves the default.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        if (v > 0xFFFFFFFFull)
            return;
    }
    number = static_cast<std::uint32_t>(v);
}

void ReadPreviewFrames(const std::wstring &key, std::uint32_t &frames) { ReadPreviewNumber(key, L"frames", frames); }

// Rows are added to what the table already holds: a matching name is overwritten and other rows
// stay. A missing file or element changes nothing.
void ReadModuleNumbers(const std::string &elementPath, std::map<std::wstring, std::wstring> &table)
{
    pugi::xml_document doc;
    if (!configitems::LoadConfigDocument(PathOf(PREVIEW_CONFIG), doc, false))
        return;
    pugi::xml_node node = doc;
    std::size_t start = 0;
    // Empty parts are skipped, so "/preview/moduleNo" steps to "preview" and then to "moduleNo". A
    // missing element gives a null node, and its children are null as well.
    while (start < elementPath.size()) {
        const auto slash = elementPath.find('/', start);
        const std::string part = elementPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty())
            node = node.child(part.c_str());
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // The node is still the document itself when the path has no parts, as with "" or "/".
    if (!node || node == doc)
        return;
    for (pugi::xml_node child : node.children()) {
        pugi::xml_attribute oid = child.attribute("oid");
        pugi::xml_attribute value = child.attribute("value");
        if (!oid || !value || child.type() != pugi::node_element)
            continue;
        table[shared::UTF8ToUTF16(std::string(oid.value()))] = shared::UTF8ToUTF16(std::string(value.value()));
    }
}

void ParseModuleNumber(const std::wstring &text, std::uint32_t &number)
{
    if (text.empty())
        return;
    std::wstring lower = text;
    for (wchar_t &c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    std::size_t i = 0;
    int base = 10;
    // Whatever stands before the prefix is ignored: "12 0x1F" gives 31, while "12ab" without a
    // prefix gives 12.
    if (auto hex = lower.find(L"0x"); hex != std::wstring::npos) {
        i = hex + 2;
        base = 16;
    }
    while (i < lower.size() && std::iswspace(lower[i]))
        ++i;
    std::uint64_t v = 0;
    for (; i < lower.size(); ++i) {
        const wchar_t c = lower[i];
        int d = -1;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        if (d < 0)
            break;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Too large a number is held at the 32-bit maximum, where ReadPreviewNumber would keep the
        // default instead.
        if (v > 0xFFFFFFFFull) {
            v = 0xFFFFFFFFull;
            break;
        }
    }
    number = static_cast<std::uint32_t>(v);
}

bool IsOrv600Model(const std::wstring &model) { return model.find(L"orv.600t") != std::wstring::npos; }

// A missing item and a failed decryption both return an empty text; only the log tells them apart.
std::wstring ReadPasswordItem(const std::wstring &key)
{
    std::string plain, error;
    const std::wstring keyFile = SettingsFolder() + L"ServiceMgrConfig.key";
    switch (configitems::ReadSecretItemAt(SettingsFolder() + SERVICE_MGR_CONFIG, key, keyFile, plain, &error)) {
    case configitems::SecretItem::Missing: return {};
    case configitems::SecretItem::Plain:
        LogHelper::GetInstance()->Warn(L"ReadPasswordItem", __LINE__,
                                       L"{0} is stored in clear text; the services manager stores it encrypted", key);
        break;
    case configitems::SecretItem::Decrypted: break;
    case configitems::SecretItem::Failed:
        LogHelper::GetInstance()->Error(L"ReadPasswordItem", __LINE__, L"{0} cannot be decrypted: {1}", key, error);
        return {};
    }
    return shared::UTF8ToUTF16(plain);
}

// One sign is accepted directly before the digits: "-12" gives -12, but "- 5" gives 0. A magnitude
// above 2147483647 gives 0 and is not clamped.
int LeadingNumber(const std::wstring &text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        if (v > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(negative ? -v : v);
}

} // namespace vps
