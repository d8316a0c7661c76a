// The LED manager's multifunction-card options: clock, network, switches,
// timers and card information of one card, and the two keys that ask or
// command the wall's sending boxes about the wall's cards (see LedManager.h).
#include "LedManager.h"
#include "LedManager_p.h"

#include "SdkFrame.h"

#include <set>

namespace ledsdk {

using namespace mgr;

namespace {

// The distinct addresses of the main routes of the wall's cards, ascending.
std::set<std::wstring> WallBoxAddresses(const LED_WALL_INFO &wall)
{
    std::set<std::wstring> out;
    for (const auto &card : wall.recvcards)
        if (!card.mainSender.ip.empty())
            out.insert(card.mainSender.ip);
    return out;
}

} // namespace

TVKRESULT CLEDManager::GetMfCardOption(const LED_WALL_INFO &wall, const std::wstring &cardId,
                                       const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                       DEVICE_OPTION_VALUE &answer, std::list<DEVICE_OPTION_VALUE> &params,
                                       OpStatTree &record)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    answer.oid = key;
    answer.value.clear();
    record.action = key;
    record.type = kTypeCube;
    record.subroutine.clear();
    TVKRESULT r = Result(0);
    std::wstring value;

    if (key == L"GetMFCInfo") {
        record.type = kTypeWall;
        record.oid = address;
        LED_MFCARD_INFO info;
        r = protocol.GetMFCInfo(address, info);
        if (StatusOf(r) == 0)
            value = WriteDocument(L"list", [&](Node &n) { Write(n, info); });
    } else if (key == L"GetWallMFCard") {
        // Every box of the wall is asked; the cards of each decoded list are
        // gathered. The item succeeds when any box answered its list.
        LED_WALL_MFCARDS cards;
        cards.id = wall.number;
        bool decoded = false;
        for (const auto &box : WallBoxAddresses(wall)) {
            LED_WALL_MFCARDS list;
            r = protocol.GetWallMFCard(box, wall.number, list);
            if (StatusOf(r) == 0) {
                decoded = true;
                cards.list.splice(cards.list.end(), list.list);
            }
        }
        if (decoded)
            r = Result(0);
        value = WriteDocument(L"data", [&](Node &n) { Write(n, cards); });
    } else if (key == L"GetVersion") {
        LED_DEVICE_VERSION v;
        r = protocol.GetMfCardVersion(cardId, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetTimer" || key == L"GetSwitchStatus") {
        const bool timer = key == L"GetTimer";
        const DEVICE_OPTION_VALUE *param = FindParam(params, timer ? L"SetTimerID" : L"SetSwitchID");
        if (!param) {
            r = Result(kStatusMissing);
        } else if (timer) {
            // The timers are read; only the exchange's result is reported.
            std::list<LED_TIMER> timers;
            r = protocol.GetTimer(address, cardId, static_cast<std::uint32_t>(DecimalOf(param->value)), timers);
        } else {
            std::uint32_t state = 0;
            r = protocol.GetSwitchStatus(address, cardId, static_cast<std::uint32_t>(DecimalOf(param->value)), state);
            if (StatusOf(r) == 0)
                value = std::to_wstring(state);
        }
    } else if (key == L"GetSystemTime") {
        LED_SYSTEM_TIME v;
        r = protocol.GetMfCardSystemTime(address, cardId, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetNetwork" || key == L"BCGETNETWORK") {
        LED_NETWORK v;
        r = key == L"GetNetwork" ? protocol.GetMfCardNetwork(address, cardId, v)
                                 : protocol.GetMfCardBCNetwork(address, cardId, v);
        if (StatusOf(r) == 0)
            value = DataDocument(v);
    } else if (key == L"GetSwitchNum") {
        std::uint32_t count = 0;
        r = protocol.GetSwitchNum(address, cardId, count);
        if (StatusOf(r) == 0)
            value = std::to_wstring(count);
    } else if (key == L"GetWallSwitch") {
        std::list<std::uint32_t> switches;
        r = protocol.GetWallSwitch(address, cardId, switches);
        if (StatusOf(r) == 0)
            value = WriteDocument(L"data", [&](Node &n) { WriteValueList(n, {switches.begin(), switches.end()}); });
    }
    answer.value = value;
    record.status = r;
    return r;
}

TVKRESULT CLEDManager::GetMfCardOptionItem(const LED_WALL_INFO &wall, const std::wstring &cardId,
                                           const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                           std::list<DEVICE_OPTION_VALUE> &params, OpStatTree &parent)
{
    DEVICE_OPTION_VALUE answer;
    OpStatTree record;
    const TVKRESULT r = GetMfCardOption(wall, cardId, address, item, answer, params, record);
    params.push_back(std::move(answer));
    parent.subroutine.push_back(std::move(record));
    return r;
}

TVKRESULT CLEDManager::SetMfCardOption(const LED_WALL_INFO &wall, const std::wstring &cardId,
                                       const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                       OpStatTree &record)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    record.action = key;
    record.type = kTypeCube;
    record.oid = cardId;
    record.subroutine.clear();
    auto readData = [&item](const std::function<void(Node &)> &fn) { ReadDocument(item.value, fn); };
    TVKRESULT r = Result(0);

    if (key == L"AddWallMFCard" || key == L"RemoveWallMFCard") {
        const bool add = key == L"AddWallMFCard";
        record.type = kTypeWall;
        record.oid = wall.name;
        LED_WALL_MFCARDS cards;
        readData([&](Node &n) { Read(n, cards); });
        const std::set<std::wstring> boxes = WallBoxAddresses(wall);
        // Only the lowest address of the wall is told.
        if (!boxes.empty()) {
            const std::wstring &box = *boxes.begin();
            const bool confirmed = add ? protocol.AddWallMFCard(box, cards.id, cards)
                                       : protocol.RemoveWallMFCard(box, cards.id, cards);
            if (!confirmed)
                r = Result(add ? 0x3002 : 0x3003, kMfCardModule);
        }
    } else if (key == L"AddTimer") {
        LED_TIMER timer;
        readData([&](Node &n) { Read(n, timer); });
        protocol.DelTimer(address, cardId, timer.id); // a timer of that number is replaced
        r = protocol.AddTimer(address, cardId, timer);
    } else if (key == L"DelTimer") {
        r = protocol.DelTimer(address, cardId, static_cast<std::uint32_t>(DecimalOf(item.value)));
    } else if (key == L"SetSystemTime") {
        LED_SYSTEM_TIME v;
        readData([&](Node &n) { Read(n, v); });
        r = protocol.SetMfCardSystemTime(address, cardId, v);
    } else if (key == L"SetNetwork" || key == L"BCSETNETWORK") {
        LED_NETWORK v;
        readData([&](Node &n) { Read(n, v); });
        if (key == L"SetNetwork") {
            r = protocol.SetMfCardNetwork(address, cardId, v);
            if (StatusOf(r) == 0)
                SdkFrame::Get().UpdateDeviceNetwork(cardId, v, true);
        } else {
            r = protocol.SetMfCardBCNetwork(address, cardId, v);
        }
    } else if (key == L"SetWallSwitch") {
        std::list<std::uint32_t> switches;
        readData([&](Node &n) { ReadNumberList(n, switches); });
        r = protocol.SetWallSwitch(address, cardId, switches);
    }
    record.status = r;
    return r;
}

} // namespace ledsdk
