// The audio parameters of a multi-device window (CMDeviceWall::WndParam):
// the device that plays the window's sound is found on its road; the
// processor that carries it is asked or told ("InputChannel", mute,
// volume); a write updates the window's mute bit and tells the clients,
// for the window and for the wall window linked to it.
#include "mdevice_wall.h"
#include "wall_codes_p.h"

#include "multi_wall.h"
#include "text_p.h"
#include "wnd_messages.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <cwctype>
#include <optional>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kNoController = 0x3008;
// Set in a window's style word while its sound is muted; the read, the write and the linked
// window's update below all change only this bit.
constexpr uint32_t kMuteBit = 0x800;
const std::wstring kDecoderAudioModel = L"Moravik RASK-01";

using ParamList = std::list<std::pair<std::wstring, std::wstring>>;

// Ignores the case of the key and returns the first match, or null when there is none. The pointer
// leads into the list itself, so it holds only as long as that entry does.
const std::wstring *FindParam(const ParamList &params, const std::wstring &key)
{
    for (const auto &[k, v] : params)
        if (EqualsNoCase(k, key))
            return &v;
    return nullptr;
}

// Overwrites the first entry whose key matches, keeping its place and spelling, and appends only
// when there is none. Repeated calls with one key, as in the channel loop of a write, therefore
// leave one entry instead of a growing list.
void SetParam(ParamList &params, const std::wstring &key, const std::wstring &value)
{
    for (auto &[k, v] : params)
        if (EqualsNoCase(k, key)) {
            v = value;
            return;
        }
    params.emplace_back(key, value);
}

// A number as the write reads it: a text that is no number is 0.
uint64_t NumberOf(const std::wstring &text)
{
    // Only leading digits count: "12ab" gives 12, while "-5" and an empty text give 0. There is no
    // range check, so a text too long for 64 bits wraps around.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < text.size() && std::iswdigit(text[i]); ++i)
        v = v * 10 + static_cast<uint64_t>(text[i] - L'0');
    return i == 0 ? 0 : v;
}

} // namespace

