// The sending-box library's exports for what sits behind and beside a
// sending box: LED device options through a wall, receiving-card options,
// receiving-card operations on one target and on several, monitoring and
// warnings, and the entries that do nothing. The host binds them by the
// names below; the library defines each with exactly this form.
//
// A sending box is named by an LED_SENDER_MODE: its identifier in
// `senderIP` and its communication channel (0 or 1) in `nMSMode`; the
// library finds its address in the device list (an identifier it does not
// know fails the call). Results: module 0xA0001 in the high half, the
// status in the low half; the one-target operations answer 0 or 1. Every
// export catches everything.
#pragma once

#include <QSV_LedInterface/LedRecords.h>
#include <QSV_LedInterface/SendingBoxApi.h>

#include <cstdint>
#include <list>
#include <string>

// The device a device-option export names: the sending box's identifier
// (kind 1) or the multifunction card's (kind 3).
struct LED_DEVICE_KEY {
    std::wstring deviceId;
    std::wstring mfcardId;
};

namespace ledsdk {

// ---- LED device options through a wall (kind 1 sending box, 3 multifunction card) ----
// An empty address is looked up from the key; any other kind answers 0.
using GetLEDDeviceOptionFn = TVKRESULT (*)(const LED_DEVICE_KEY &key, std::uint32_t commChannel,
                                           const std::wstring &address, std::uint32_t kind,
                                           const std::list<DEVICE_OPTION_VALUE> &items,
                                           std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &results,
                                           const std::wstring &wallName);
using SetLEDDeviceOptionFn = TVKRESULT (*)(const std::wstring &wallName, const LED_DEVICE_KEY &key,
                                           std::uint32_t commChannel, const std::wstring &address, std::uint32_t kind,
                                           const std::list<DEVICE_OPTION_VALUE> &items, std::list<OpStatTree> &results);

// ---- receiving-card options ----
using GetRecvcardOptionFn = TVKRESULT (*)(const RECVCARD_CONN &card, const std::list<DEVICE_OPTION_VALUE> &items,
                                          std::list<DEVICE_OPTION_VALUE> &answers, std::list<OpStatTree> &results);
using GetMultiRecvcardOptionFn = TVKRESULT (*)(const std::list<RECVCARD_TARGET> &cards,
                                               const std::list<DEVICE_OPTION_VALUE> &items,
                                               std::list<RECVCARD_OPTIONS> &answers);
using SetRecvcardOptionFn = TVKRESULT (*)(const std::list<RECVCARD_TARGET> &cards,
                                          const std::list<RECVCARD_OPTIONS> &entries, std::list<OpStatTree> &results);

// ---- one target (a sending box and one card, or all cards) ----
using GetRecvcardInfoFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, LED_RECVCARD_INFO &out);
using SetDataGpConfFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card,
                                      const std::list<LED_DATAGP> &groups, std::uint32_t *status);
using GetDataGpConfFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::list<LED_DATAGP> &out);
using SetBrightnesspctFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint16_t percent,
                                         std::uint32_t *status);
using GetBrightnesspctFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint16_t &percent);
using SetModeBrightnessFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1,
                                          std::uint32_t selector2, const std::list<LED_BRIGHT_BLOCK> &blocks,
                                          std::uint32_t *status);
using GetModeBrightnessFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector,
                                          std::uint32_t &value, std::list<LED_BRIGHT_BLOCK> &blocks);
using SetDotBrightnessFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1,
                                         std::uint32_t selector2, const LED_BRIGHT_BLOCK &block, std::uint32_t *status);
using GetDotBrightnessFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t selector1,
                                         std::uint32_t selector2, LED_BRIGHT_BLOCK &block);
using SetCcdRiverFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t value,
                                    std::uint32_t *status);
using GetCcdRiverFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t &value);
using SetScanFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, const LED_SCAN_PARAM &scan,
                                std::uint32_t *status);
using GetScanFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, LED_SCAN_PARAM &out);
using SetColorTempFn = TVKRESULT (*)(const LED_SENDER_MODE &box, const LED_COLOR_TEMP &temp, std::uint32_t *status);
using GetColorTempFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint16_t mode, LED_COLOR_TEMP &out);
using SetGammaFn = TVKRESULT (*)(const LED_SENDER_MODE &box, const LED_GAMMA &gamma, std::uint32_t *status);
using GetGammaFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint32_t table, LED_GAMMA &out);
using SetRecvCardTestPicFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t picture,
                                           std::uint32_t *status);
using GetRecvCardTestPicFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &picture);
// The list is cleared before the call.
using GetRecvCardAllTestPicFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &first,
                                              std::list<std::uint32_t> &types);
