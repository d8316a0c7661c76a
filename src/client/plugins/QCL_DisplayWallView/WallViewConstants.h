// Constants the wall-view code shares: the plug-in's identity and the small
// tables its windows read.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <cstdint>
#include <map>
#include <string>

namespace wallview {

// {467EB788-92AA-4863-9E90-234EEB812DCA}: the descriptor's id, the listener
// identity on the event bus and the sender of every event the view raises.
inline constexpr GUID kWallViewPluginGuid = {
    0x467EB788, 0x92AA, 0x4863, {0x9E, 0x90, 0x23, 0x4E, 0xEB, 0x81, 0x2D, 0xCA}};

inline constexpr wchar_t kModuleName[] = L"QCL_DisplayWallView";
inline constexpr wchar_t kWndKeyPrefix[] = L"WndKey_";
inline constexpr wchar_t kAudioHadAudio[] = L"HadAudio";
inline constexpr wchar_t kAudioCanPlay[] = L"CanPlay";
inline constexpr std::int32_t kPluginPaneKey = 10000;

// Raises an event of the event bus with the wall view as its sender.
void RaiseWallViewEvent(const GUID &event, void *in = nullptr, std::int32_t inSize = 0, void *out = nullptr,
                        std::int32_t outSize = 0);

// Style bit -> name.
const std::map<std::uint32_t, std::wstring> &WindowStyleNames();

// The configuration item reader: the value of the item whose "oid" is `key`
// (compared as data) under "/result/config" of `fileName` in the client
// program's folder; `attribute` empty means "value". `value` is written only
// when the item and its attribute are found.
void ReadConfigItem(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                    std::wstring &value);

} // namespace wallview