// Both directions share the lookup of the audio output and then part on get; names matters only
// for a read. params goes in and out: the caller gets back the channel and type set here and,
// after a read, the processor's properties too. The window lock is held across the processor calls
// and released before the linked window is updated through the registry.
TVKRESULT CMDeviceWall::WndParam(uint32_t wndId, const std::list<std::wstring> &names, ParamList &params,
                                 std::list<OpStatTree> &results, bool get, bool keepLinked)
{
    // The answer for an unknown window, an empty road and a road without audio output; those
    // returns leave params and results untouched.
    TVKRESULT status = MakeMasterResult(kNoSuchWnd);
    std::optional<bool> linkedMute; // the mute a write asks the linked wall window for
    std::optional<MDeviceLink> link;
    {
        // Exclusive: a write changes the window's flag word.
        std::unique_lock wndLock(m_wndMgr.Lock());
        WndPtr wnd = m_wndMgr.FindWnd(wndId);
        if (!wnd || wnd->spathroad.empty())
            return status;
        std::optional<MDeviceAudioEntry> audio = FindRoadAudioEntry(wnd->spathroad, false);
        if (!audio)
            return status;
        // A signal that can't be found counts as one channel, so the window's sound can still be
        // read or set.
        uint32_t channels = 1;
        if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(
                Resources().GetResource(RT_SIGNAL, wnd->spathroad.front().src.oid, 1, false)))
            channels = signal->SoundChannels;
        CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
        const bool multiChannel = registry.SupportAudio().count(audio->model) != 0;
        const bool decoder = EqualsNoCase(audio->model, kDecoderAudioModel);
        // Replaces an InputChannel the caller may have passed: the road decides the channel.
        SetParam(params, L"InputChannel", shared::DecimalText16(audio->channel));
        SetParam(params, L"type", L"AUDIO");
        // The code below writes to front() and back(), which need at least one entry.
        if (results.empty())
            results.emplace_back();
        if (decoder) {
            // The decoders' parameter path belongs to their controller,
            // which has none for window audio.
            status = MakeMasterResult(kNoController);
            results.front().status = status;
            return status;
        }
        CProcessorMgr &processors = CProcessorMgr::GetInstance();
        // Taken before the mute bit changes, because the broadcasts send the old style beside the
        // new one.
        const uint32_t oldStyle = wnd->style;
        if (get) {
            PROC_PARAM_MAP map(params.begin(), params.end());
            PROC_OPTION_LIST properties;
            CProcessorBatch batch(processors);
            status = processors.GetWndProperty(audio->deviceId, static_cast<uint32_t>(wnd->deviceWndId), wnd->type, map,
                                               names, properties, results.front());
            KeepFirstFailure(status, batch.End(0, 1).ResultOf(audio->deviceId));
            results.front().status = ResultFailed(status) ? status : results.front().status;
            for (const auto &p : properties)
                params.emplace_back(p.oid, p.value);
            RemoveDuplicateAudioVolume(params);
            if (const std::wstring *mute = FindParam(params, L"AudioOutSilence")) {
                // A read takes any text but "0" as muted, whereas a write goes by the leading
                // number.
                if (EqualsNoCase(*mute, L"0"))
                    wnd->style &= ~kMuteBit;
                else
                    wnd->style |= kMuteBit;
                BroadcastWndStyle(WallId(), wnd->handle, wnd->style, oldStyle | kMuteBit);
            }
        } else {
            if (channels < 1) {
                status = MakeMasterResult(kNoSuchWnd);
                results.front().status = status;
                return status;
            }
            // Each channel is written by a call of its own with its own results entry: an output
            // on channel 5 with a two-channel signal gives InputChannel 5, then 6.
            for (uint32_t i = 0; i < channels; ++i) {
                if (i > 0)
                    results.emplace_back();
                SetParam(params, L"InputChannel", shared::DecimalText16(audio->channel + i));
                PROC_PARAM_MAP map(params.begin(), params.end());
                PROC_OPTION_LIST properties;
                // The call gets the address of a copy, so whatever it stores there doesn't reach
                // the window; the mute bit changes only after success.
                uint32_t flags = wnd->style;
                CProcessorBatch batch(processors);
                status = processors.SetWndProperty(audio->deviceId, static_cast<uint32_t>(wnd->deviceWndId), &flags,
                                                   wnd->type, map, properties, results.back(), false);
                KeepFirstFailure(status, batch.End(0, 1).ResultOf(audio->deviceId));
                results.back().status = ResultFailed(status) ? status : results.back().status;
                if (!multiChannel)
                    break; // only multi-channel audio takes the further channels
            }
            // After a failed write the window's style stays as it was, no client is told, and link
            // stays empty, which also skips the linked window below.
            if (!ResultFailed(status)) {
                link = LookupWindowEntry(wnd->handle);
                if (const std::wstring *volume = FindParam(params, L"AudioOutVolume")) {
                    // Volumes travel as 16 bits, so higher bits are dropped: 65537 becomes 1.
                    const auto v = static_cast<uint16_t>(NumberOf(*volume));
                    BroadcastAudioVolume(wnd->handle, v, WallId());
                    if (link && !link->wallId.empty())
                        BroadcastAudioVolume(link->wndId, v, link->wallId);
                }
                const std::wstring *mute = FindParam(params, L"AudioOutSilence");
                const bool muted = mute && NumberOf(*mute) != 0;
                if (mute) {
                    if (muted)
                        wnd->style |= kMuteBit;
                    else
                        wnd->style &= ~kMuteBit;
                    BroadcastWndStyle(WallId(), wnd->handle, wnd->style, oldStyle | kMuteBit);
                }
                linkedMute = muted;
            }
        }
    }
    // The linked wall window follows, through its wall, after this lock.
    if (linkedMute && link && !link->wallId.empty() && !keepLinked) {
        CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
        TVK_WINDOW linked;
        // linked is filled as a separate object, so the new flags have to go back through
        // SetWndFlags. If the registry no longer finds the window, the step is skipped and the
        // status stays that of the processor call.
        if (registry.FindWnd(link->wndId, linked)) {
            const uint32_t old = linked.style;
            // Other style bits survive: 0x10 becomes 0x810 when muted and returns to 0x10 when
            // unmuted.
            const uint32_t flags = *linkedMute ? (old | kMuteBit) : (old & ~kMuteBit);
            BroadcastWndStyle(link->wallId, link->wndId, flags, old | kMuteBit);
            registry.SetWndFlags(link->wallId, link->wndId, flags);
        }
    }
    return status;
}

} // namespace qsv
