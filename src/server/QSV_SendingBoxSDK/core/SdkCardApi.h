// What the receiving-card, multifunction-card and device-option exports do
// (the export entry file binds each to one of these): resolve the sending
// box's address from the device list, call the protocol or the LED manager,
// and turn the answer into a result of this library.
//
// Threads: any host thread. Address look-ups hold the device-list lock only
// while they read; no exchange runs under it.
#pragma once

#include "LedProtocol.h"
#include "WallRegistry.h"

#include <QSV_LedInterface/CardApi.h>

#include <functional>

namespace ledsdk::api {

// The address of a sending box named by identifier (letter case ignored);
// empty when unknown. An unknown box fails the export without any exchange:
// an empty address would send to whichever box the protocol used last.
std::wstring BoxAddress(const LED_SENDER_MODE &box);

// A one-target operation: 0 when the protocol call succeeded, else 1.
template <class Method, class... Args> TVKRESULT OneTarget(const LED_SENDER_MODE &box, Method method, Args &&...args)
{
    const std::wstring address = BoxAddress(box);
    if (address.empty())
        return Result(1);
    return (CLEDProtocol::GetInstance().*method)(address, box, std::forward<Args>(args)...) ? Result(0) : Result(1);
}

// The retrying reader: per card one read, again on the other channel when
// that failed; one value per card read; 0 when any card was read.
template <class T>
TVKRESULT RetryingReader(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                         std::list<RECVCARD_VALUE<T>> &values,
                         const std::function<bool(const std::wstring &, const LED_SENDER_MODE &, std::uint64_t, T &)> &read)
{
    const std::wstring address = BoxAddress(box);
    if (address.empty())
        return Result(1);
    bool any = false;
    for (std::uint64_t card : cards) {
        T value{};
        bool ok = read(address, box, card, value);
        if (!ok) {
            LED_SENDER_MODE other = box;
            other.nMSMode = box.nMSMode == 0 ? 1 : 0;
            value = T{};
            ok = read(address, other, card, value);
        }
        if (ok) {
            values.push_back({card, std::move(value)});
            any = true;
        }
    }
    return Result(any ? 0 : 1);
}

// Address -> identifier of every route of the cards (first identifier kept).
AddressMap RouteAddresses(const std::list<RECVCARD_TARGET> &cards);
// The protocol's targets of the cards: each route as an LED_SENDER_MODE, with `value`.
template <class V> std::list<LED_MULTI_TARGET<V>> MultiTargets(const std::list<RECVCARD_TARGET> &cards, const V &value)
{
    std::list<LED_MULTI_TARGET<V>> out;
    for (const auto &card : cards) {
        LED_MULTI_TARGET<V> t;
        t.recvcardId = card.recvcardid;
        for (const auto &route : card.senders) {
            LED_SENDER_MODE s;
            s.senderIP = route.senderId;
            s.nMSMode = static_cast<std::int32_t>(route.commChannel);
            t.senders.push_back(s);
        }
        t.value = value;
        out.push_back(std::move(t));
    }
    return out;
}

// A mapped setter over a protocol loop: 0 when the loop reports a success.
template <class V, class Loop> TVKRESULT MappedSetter(const std::list<RECVCARD_TARGET> &cards, const V &value, Loop loop)
{
    std::list<LED_MULTI_RESULT> results;
    return (CLEDProtocol::GetInstance().*loop)(MultiTargets(cards, value), RouteAddresses(cards), results) ? Result(0)
                                                                                                         : Result(1);
}

TVKRESULT GetLEDDeviceOption(const LED_DEVICE_KEY &key, std::uint32_t commChannel, const std::wstring &address,
                             std::uint32_t kind, const std::list<DEVICE_OPTION_VALUE> &items,
                             std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &results,
                             const std::wstring &wallName);
TVKRESULT SetLEDDeviceOption(const std::wstring &wallName, const LED_DEVICE_KEY &key, std::uint32_t commChannel,
                             const std::wstring &address, std::uint32_t kind,
                             const std::list<DEVICE_OPTION_VALUE> &items, std::list<OpStatTree> &results);
TVKRESULT GetRecvcardOption(const RECVCARD_CONN &card, const std::list<DEVICE_OPTION_VALUE> &items,
                            std::list<DEVICE_OPTION_VALUE> &answers, std::list<OpStatTree> &results);

// The per-card readers through one box (values cleared first).
template <class T, class Step>
TVKRESULT PerCardReader(const LED_SENDER_MODE &box, const std::list<RECVCARD_TARGET> &cards,
                        std::list<RECVCARD_VALUE<T>> &values, std::list<OpStatTree> &failures, Step step)
{
    const std::wstring address = BoxAddress(box);
    values.clear();
    if (address.empty())
        return Result(1);
    bool all = true;
    for (const auto &card : cards)
        step(address, box, card, values, failures, all);
    return Result(all ? 0 : 1);
}

TVKRESULT MultiSetDataGpConf(const std::list<RECVCARD_TARGET> &cards, const std::list<LED_DATAGP> &groups);
TVKRESULT MultiSetSavePic(const std::list<RECVCARD_TARGET> &cards, std::uint8_t picture);
TVKRESULT MultiSetRecvcardClip(const std::list<RECVCARD_TARGET> &cards, std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                               std::list<OpStatTree> &failures);
TVKRESULT MultiSetRecvcardTestPic(const std::list<RECVCARD_TARGET> &cards,
                                  std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures);

} // namespace ledsdk::api
