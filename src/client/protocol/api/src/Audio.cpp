// Window audio settings: the device that carries a window's audio is found
// from the window's roads, and the setting goes to the place that device
// takes it (style bits, a window option, the window's parameters, or an audio
// matrix's output channel).
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include "Exchange_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

constexpr std::int32_t kAudioOutput = 19; // the AUDIO signal output code
constexpr std::uint32_t kStylePlay = 0x200;
constexpr std::uint32_t kStyleHadAudio = 0x400;
constexpr std::uint32_t kStyleSilence = 0x800;
constexpr std::uint32_t kOptionWait = 3000;

bool Linked(const std::wstring &id)
{
    static const std::wstring prefix = L"INTERTVK.";
    return id.size() >= prefix.size() && SameTextIgnoringCase(std::wstring_view(id).substr(0, prefix.size()), prefix);
}

bool AudioMatrix(const std::wstring &model)
{
    return SameTextIgnoringCase(model, MORAVIK_XOMF01_MODEL) || SameTextIgnoringCase(model, MORAVIK_XOMD01_MODEL);
}

std::wstring DevicePart(const std::wstring &id)
{
    const wchar_t *part = GetTavekDevID(id);
    return part ? part : id;
}

std::wstring Flag(const TVK_WINDOW &w, std::uint32_t bit) { return (w.style & bit) ? L"1" : L"0"; }

std::wstring ChannelText(std::int32_t channel) { return std::to_wstring(static_cast<std::uint32_t>(channel)); }

NERK_CHANNEL_PARAM ChannelEntry(std::int32_t channel, const DEVICE_OPTION_VALUE &value)
{
    NERK_CHANNEL_PARAM entry;
    entry.channel = ChannelText(channel);
    entry.isInput = false;
    entry.value = {value};
    return entry;
}

} // namespace

namespace plexa::protocol::api {

WND_AUDIO_TARGET FindWindowAudioTarget(const std::list<TVK_WINDOW> &windows, std::uint32_t handle,
                                       const std::set<std::wstring> &audioModels)
{
    WND_AUDIO_TARGET t;
    auto capable = [&](const std::wstring &model) { return audioModels.count(model) != 0; };
    for (const auto &w : windows) {
        if (w.handle != handle)
            continue;
        t.window = w;
        for (const auto &road : w.spathroad) {
            t.deviceId = road.dest.oid;
            t.linked = Linked(road.src.oid) || Linked(road.dest.oid);
            t.type = road.dest.type;
            const std::vector<const WND_SPATH_ROUTE *> hops = [&] {
                std::vector<const WND_SPATH_ROUTE *> v;
                for (const auto &h : road.routing)
                    v.push_back(&h);
                return v;
            }();
            for (std::size_t i = hops.size(); i-- > 0;) {
                const WND_SPATH_ROUTE &hop = *hops[i];
                if (hop.outportoutput == kAudioOutput) {
                    t.deviceId = hop.oid;
                    t.type = hop.type;
                    if (capable(hop.model) || SameTextIgnoringCase(hop.model, MORAVIK_RASK01_MODEL)) {
                        t.deviceId = DevicePart(t.deviceId);
                        if (capable(hop.model))
                            t.type = RT_PROCESSOR;
                        t.direct = true;
                        return t;
                    }
                } else if (t.type != RT_PROCESSOR && hop.type == RT_PROCESSOR) {
                    if (i > 0 && AudioMatrix(hops[i - 1]->model)) {
                        const WND_SPATH_ROUTE &before = *hops[i - 1];
                        t.deviceId = before.oid;
                        t.type = before.type;
                        t.channel = static_cast<std::int32_t>(before.outport);
                        t.direct = false;
                        return t;
                    }
                    if (capable(hop.model)) {
                        t.deviceId = hop.oid;
                        t.type = hop.type;
                        t.direct = true;
                        return t;
                    }
                } else if (AudioMatrix(hop.model)) {
                    t.deviceId = hop.oid;
                    t.type = hop.type;
                    t.channel = static_cast<std::int32_t>(hop.outport);
                    t.direct = false;
                    return t;
                }
            }
            if (t.type == RT_PROCESSOR && capable(road.dest.model)) {
                t.deviceId = DevicePart(t.deviceId);
                t.direct = true;
                return t;
            }
        }
    }
    return t;
}

} // namespace plexa::protocol::api

