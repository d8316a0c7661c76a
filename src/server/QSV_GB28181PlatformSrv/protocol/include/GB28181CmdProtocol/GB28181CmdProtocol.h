// The command port of the GB28181 platform service: command codes and their
// log names, the request bodies (platform records, identifiers, group
// requests, play items and PTZ items) with one writer and one reader each,
// the decoder form of a play's device_id, and the GB28181 resource
// identifier. The service reads requests with it; the plug-ins of the master
// and of the preview service write them.
//
// A request body is UTF-16 XML: a root (any name, "request" when written
// here, with version="1") holding one "record" whose "item" children are the
// entries. Readers never fail: a body that is not XML, or an element that is
// missing, reads as no entries or as empty values.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gbproto {

enum Command : std::uint32_t {
    CMD_GB28181PLATFORM_KEEP_LIFE = 0xB000,
    CMD_UPDATE_GB28181PLATFORM = 0xB001,
    CMD_DEL_GB28181PLATFORM = 0xB002,
    CMD_ENUM_RESOURCE_BY_GROUP = 0xB003,
    CMD_GB28181PLATFORM_PLAY = 0xB004,
    CMD_GB28181PLATFORM_UNPLAY = 0xB005,
    CMD_GB28181PLATFORM_PTZ = 0xB006,
    CMD_GB28181PLATFORM_REFRESH_GROUP = 0xB007,
};

// The module of every reply status of the service.
inline constexpr std::uint32_t kModule = 0x10001;
// Default command port of the service (plug-ins and service agree on it).
inline constexpr int kDefaultCommandPort = 6071;

// The log name of a code ("" for a code outside the table).
const char *CommandName(std::uint32_t code);

// ---- play and PTZ items ----

struct PlayItem {
    std::wstring device_id; // a channel code, or the decoder form below
    std::wstring media_recv_ip;
    std::uint16_t media_recv_port = 0;
    std::wstring subPlatform_id;
};

struct PtzItem {
    std::wstring subPlatform_id;
    std::wstring device_id;
    int action = 0; // PTZ action code (written and read by its name, "PTZ_UP" ...)
    int speed = 0;
    bool stop = false;
    std::wstring ipAdd;
};

// The decoder form of device_id: camera "@@@@@" middle "*****" decoder channel.
inline constexpr const wchar_t *kDecoderSeparator = L"@@@@@";
inline constexpr const wchar_t *kDecoderChannelSeparator = L"*****";
struct DecoderTarget {
    std::wstring camera;         // before "@@@@@"
    std::wstring middle;         // between "@@@@@" and "*****"
    std::wstring decoderChannel; // after "*****"
};
bool IsDecoderForm(const std::wstring &deviceId);
// False when the text lacks "*****", or lacks "@@@@@" before it.
bool SplitDecoderForm(const std::wstring &deviceId, DecoderTarget &out);
std::wstring MakeDecoderForm(const DecoderTarget &target);

// ---- request bodies ----

std::u16string WritePlatformRequest(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records);
// The platform device file "GB28181PlatformDevice.xml" holding these records
// (UTF-8 text; the service reads it at start-up).
std::string WritePlatformDeviceFile(const std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> &records);
std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> ReadPlatformRequest(const char16_t *text, std::size_t chars);

// Platform identifiers (0xB002): the text of each item.
std::u16string WriteIdentifierRequest(const std::vector<std::wstring> &ids);
std::vector<std::wstring> ReadIdentifierRequest(const char16_t *text, std::size_t chars);

// Group requests (0xB003, 0xB007): items with "type" and "groupid"
// attributes (and "detail", "isPad" for 0xB003); only groupid is used.
std::u16string WriteGroupRequest(const std::vector<std::wstring> &groupIds);
std::vector<std::wstring> ReadGroupRequest(const char16_t *text, std::size_t chars);

std::u16string WritePlayRequest(const std::vector<PlayItem> &items);
std::vector<PlayItem> ReadPlayRequest(const char16_t *text, std::size_t chars);

std::u16string WritePtzRequest(const std::vector<PtzItem> &items);
std::vector<PtzItem> ReadPtzRequest(const char16_t *text, std::size_t chars);

// ---- GB28181 resource identifiers ----

// "GB28181." type "." sub-platform "." channel, type "RT_SIGNAL" (3) or
// "RT_GROUP" (1).
struct GbResourceId {
    int type = 0;
    std::wstring subPlatformId; // cut to 20 characters (a 20-digit code loses its dot)
    std::wstring channelId;
};
GbResourceId ParseGbResourceId(const std::wstring &id);

} // namespace gbproto
