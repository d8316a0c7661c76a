// libFuzzer entry for the client's decoding of pushed-message bodies
// (ReadMessageBody, the reader the client protocol library decodes every
// pushed packet with). The first input byte picks the packet's code from the
// message table (or a code outside it); the rest is the UTF-16LE body.
// Checked: never a null record; a decoded record of the packet's code,
// written and decoded again, writes the same text (the master and the client read one another's output).
#include "FuzzSupport.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>

#include <string>

namespace {

const std::int32_t kCodes[] = {
    MESSAGE_USER_LOGIN,
    MESSAGE_USER_LOGOUT,
    MESSAGE_ADD_RESOURCE,
    MESSAGE_MODIFY_RESOURCE,
    MESSAGE_DELETE_RESOURCE,
    MESSAGE_MOVE_RESOURCE,
    MESSAGE_REFRESH_GROUP_RESOURCE,
    MESSAGE_MULTI_ADD_RESOURCE,
    MESSAGE_UPDATE_RESOURCE,
    MESSAGE_UPDATE_SCENE,
    MESSAGE_NERK_AIR_SCREEN,
    MESSAGE_CENTRAL_CONTRAL,
    MESSAGE_OPEN_WINDOW,
    MESSAGE_MOVE_WINDOW,
    MESSAGE_CLOSE_WINDOW,
    MESSAGE_CHANGE_WINDOW_STYLE,
    MESSAGE_REPLACED_WINDOW,
    MESSAGE_CLEAR_WINDOW,
    MESSAGE_UPDATE_WND_PARAM_FILE,
    MESSAGE_AUDIOVOLUME_CHANGED,
    MESSAGE_WALL_MODEPREVIEW,
    MESSAGE_SIGNAL_ONLINE_STATUS,
    MESSAGE_DEVICE_MONITORING_LIST,
    MESSAGE_DEVICE_CHANNEL_PARAM,
    MESSAGE_KVM,
    MESSAGE_DEVICE_WARN,
    MESSAGE_DEVICE_EVENT,
    MESSAGE_DISKFREEBYTES_NOTENOUGH,
    MESSAGE_DISPLAY_DEVICE_OFFLINE,
    MESSAGE_DISPLAY_DEVICE_ONLINE,
    MESSAGE_WARNCOUNT_OVERFLOW,
    MESSAGE_AUTOPLAN_EXECUTE,
    MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE,
    MESSAGE_PDX_POWER_ALL_ON,
    MESSAGE_PDX_POWER_ALL_OFF,
    LED_MSG_DEVICE_SEARCH,
    LED_MSG_DISCONNECT_SENDER,
    LED_MSG_CREATEWALL,
    LED_MSG_DELETEWALL,
    MSG_BROADCAST_ADD_SPILTESCREEN,
    MESSAGE_CREATE_SESSION,
    MESSAGE_DESTROY_SESSION,
    MESSAGE_KVMBOX_INTERFACE_SESSION,
    0x7FFF0001, // outside the table
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const std::int32_t code = kCodes[data[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
    std::u16string body((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

    TVKMSG_PTR msg = ReadMessageBody(code, body.data(), body.size());
    Check(msg != nullptr, "a record for every body");
    const std::u16string written = WriteMessageText(*msg);
    // A body whose "action" names another code keeps the packet code's class
    // under the named code (the client's rule); only a record whose class is
    // its code's can be read back into the same class.
    if (msg->code != code)
        return 0;
    TVKMSG_PTR back = ReadMessageBody(msg->code, written.data(), written.size());
    Check(back != nullptr, "a record for the written body");
    const std::u16string rewritten = WriteMessageText(*back);
    if (rewritten != written) {
        std::fprintf(stderr, "code %#x\nwritten:   %s\nrewritten: %s\n", unsigned(code),
                     fuzzsupport::Narrow(written).c_str(), fuzzsupport::Narrow(rewritten).c_str());
        Check(false, "written message reads back the same");
    }
    return 0;
}