using AdjustRecvCardDotsFn = TVKRESULT (*)(const LED_SENDER_MODE &box, const LED_DOT_ADJUST &dots,
                                           std::uint32_t *status);
using CardTriggerFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t *status);
using SetAdjustDotsEnableFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t enable,
                                            std::uint32_t *status);
using GetAdjustDotsEnableFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &enable);
using SetSavePicFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t picture,
                                   std::uint32_t *status);
using GetSavePicFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t &picture);
using SetAdjustColorFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint8_t enable,
                                       std::uint32_t *status);
using GetAdjustColorFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, std::uint32_t &enable);
using SetRecvCardClipFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, const LED_AREA &clip,
                                        std::uint32_t *status);
using GetRecvCardClipFn = TVKRESULT (*)(const LED_SENDER_MODE &box, std::uint64_t card, LED_AREA &clip);

// ---- several targets ----
// Retrying readers: each card is read once, and again on the other channel
// when that failed; one value per card read. 0 when any card was read.
template <class T>
using MultiReaderFn = TVKRESULT (*)(const LED_SENDER_MODE &box, const std::list<std::uint64_t> &cards,
                                    std::list<RECVCARD_VALUE<T>> &values);
using Multi_GetRecvcardInfoFn = MultiReaderFn<LED_RECVCARD_INFO>;
using Multi_GetBrightnesspctFn = MultiReaderFn<std::uint16_t>;
using Multi_GetScanFn = MultiReaderFn<LED_SCAN_PARAM>;
using Multi_GetSavePicFn = MultiReaderFn<std::uint8_t>;
using Multi_ShowSavePicFn = MultiReaderFn<std::uint32_t>; // the value is the box's reply status
using Multi_GetAdjustColorFn = MultiReaderFn<std::uint32_t>;
using Multi_GetDataGpConfFn = MultiReaderFn<std::list<LED_DATAGP>>;
// Per-card readers through one box: values cleared first, one failure
// record per card that failed; 0 when every card was read.
template <class T>
using MultiCardReaderFn = TVKRESULT (*)(const LED_SENDER_MODE &box, const std::list<RECVCARD_TARGET> &cards,
                                        std::list<RECVCARD_VALUE<T>> &values, std::list<OpStatTree> &failures);
using Multi_GetRecvcardTestPicFn = MultiCardReaderFn<std::uint32_t>;
using Multi_GetRecvcardAllTestPicFn = MultiCardReaderFn<std::list<std::uint32_t>>;
using Multi_GetRecvcardClipFn = MultiCardReaderFn<LED_AREA>;
// Setters over the cards' routes (the boxes' addresses are looked up from
// the routes' identifiers).
template <class V> using MultiSetterFn = TVKRESULT (*)(const std::list<RECVCARD_TARGET> &cards, V value);
using Multi_SetBrightnesspctFn = MultiSetterFn<std::uint16_t>;
using Multi_SetScanFn = MultiSetterFn<const LED_SCAN_PARAM &>;
using Multi_SetGammaFn = MultiSetterFn<const LED_GAMMA &>;
using Multi_SetHWGammaFn = MultiSetterFn<const LED_GAMMA &>;
using Multi_SetAdjustColorFn = MultiSetterFn<std::uint8_t>; // a failure answers 0x2012 in module 0xA0003
using Multi_SetDataGpConfFn = MultiSetterFn<const std::list<LED_DATAGP> &>; // an empty list answers 1
using Multi_SetSavePicFn = MultiSetterFn<std::uint8_t>;                     // an empty list answers 1
// The cards' own payloads (picture, clip): replies per card and failure records.
using MultiPayloadSetterFn = TVKRESULT (*)(const std::list<RECVCARD_TARGET> &cards,
                                           std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                                           std::list<OpStatTree> &failures);
using Multi_SetRecvcardTestPicFn = MultiPayloadSetterFn;
using Multi_SetRecvcardClipFn = MultiPayloadSetterFn; // an empty list answers 0

// ---- monitoring and warnings (over the current multifunction-card connection) ----
using SetMonitorOptFn = TVKRESULT (*)(const std::wstring &id, std::uint32_t option, std::uint32_t &status);
using GetMonitorOptFn = TVKRESULT (*)(const std::wstring &id, std::uint32_t &option);
using SetWarnFn = TVKRESULT (*)(const std::wstring &id, const std::list<std::uint32_t> &values,
                                std::uint32_t &status);
using GetCodedTextsFn = TVKRESULT (*)(const std::wstring &id, std::list<LED_CODED_TEXT> &out);

// ---- entries that do nothing (any arguments, status 0) ----
using DoNothingFn = TVKRESULT (*)(...);

} // namespace ledsdk
