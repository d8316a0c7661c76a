// The Catalog answer reader (see GBPS_CatalogReader.h).
#include "GBPS_CatalogReader.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace gbps {

namespace {

// Element text into wide text: plain ASCII (what catalogues mostly hold)
// widened byte by byte, anything else decoded as UTF-8 by the shared
// decoder; the same characters either way.
void AssignText(std::wstring &target, const char *text)
{
    const std::size_t length = std::strlen(text);
    bool ascii = true;
    for (std::size_t i = 0; i < length; ++i)
        ascii &= static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii)
        target.assign(text, text + length);
    else
        target = shared::UTF8ToUTF16(text, length);
}

// The item's ten fields, each the text of the first child of its name (empty
// when there is none), read in one walk over the item's children instead of
// a search of them for each field.
void ReadItemFields(pugi::xml_node node, GB28181_CHANNEL_ITEM &item)
{
    struct Field {
        std::string_view name;
        std::wstring GB28181_CHANNEL_ITEM::*member;
    };
    static constexpr Field kFields[] = {
        {"DeviceID", &GB28181_CHANNEL_ITEM::DeviceID},   {"Name", &GB28181_CHANNEL_ITEM::Name},
        {"Parental", &GB28181_CHANNEL_ITEM::Parental},   {"ParentID", &GB28181_CHANNEL_ITEM::ParentID},
        {"Status", &GB28181_CHANNEL_ITEM::Status},       {"Longitude", &GB28181_CHANNEL_ITEM::Longitude},
        {"Latitude", &GB28181_CHANNEL_ITEM::Latitude},   {"CivilCode", &GB28181_CHANNEL_ITEM::CivilCode},
        {"IPAddress", &GB28181_CHANNEL_ITEM::IPAddress}, {"Password", &GB28181_CHANNEL_ITEM::Password},
    };
    constexpr unsigned kAll = (1u << std::size(kFields)) - 1;
    for (const Field &f : kFields)
        (item.*f.member).clear();
    unsigned read = 0;
    for (pugi::xml_node c = node.first_child(); c && read != kAll; c = c.next_sibling()) {
        const std::string_view name = c.name();
        for (unsigned i = 0; i < std::size(kFields); ++i)
            if (name == kFields[i].name) {
                if (!(read & (1u << i))) {
                    read |= 1u << i;
                    AssignText(item.*kFields[i].member, c.text().get());
                }
                break;
            }
    }
}

} // namespace

void xmlprotocol_read(wire::xmlprotocol_node &node, GB28181_CHANNEL_ITEM &item) { ReadItemFields(node.element(), item); }

void load_channel_list(wire::xmlprotocol_node &node, std::list<GB28181_CHANNEL_ITEM> &list)
{
    pugi::xml_node deviceList = node.element();
    if (!deviceList || !deviceList.first_child())
        return;
    std::size_t count = 0;
    for (pugi::xml_node c = deviceList.first_child(); c; c = c.next_sibling())
        ++count;
    list.resize(count);
    pugi::xml_node start = deviceList.child("Item");
    if (!start)
        start = deviceList.append_child("Item");
    auto entry = list.begin();
    for (pugi::xml_node c = start; c && entry != list.end(); c = c.next_sibling(), ++entry)
        ReadItemFields(c, *entry);
}

void xmlprotocol_read(wire::xmlprotocol_node &node, MSG_GB28181_CHANNELINFO &record)
{
    ReadMessageCommon(node.element(), record);
    node.read_string(L"DeviceID", record.DeviceID);
    node.read_uint(L"SumNum", record.SumNum);
    wire::xmlprotocol_node deviceList = node.child(L"DeviceList");
    load_channel_list(deviceList, record.DeviceList);
}

std::shared_ptr<MSG_GB28181_CHANNELINFO> ReadCatalogBody(const std::wstring &body)
{
    // The body is parsed as UTF-16LE (each character cut to 16 bits). A
    // body of plain ASCII, as catalogues mostly are, is the same text in
    // UTF-8: it is narrowed in one pass into a buffer the XML library parses
    // in place, instead of a UTF-16 copy the library converts into a third.
    pugi::xml_document doc;
    std::string narrow;
    bool ascii = true;
    for (wchar_t c : body)
        ascii &= static_cast<std::uint32_t>(c) < 0x80;
    if (ascii && !body.empty()) {
        narrow.resize(body.size());
        char *out = narrow.data();
        const wchar_t *in = body.data();
        for (std::size_t i = 0, n = body.size(); i < n; ++i)
            out[i] = static_cast<char>(in[i]);
        doc.load_buffer_inplace(narrow.data(), narrow.size(), pugi::parse_default, pugi::encoding_utf8);
    } else if (!body.empty()) {
        const std::u16string utf16(body.begin(), body.end());
        doc.load_buffer(utf16.data(), utf16.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
    }
    auto record = std::make_shared<MSG_GB28181_CHANNELINFO>();
    const pugi::xml_node root = doc.document_element();
    if (root) {
        std::uint32_t version = 0;
        if (pugi::xml_attribute v = root.attribute("version"))
            version = v.as_uint(0);
        wire::xmlprotocol_node node(root, version);
        xmlprotocol_read(node, *record);
    }
    return record;
}

CatalogCheck CheckCatalogBody(const std::wstring &body, std::size_t maxItems, std::vector<std::wstring> &ids)
{
    ids.clear();
    const std::u16string utf16(body.begin(), body.end());
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(utf16.data(), utf16.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
    if (!parsed)
        return CatalogCheck::Malformed;
    const pugi::xml_node root = doc.document_element();
    const std::string rootName = root.name();
    if ((rootName != "Response" && rootName != "Notify") || std::string(root.child_value("CmdType")) != "Catalog")
        return CatalogCheck::Malformed;
    const pugi::xml_node list = root.child("DeviceList");
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (ids.size() >= maxItems) {
            ids.clear();
            return CatalogCheck::TooManyItems;
        }
        ids.push_back(shared::UTF8ToUTF16(c.child_value("DeviceID")));
    }
    return CatalogCheck::Ok;
}

std::string DeclaredXmlEncoding(std::string_view bytes)
{
    std::size_t start = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start])))
        ++start;
    if (bytes.substr(start, 5) != "<?xml")
        return {};
    const std::size_t end = bytes.find("?>", start);
    if (end == std::string_view::npos)
        return {};
    const std::string_view decl = bytes.substr(start, end - start);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t p = at + 8;
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '='))
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\''))
        return {};
    const char quote = decl[p++];
    const std::size_t close = decl.find(quote, p);
    if (close == std::string_view::npos || close - p > 40)
        return {};
    return std::string(decl.substr(p, close - p));
}

std::wstring DecodeCatalogBody(std::string_view bytes)
{
    std::string encoding = DeclaredXmlEncoding(bytes);
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (encoding == "GB2312" || encoding == "GBK" || encoding == "CP936")
        encoding = "CP936";
    if (!encoding.empty()) {
        std::wstring text = shared::EncodingToUTF16(bytes.data(), bytes.size(), encoding);
        if (!text.empty())
            return text;
    }
    std::wstring text;
    s2w(bytes.data(), static_cast<int>(bytes.size()), text);
    return text;
}

} // namespace gbps
