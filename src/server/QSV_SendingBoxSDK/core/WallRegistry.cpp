// The LED wall registry and the wall operations (see WallRegistry.h).
#include "WallRegistry.h"

#include "LedManager.h"
#include "LedProtocol.h"
#include "LedXml.h"
#include "SdkEnv.h"
#include "SdkFrame.h"

#include <cwchar>
#include <cwctype>
#include <set>

namespace ledsdk {

namespace {


// A wall number as decimal text; 0 when the text holds no number.
std::uint32_t WallNumberOf(const std::wstring &text)
{
    return static_cast<std::uint32_t>(std::wcstol(text.c_str(), nullptr, 10));
}

// The processor-only walls: the filler of the list and the fixed processor wall.
LED_WALL_DESC ProcessorWall()
{
    LED_WALL_DESC w;
    w.number = 100;
    w.name = L"Processor Wall";
    w.rows = 2;
    w.cols = 2;
    w.width = 320;
    w.height = 320;
    return w;
}

} // namespace

bool SenderIdIsSet(const std::wstring &id)
{
    if (id.empty())
        return false;
    return id.substr(0, id.find(L'-')) > L"00000000";
}

WallRegistry &WallRegistry::Get()
{
    static WallRegistry registry;
    return registry;
}

// ---------------------------------------------------------------- the export

TVKRESULT WallRegistry::SetWallOption(const std::list<DEVICE_OPTION_VALUE> &operations,
                                      std::map<std::wstring, std::uint32_t> &results, std::list<OpStatTree> &log)
{
    results.clear();
    if (operations.empty())
        return Result(0);
    std::size_t failed = 0;
    for (const auto &op : operations) {
        TVKRESULT r = Result(0);
        if (op.oid == L"CreateWall")
            r = CreateWall(op.value);
        else if (op.oid == L"DeleteWall")
            r = DeleteWall(WallNumberOf(op.value));
        else if (op.oid == L"OpenWall")
            r = OpenWall(WallNumberOf(op.value));
        else if (op.oid == L"CloseWall")
            r = CloseWall(WallNumberOf(op.value));
        else if (op.oid == L"AddRecvcard")
            r = ChangeRecvcard(op.value, true);
        else if (op.oid == L"DelRecvcard")
            r = ChangeRecvcard(op.value, false);
        if (StatusOf(r) != 0)
            ++failed;
        results.emplace(op.oid, StatusOf(r));
        OpStatTree record;
        record.action = op.oid;
        record.status = r;
        record.type = 7; // a wall
        log.push_back(std::move(record));
    }
    if (failed == 0)
        return Result(0);
    return Result(failed == operations.size() ? 2 : 1);
}

// ---------------------------------------------------------------- operations

TVKRESULT WallRegistry::CreateWall(const std::wstring &data)
{
    LED_WALL_DESC wall;
    ReadDocument(data, [&wall](Node &n) { Read(n, wall); });
    AddressMap addresses;
    for (const auto &card : wall.recvcards) {
        const std::wstring &ip = card.mainSender.ip;
        bool present = false;
        for (const auto &[address, id] : addresses)
            present = present || TextEqualsNoCase(address, ip);
        if (!present)
            addresses.emplace(ip, card.mainSender.senderId);
    }
    {
        std::lock_guard lock(mu_);
        walls_[wall.number] = wall;
    }
    const TVKRESULT r = CLEDManager::GetInstance().SendCreateWall(addresses, wall);
    if (StatusOf(r) != 0) {
        SdkLog(L"create wall failed. wall id: " + std::to_wstring(wall.number), r);
    } else {
        std::lock_guard lock(mu_);
        walls_[wall.number] = wall;
    }
    return r;
}

AddressMap WallRegistry::SenderAddresses(std::uint32_t number) const
{
    std::set<std::wstring> ids;
    if (number != 0xFFFFFFFFu) {
        std::lock_guard lock(mu_);
        if (auto it = walls_.find(number); it != walls_.end()) {
            for (const auto &card : it->second.recvcards) {
                for (const auto *link : {&card.mainSender, &card.backupSender})
                    if (SenderIdIsSet(link->senderId))
                        ids.insert(link->senderId);
            }
        }
    }
    AddressMap addresses;
    for (const auto &id : ids) {
        // A box the device list does not know has no address: it is not
        // asked (an empty address would mean "the current box").
        const std::wstring address = SdkFrame::Get().AddressOf(id);
        if (!address.empty())
            addresses.emplace(address, id);
    }
    return addresses;
}

TVKRESULT WallRegistry::DeleteWall(std::uint32_t number)
{
    const TVKRESULT r = CLEDManager::GetInstance().SendDeleteWall(number, SenderAddresses(number));
    if (StatusOf(r) != 0) {
        SdkLog(L"delete wall failed. wall id: " + std::to_wstring(number), r);
    } else {
        std::lock_guard lock(mu_);
        walls_.erase(number);
    }
    return r;
}

TVKRESULT WallRegistry::OpenWall(std::uint32_t number)
{
    if (!Find(number)) {
        SdkLog(L"not found wall, wall id:" + std::to_wstring(number));
        return Result(4);
    }
    const AddressMap addresses = SenderAddresses(number);
    if (addresses.empty())
        return Result(1);
    TVKRESULT r = Result(1);
    for (const auto &[address, id] : addresses) {
        r = CLEDProtocol::GetInstance().OpenWall(number, address);
        if (StatusOf(r) == 0)
            break;
    }
    if (StatusOf(r) != 0)
        SdkLog(L"open wall failed, wall id:" + std::to_wstring(number), r);
    return r;
}

TVKRESULT WallRegistry::CloseWall(std::uint32_t number)
{
    if (!Find(number)) {
        SdkLog(L"not found wall, wall id:" + std::to_wstring(number));
        return Result(4);
    }
    const TVKRESULT r = CLEDProtocol::GetInstance().CloseWall(number);
    if (StatusOf(r) != 0)
        SdkLog(L"close wall failed, wall id:" + std::to_wstring(number) + L", ", r);
    return r;
}

TVKRESULT WallRegistry::ChangeRecvcard(const std::wstring &data, bool add)
{
    LED_VALUE_PAIR pair;
    LED_RECVCARD card;
    ReadDocument(data, [&](Node &n) {
        n.read_uint(L"Value1", pair.Value1);
        ReadChild(n, L"Value2", card);
    });
    if (!Find(pair.Value1))
        return Result(4);
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    return add ? protocol.AddRecvcard(pair.Value1, card) : protocol.DelRecvcard(pair.Value1, card);
}

TVKRESULT WallRegistry::QueryWalls(const std::wstring &address, std::list<LED_WALL_DESC> &walls)
{
    if (SdkFrame::Get().Settings().onlyprocessor != 0) {
        if (walls.empty())
            walls.emplace_back();
        else
            walls.resize(1);
        walls.push_back(ProcessorWall());
        return Result(0);
    }
    const TVKRESULT r = CLEDProtocol::GetInstance().GetWallInfo(0xFFFFFFFFu, address, walls);
    if (StatusOf(r) != 0)
        return r;
    std::wstring line;
    {
        std::lock_guard lock(mu_);
        for (const auto &w : walls) {
            walls_[w.number] = w;
            line += L"wall id: " + std::to_wstring(w.number) + L"\t\t";
        }
    }
    SdkLog(line);
    return r;
}

// ---------------------------------------------------------------- look-ups

std::optional<LED_WALL_DESC> WallRegistry::Find(std::uint32_t number) const
{
    std::lock_guard lock(mu_);
    if (auto it = walls_.find(number); it != walls_.end())
        return it->second;
    return std::nullopt;
}

std::optional<LED_WALL_DESC> WallRegistry::FindByName(const std::wstring &name) const
{
    std::lock_guard lock(mu_);
    for (const auto &[number, wall] : walls_)
        if (TextEqualsNoCase(wall.name, name))
            return wall;
    return std::nullopt;
}

void WallRegistry::Clear()
{
    std::lock_guard lock(mu_);
    walls_.clear();
}

} // namespace ledsdk
