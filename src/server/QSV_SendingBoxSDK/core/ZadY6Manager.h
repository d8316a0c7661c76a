// CLEDY6UDPManager: the ZAD boxes of LED-Y6 walls over UDP port 9099.
// Discovery broadcasts on every local network in turn and keeps the boxes
// of the first network that answers; option reads ("GetZadOption") and
// option writes ("SetZadOption") address one box, every discovered box, or
// the masters and slaves of a wall in the stored ZAD sender list.
//
// Threads: calls come from the host's threads; each request waits inside
// its client (ZadUdp.h), one request at a time per client. The discovered
// boxes and the mode list are guarded by the manager's lock, which is never
// held across a request.
#pragma once

#include "LedModes.h"
#include "ZadUdp.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ledsdk {

// ---- packets ------------------------------------------------------------------------------
ZadBytes BuildDiscoveryPacket();
ZadBytes BuildGetBrightPacket();
ZadBytes BuildSetBrightPacket(float brightness); // 1.0 = 100 %
ZadBytes BuildSetTempPacket(std::uint16_t temperature);
ZadBytes BuildTestModePacket(std::uint8_t mode);
ZadBytes BuildSaveParamPacket();
ZadBytes BuildNetEnablePacket(bool enable);

// The custom-data entry of the stored ZAD sender list.
inline constexpr const wchar_t *kZadSenderListCategory = L"CUSTOM_DATA";
inline constexpr const wchar_t *kZadSenderListKey = L"LED-CFG-ZAD-SENDERLIST-INFO";

class CLEDY6UDPManager {
public:
    static CLEDY6UDPManager &GetInstance();

    // The request, filled for `name`, through the main client to one box.
    VResult RequestBox(ZadUdpRequest &request, const std::wstring &box, bool broadcast, const std::wstring &name);
    // The same on each local network in turn (its own client, bound to its
    // address) until one answers; "255.255.255.255" becomes each network's
    // own broadcast address.
    VResult RequestOnAllAdapters(ZadUdpRequest &request, const std::wstring &remote, bool broadcast,
                                 const std::wstring &name);
    // Discovery answers into the discovered boxes; the option value text.
    std::wstring CollectBoxAddresses(const ZadUdpRequest &request);

    TVKRESULT GetZadOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE *cube,
                           std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results);
    TVKRESULT SetZadOption(const std::wstring &wallId, const std::list<DEVICE_OPTION_VALUE> &options,
                           const BASE_CUBE_RESOURCE *cube, std::list<OpStatTree> &results);

    std::vector<std::wstring> DiscoveredBoxes() const;
    std::list<LED_MODE_VALUE> Modes() const;
    // Closes and releases every socket (library stop); the next request
    // opens new ones on the runtime of that time.
    void ReleaseSockets();
    // Forgets the boxes and modes and releases the sockets (tests only).
    void ResetForTests();

private:
    CLEDY6UDPManager() = default;
    ZadUdpClientPtr MainClient();
    ZadUdpClientPtr AdapterClient(const std::string &localIp);
    // One set request to one box through the main client; true when handed
    // to the socket.
    bool SendToBox(const std::wstring &box, const std::wstring &name, const ZadBytes &packet);
    std::list<LED_SENDER_MODE> StoredSenders() const;

    mutable std::mutex mu_;
    ZadUdpClientPtr main_;
    std::map<std::string, ZadUdpClientPtr> adapters_;
    std::vector<std::wstring> boxes_;
    std::list<LED_MODE_VALUE> modes_;
};

} // namespace ledsdk
