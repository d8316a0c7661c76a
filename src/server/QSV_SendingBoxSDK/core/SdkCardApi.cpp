// The bodies of the card and device-option exports (see SdkCardApi.h).
#include "SdkCardApi.h"

#include "LedManager.h"
#include "LedManager_p.h"
#include "SdkFrame.h"

namespace ledsdk::api {

using namespace mgr;

std::wstring BoxAddress(const LED_SENDER_MODE &box) { return SdkFrame::Get().AddressOf(box.senderIP); }

AddressMap RouteAddresses(const std::list<RECVCARD_TARGET> &cards)
{
    AddressMap map;
    for (const auto &card : cards)
        for (const auto &route : card.senders) {
            const std::wstring address = SdkFrame::Get().AddressOf(route.senderId);
            if (!address.empty())
                map.emplace(address, route.senderId);
        }
    return map;
}

namespace {

// A copy of the registered wall of that name (letter case ignored), else an empty wall.
LED_WALL_INFO WallNamed(const std::wstring &name)
{
    return WallRegistry::Get().FindByName(name).value_or(LED_WALL_INFO{});
}

} // namespace

TVKRESULT GetLEDDeviceOption(const LED_DEVICE_KEY &key, std::uint32_t commChannel, const std::wstring &address,
                             std::uint32_t kind, const std::list<DEVICE_OPTION_VALUE> &items,
                             std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &results,
                             const std::wstring &wallName)
{
    if (kind != 1 && kind != 3)
        return Result(0);
    CLEDManager &manager = CLEDManager::GetInstance();
    const LED_WALL_INFO wall = wallName.empty() ? LED_WALL_INFO{} : WallNamed(wallName);
    std::wstring target = address;
    std::size_t ok = 0, failed = 0;
    if (kind == 1) {
        if (target.empty())
            target = SdkFrame::Get().AddressOfExact(key.deviceId, false);
        for (const auto &item : items) {
            const TVKRESULT r = manager.GetSenderOptionItem(key.deviceId, commChannel, target, item, params, results);
            (StatusOf(r) == 0 ? ok : failed)++;
        }
    } else {
        if (target.empty())
            target = SdkFrame::Get().AddressOfExact(key.mfcardId, true);
        OpStatTree parent;
        parent.oid = target;
        for (const auto &item : items) {
            const TVKRESULT r = manager.GetMfCardOptionItem(wall, key.mfcardId, target, item, params, parent);
            (StatusOf(r) == 0 ? ok : failed)++;
        }
        results.push_back(std::move(parent));
    }
    return Result(Outcome(ok, failed));
}

TVKRESULT SetLEDDeviceOption(const std::wstring &wallName, const LED_DEVICE_KEY &key, std::uint32_t commChannel,
                             const std::wstring &address, std::uint32_t kind,
                             const std::list<DEVICE_OPTION_VALUE> &items, std::list<OpStatTree> &results)
{
    if (kind != 1 && kind != 3)
        return Result(0);
    CLEDManager &manager = CLEDManager::GetInstance();
    // Here an empty name searches too (and finds a wall whose name is empty).
    const LED_WALL_INFO wall = WallNamed(wallName);
    std::wstring target = address;
    if (kind == 1 && target.empty())
        target = SdkFrame::Get().AddressOfExact(key.deviceId, false);
    std::size_t ok = 0, failed = 0;
    for (const auto &item : items) {
        OpStatTree record;
        const TVKRESULT r = kind == 1 ? manager.SetSenderOption(target, key.deviceId, commChannel, item, record)
                                      : manager.SetMfCardOption(wall, key.mfcardId, target, item, record);
        record.oid = target;
        results.push_back(std::move(record));
        (StatusOf(r) == 0 ? ok : failed)++;
    }
    return Result(Outcome(ok, failed));
}

TVKRESULT GetRecvcardOption(const RECVCARD_CONN &card, const std::list<DEVICE_OPTION_VALUE> &items,
                            std::list<DEVICE_OPTION_VALUE> &answers, std::list<OpStatTree> &results)
{
    CLEDManager &manager = CLEDManager::GetInstance();
    OpStatTree parent;
    parent.type = kTypeCube;
    std::size_t ok = 0, failed = 0;
    for (const auto &item : items) {
        const TVKRESULT r = manager.GetRecvcardOptionItem(card, item, items, answers, parent);
        (StatusOf(r) == 0 ? ok : failed)++;
    }
    parent.status = Result(Outcome(ok, failed));
    results.push_back(parent);
    return parent.status;
}

TVKRESULT MultiSetDataGpConf(const std::list<RECVCARD_TARGET> &cards, const std::list<LED_DATAGP> &groups)
{
    const AddressMap addresses = RouteAddresses(cards);
    std::list<LED_MULTI_RESULT> results;
    bool any = false;
    for (const auto &target : MultiTargets(cards, groups))
        CLEDProtocol::GetInstance().MultiSetDataGpConfStep(target, addresses, results, any);
    return Result(any ? 0 : 1);
}

TVKRESULT MultiSetSavePic(const std::list<RECVCARD_TARGET> &cards, std::uint8_t picture)
{
    const AddressMap addresses = RouteAddresses(cards);
    std::list<LED_MULTI_RESULT> results;
    bool any = false;
    for (const auto &target : MultiTargets(cards, picture))
        CLEDProtocol::GetInstance().MultiSetSavePicStep(target, addresses, results, any);
    return Result(any ? 0 : 1);
}

TVKRESULT MultiSetRecvcardClip(const std::list<RECVCARD_TARGET> &cards, std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                               std::list<OpStatTree> &failures)
{
    const AddressMap addresses = RouteAddresses(cards);
    bool all = true;
    for (const auto &card : cards)
        CLEDManager::GetInstance().SetCardClip(card, addresses, values, failures, all);
    return Result(all ? 0 : 1);
}

TVKRESULT MultiSetRecvcardTestPic(const std::list<RECVCARD_TARGET> &cards,
                                  std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures)
{
    return CLEDManager::GetInstance().MultiSetRecvcardTestPic(cards, RouteAddresses(cards), values, failures)
               ? Result(0)
               : Result(1);
}

} // namespace ledsdk::api
