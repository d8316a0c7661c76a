// The GB28181 lower-platform file (see PlatformFile.h).
#include "gb28181/PlatformFile.h"

#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <sstream>

namespace svcmgr::gb {

struct PlatformFile::Kept {
    size_t position; // among all items of the file
    std::string xml; // the item as it stood
};

PlatformFile::PlatformFile(std::wstring path) : path_(std::move(path)) {}
PlatformFile::~PlatformFile() = default;

PlatformList PlatformFile::Load()
{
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
        if (item.type() != pugi::node_element)
            continue;
        auto record = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(
            xml_read_resource_record(item, true, RT_3RDRESOURCESERVER));
        if (record && std::string(item.name()) == "item" && record->model == kModel) {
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
        if (part.load_buffer(keep->xml.data(), keep->xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
            list.append_copy(part.document_element());
        ++keep;
        ++position;
    };
    for (const auto &record : platforms) {
        while (keep != kept_.end() && keep->position == position)
            appendKept();
        xml_write_resource_record(list.append_child("item"), true, RT_3RDRESOURCESERVER, record);
        ++position;
    }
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
        return plexa::os::WriteFileAtomic(shared::UTF16ToUTF8(path_), Build(platforms), nullptr, 0644);
    } catch (const std::exception &) {
        return false; // a failed write leaves the old file and the page's list
    }
}

} // namespace svcmgr::gb
