// The GB28181 lower-platform file (see PlatformFile.h).
#include "gb28181/PlatformFile.h"

#include "settings/Settings.h"

#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <sstream>

namespace svcmgr::gb {

// Reads the XML list of lower platforms into records for editing and writes the list back together
// with the items it did not hand out. Load puts each element either into the returned list or, as
// raw XML with its position, into kept_; Build merges the two again. Write protects the passwords
// on a copy and stores Build's text atomically. Write therefore relies on an earlier Load of the
// same object: without one, kept_ is empty and the other items would be lost. LoadRefusedBySubId
// reads a separate state list and shares nothing with the class.
struct PlatformFile::Kept {
    // Counted from 0 over edited and kept elements alike: in a file with platform, other,
    // platform, the middle one has position 1.
    size_t position; // among all items of the file
    std::string xml; // the item as it stood
};

namespace {

constexpr const wchar_t *kPassword = L"Password";

} // namespace

PlatformFile::PlatformFile(std::wstring path) : path_(std::move(path)) {}
// Defined here because destroying the vector of Kept needs the complete type, which the header
// only declares.
PlatformFile::~PlatformFile() = default;

std::wstring PlatformFile::KeyPath() const
{
    // "/a/b/list.xml" gives the folder "/a/b/"; a path without a slash gives the bare key file
    // name, relative to the working directory.
    const std::size_t slash = path_.rfind(L'/');
    return (slash == std::wstring::npos ? std::wstring() : path_.substr(0, slash + 1)) + settings::kKeyFile;
}

std::map<std::wstring, std::size_t> LoadRefusedBySubId(const std::wstring &path)
{
    std::map<std::wstring, std::size_t> out;
    const auto content = plexa::os::ReadWholeFile(shared::UTF16ToUTF8(path));
    pugi::xml_document doc;
    if (!content || !doc.load_buffer(content->data(), content->size(), pugi::parse_default, pugi::encoding_auto))
        return out;
    for (pugi::xml_node item : doc.document_element().child("GB28181PlatformState").children("item")) {
        const unsigned long long refused = item.attribute("refused").as_ullong(0);
        // A missing or unreadable count reads as 0 and is left out. If a SubID occurs twice, the
        // later non-zero count wins.
        if (refused > 0)
            out[shared::UTF8ToUTF16(item.attribute("SubID").value())] = static_cast<std::size_t>(refused);
    }
    return out;
}

PlatformList PlatformFile::Load()
{
    // Cleared before anything can fail, so a failed load does not leave items of an earlier one
    // for Build to write.
    kept_.clear();
    PlatformList out;
    const auto content = plexa::os::ReadWholeFile(shared::UTF16ToUTF8(path_));
    if (!content)
        return out;
    pugi::xml_document doc;
    // Default options: the encoding (UTF-8, UTF-16, UTF-32, either order) is
    // taken from the byte-order mark or the first bytes.
    if (!doc.load_buffer(content->data(), content->size(), pugi::parse_default, pugi::encoding_auto))
        return out;
    const pugi::xml_node list = doc.document_element().child("GB28181PlatformDevice");
    size_t position = 0;
    for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
        // Text between the items takes no position, because Build counts elements only.
        if (item.type() != pugi::node_element)
            continue;
        auto record = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(
            xml_read_resource_record(item, true, RT_3RDRESOURCESERVER));
        // An element that fails any of these tests, including one the record reader gives no
        // fitting record for, is kept as raw XML instead of being dropped.
        if (record && std::string(item.name()) == "item" && record->model == kModel) {
            auto password = record->extra.find(kPassword);
            if (password != record->extra.end()) {
                // The page edits the password as typed; one that does not
                // decrypt with this key is kept as stored.
                std::string plain;
                const auto how = configitems::ReadSecretText(shared::UTF16ToUTF8(password->second), KeyPath(), plain);
                // In the other cases the text stays as read: Write later protects one in clear and
                // leaves one in protected form alone.
                if (how == configitems::SecretItem::Decrypted)
                    password->second = shared::UTF8ToUTF16(plain);
            }
            out.push_back(std::move(record));
        } else {
            std::ostringstream os;
            item.print(os, "\t", pugi::format_raw, pugi::encoding_utf8);
            kept_.push_back({position, os.str()});
        }
        ++position;
    }
    return out;
}

std::string PlatformFile::Build(const std::vector<V3RD_RESOURCE_SERVER> &platforms) const
{
    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
    pugi::xml_node root = doc.append_child("result");
    root.append_attribute("version").set_value(1);
    pugi::xml_node list = root.append_child("GB28181PlatformDevice");
    auto keep = kept_.begin();
    size_t position = 0;
    auto appendKept = [&] {
        pugi::xml_document part;
        // The copy is deep, so it outlives the temporary document it was parsed from.
        if (part.load_buffer(keep->xml.data(), keep->xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
            list.append_copy(part.document_element());
        ++keep;
        ++position;
    };
    for (const auto &record : platforms) {
        // Positions count what has been written so far. With kept items at 0 and 2 and platforms P
        // and Q, the order becomes kept 0, P, kept 2, Q. The loop, rather than a single test, lets
        // neighbouring kept items follow each other.
        while (keep != kept_.end() && keep->position == position)
            appendKept();
        xml_write_resource_record(list.append_child("item"), true, RT_3RDRESOURCESERVER, record);
        ++position;
    }
    // When platforms were removed, some kept positions are never reached; with one platform left,
    // an item kept at 3 simply follows it.
    while (keep != kept_.end())
        appendKept();
    std::ostringstream os;
    doc.save(os, "\t", pugi::format_indent, pugi::encoding_utf8);
    return os.str();
}

bool PlatformFile::Write(const std::vector<V3RD_RESOURCE_SERVER> &platforms) const
{
    if (path_.empty())
        return false;
    try {
        // A copy, so the caller's records keep their readable passwords while the stored ones are
        // protected.
        std::vector<V3RD_RESOURCE_SERVER> stored = platforms;
        // The key is opened at the first password that needs protecting and then reused; a list
        // without such a password is written without touching the key.
        std::optional<plexa::os::SecretBox> box;
        for (V3RD_RESOURCE_SERVER &record : stored) {
            auto password = record.extra.find(kPassword);
            if (password == record.extra.end() || password->second.empty())
                continue;
            const std::string text = shared::UTF16ToUTF8(password->second);
            if (plexa::os::SecretBox::IsProtected(text))
                continue; // one that did not decrypt stays as it was
            if (!box && !(box = settings::OpenMachineKey(shared::UTF16ToUTF8(KeyPath()))))
                return false; // never a password in clear
            password->second = shared::UTF8ToUTF16(box->Protect(text));
        }
        const std::filesystem::path file(shared::UTF16ToUTF8(path_));
        std::error_code ec;
        // Must be asked before the write, which creates the file: only a newly made one is handed
        // to the service user, an existing one is not.
        const bool existed = std::filesystem::exists(file, ec);
        if (!plexa::os::WriteSecretFileAtomic(file, Build(stored)))
            return false;
        return existed || settings::GiveToServiceUser(file);
    } catch (const std::exception &) {
        return false; // a failed write leaves the old file and the page's list
    }
}

} // namespace svcmgr::gb
