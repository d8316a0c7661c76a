// The GB/T 28181 Catalog answer reader: one MANSCDP body (Response, CmdType
// Catalog) into one channel-catalogue record, MSG_GB28181_CHANNELINFO, with
// one ten-field entry per child of its DeviceList.
//
// The reader keeps no state and reports nothing: a body that is not well
// formed yields what the XML library built before the fault, missing
// elements read as empty. Bodies arrive as bytes in the encoding their XML
// declaration names; DecodeCatalogBody turns them into wide text first.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gbps {

struct GB28181_CHANNEL_ITEM {
    std::wstring DeviceID;
    std::wstring Name;
    std::wstring Parental;
    std::wstring ParentID;
    std::wstring Status;
    std::wstring Longitude;
    std::wstring Latitude;
    std::wstring CivilCode;
    std::wstring IPAddress;
    std::wstring Password;
};

class MSG_GB28181_CHANNELINFO : public TVKMSG {
public:
    std::wstring DeviceID;
    std::uint32_t SumNum = 0;
    std::list<GB28181_CHANNEL_ITEM> DeviceList;
};

// The readers, shaped like every record reader of the XML protocol codec.
void xmlprotocol_read(wire::xmlprotocol_node &node, MSG_GB28181_CHANNELINFO &record);
void xmlprotocol_read(wire::xmlprotocol_node &node, GB28181_CHANNEL_ITEM &item);
// Reads the children of the DeviceList element `node` stands on.
void load_channel_list(wire::xmlprotocol_node &node, std::list<GB28181_CHANNEL_ITEM> &list);

// Loads wide body text into a node and reads it: the calling order of the
// catalogue worker for one queued answer.
std::shared_ptr<MSG_GB28181_CHANNELINFO> ReadCatalogBody(const std::wstring &body);

// What a catalogue answer's first check found.
enum class CatalogCheck { Ok, Malformed, TooManyItems };
// Checks a decoded body before it is queued: well-formed XML with a Response
// (or Notify) root whose CmdType is Catalog, at most `maxItems` children of
// its DeviceList. `ids` gets the DeviceID of each item.
CatalogCheck CheckCatalogBody(const std::wstring &body, std::size_t maxItems, std::vector<std::wstring> &ids);

// The encoding named by an XML declaration at the start of the bytes ("" when
// there is none).
std::string DeclaredXmlEncoding(std::string_view bytes);
// Body bytes to wide text by their declared encoding: UTF-8 as UTF-8, GB2312
// and GBK as CP936, another name as iconv knows it; without a declaration
// (or with a name iconv does not know) the code-page setting.
std::wstring DecodeCatalogBody(std::string_view bytes);

} // namespace gbps
