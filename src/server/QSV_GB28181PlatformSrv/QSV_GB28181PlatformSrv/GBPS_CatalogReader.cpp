// The Catalog answer reader (see GBPS_CatalogReader.h).
#include "GBPS_CatalogReader.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

namespace gbps {

void xmlprotocol_read(wire::xmlprotocol_node &node, GB28181_CHANNEL_ITEM &item)
{
    node.read_string(L"DeviceID", item.DeviceID);
    node.read_string(L"Name", item.Name);
    node.read_string(L"Parental", item.Parental);
    node.read_string(L"ParentID", item.ParentID);
    node.read_string(L"Status", item.Status);
    node.read_string(L"Longitude", item.Longitude);
    node.read_string(L"Latitude", item.Latitude);
    node.read_string(L"CivilCode", item.CivilCode);
    node.read_string(L"IPAddress", item.IPAddress);
    node.read_string(L"Password", item.Password);
}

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
    for (pugi::xml_node c = start; c && entry != list.end(); c = c.next_sibling(), ++entry) {
        wire::xmlprotocol_node item(c, node.version());
        xmlprotocol_read(item, *entry);
    }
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
    const std::u16string utf16(body.begin(), body.end());
    wire::xmlprotocol_node node;
    node.load(utf16.data(), utf16.size() * sizeof(char16_t));
    auto record = std::make_shared<MSG_GB28181_CHANNELINFO>();
    if (node)
        xmlprotocol_read(node, *record);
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