std::uint64_t SetWndAudioParam(const std::wstring &wallId, const unsigned &handle, const DEVICE_OPTION_VALUE &option,
                               std::wstring & /*end*/, unsigned timeoutMs)
{
    std::list<TVK_WINDOW> windows;
    std::wstring end;
    const std::uint64_t queried = QueryWallWindows(wallId, timeoutMs, windows, end);
    if (ResultStatus(queried) != 0)
        return queried;
    const WND_AUDIO_TARGET t = FindWindowAudioTarget(windows, handle, GetAudioDeviceModels());
    const int h = static_cast<int>(handle);

    auto matrix = [&] {
        std::wstring dropped;
        return SetDeviceChannelParamSTL(t.deviceId, RT_MATRIX, {ChannelEntry(t.channel, option)}, dropped, 0);
    };
    auto windowOption = [&] { return SetWindowOptionSTL(wallId, h, option, 0); };
    auto style = [&](std::uint32_t bit) {
        std::uint32_t word = t.window.style;
        if (SameTextIgnoringCase(option.value, L"1"))
            word |= bit;
        else
            word &= ~bit;
        DEVICE_OPTION_VALUE s;
        s.oid = L"style";
        s.value = std::to_wstring(word);
        return SetWindowOptionSTL(wallId, h, s, 0);
    };
    auto parameters = [&] {
        DEVICE_OPTION_VALUE type;
        type.oid = L"type";
        type.value = L"AUDIO";
        return SetWndParam(wallId, L"", h, {option, type}, 0);
    };

    const bool viaMatrix = t.type == RT_MATRIX && !t.direct;
    if (SameTextIgnoringCase(option.oid, L"AudioPlay")) {
        if (viaMatrix)
            return matrix();
        return t.direct ? windowOption() : style(kStylePlay);
    }
    if (SameTextIgnoringCase(option.oid, L"AudioOutSilence")) {
        if (viaMatrix)
            return matrix();
        if (wallId.empty())
            return parameters();
        return t.direct ? windowOption() : style(kStyleSilence);
    }
    if (SameTextIgnoringCase(option.oid, L"AudioOutVolume"))
        return viaMatrix ? matrix() : parameters();
    return queried;
}

std::uint64_t GetWndAudioParam(const std::wstring &wallId, const unsigned &handle,
                               std::list<DEVICE_OPTION_VALUE> &params, std::wstring & /*end*/, unsigned timeoutMs)
{
    std::list<DEVICE_OPTION_VALUE> wanted;
    wanted.swap(params);
    std::list<TVK_WINDOW> windows;
    std::wstring end;
    std::uint64_t result = QueryWallWindows(wallId, timeoutMs, windows, end);
    if (ResultStatus(result) != 0)
        return result;
    const WND_AUDIO_TARGET t = FindWindowAudioTarget(windows, handle, GetAudioDeviceModels());

    std::set<std::wstring> names;
    std::wstring dropped;
    result = EnumDeviceOption(wallId, t.deviceId, t.type, L"", L"Audio", names, kOptionWait, dropped, nullptr);

    auto answer = [&](const std::wstring &key, std::wstring value) {
        DEVICE_OPTION_VALUE v;
        v.oid = key;
        v.value = std::move(value);
        params.push_back(std::move(v));
    };
    for (const auto &entry : wanted) {
        const std::wstring &key = entry.oid;
        if (SameTextIgnoringCase(key, L"hadAudio") && !t.linked) {
            answer(key, Flag(t.window, kStyleHadAudio));
            continue;
        }
        if (!names.count(key))
            continue;
        if (key == L"AudioOutSilence") {
            answer(key, Flag(t.window, kStyleSilence));
        } else if (key == L"AudioPlay") {
            answer(key, Flag(t.window, kStylePlay));
        } else if (key == L"AudioOutVolume") {
            if (t.type == RT_MATRIX && !t.direct) {
                DEVICE_OPTION_VALUE audio;
                audio.oid = L"AUDIO";
                std::list<NERK_CHANNEL_PARAM> channels;
                result = GetDeviceChannelParamSTL(t.deviceId, t.type, {ChannelEntry(t.channel, audio)}, channels,
                                                  dropped, kOptionWait);
                for (auto &c : channels)
                    params.splice(params.end(), c.value);
            } else {
                std::list<DEVICE_OPTION_VALUE> got;
                result = GetWndParam(wallId, t.deviceId, static_cast<int>(handle), {L"AUDIO"}, got, kOptionWait);
                params.splice(params.end(), got);
            }
        }
    }
    return result;
}
