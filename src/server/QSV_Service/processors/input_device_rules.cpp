// Input-device rules (see input_device_rules.h).
#include "input_device_rules.h"

#include "result_codes.h"
#include "rule_counts_p.h"
#include "text_p.h"

#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

namespace qsv {

namespace {

constexpr uint32_t kJoinBudget = 0x3007;

SPATHRESULT Pass() { return MakeMasterResult(kStatusOk); }
// Also the answer of the host-keyed rules when the upstream device has no usable host, so this
// result alone does not tell a spent budget from an unknown device.
SPATHRESULT Full() { return MakeMasterResult(kJoinBudget); }

// The pointer refers into the map and lives only as long as the record that owns it. Null means
// the key is absent; a key with an empty value gives an empty string instead.
const wchar_t *ExtraValue(const StringMap &extra, const wchar_t *key)
{
    auto it = extra.find(key);
    return it == extra.end() ? nullptr : it->second.c_str();
}

} // namespace

CInputDeviceRule::LinkKey CInputDeviceRule::LinkOf(const ISPathHeadwater &down)
{
    // The inport is part of the key, so two inports of one downstream device are two links and use
    // up two places of a budget.
    return {down.GetInport(), IdOf(down)};
}

std::wstring CInputDeviceRule::IdOf(const ISPathHeadwater &h)
{
    const std::wstring *id = h.GetId();
    // Headwaters without an id all share the empty key and are therefore counted as one device.
    return id ? *id : std::wstring();
}

// ---- default and Noxa DWEZ310x ----------------------------------------------------------

SPATHRESULT CDeviceDefRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // Counts distinct downstream ids, not joins or inports. With a limit of 2 and A and B already
    // fed, C is refused, while a further join to A passes because it takes no new place.
    auto it = m_joins.find(IdOf(up));
    if (it != m_joins.end() && it->second.size() >= m_limit && !it->second.count(IdOf(down)))
        return Full();
    return Pass();
}

int CDeviceDefRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    Bump2(m_joins, IdOf(up), IdOf(down), 1);
    return -1;
}

int CDeviceDefRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    Bump2(m_joins, IdOf(up), IdOf(down), -1);
    return -1;
}

SPATHRESULT CNoxaDWEZ310xRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // The one limit serves at two levels: inports in use per device, then downstream ids per
    // inport. With a limit of 2 and inports 1 and 2 in use, inport 3 is refused. Inport 1 still
    // takes a new downstream device if it feeds only one, and once it feeds two it takes only
    // those two again.
    auto device = m_joins.find(IdOf(up));
    if (device == m_joins.end() || device->second.size() < m_limit)
        return Pass();
    auto inport = device->second.find(up.GetInport());
    if (inport == device->second.end())
        return Full();
    if (inport->second.size() < m_limit || inport->second.count(IdOf(down)))
        return Pass();
    return Full();
}

int CNoxaDWEZ310xRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // The missing levels are created on the way and a new count starts at 0, so the first join
    // leaves 1.
    m_joins[IdOf(up)][up.GetInport()][IdOf(down)]++;
    return -1;
}

int CNoxaDWEZ310xRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // Searched with find, not operator[], so that releasing a join that was not captured creates
    // no entry.
    auto device = m_joins.find(IdOf(up));
    if (device == m_joins.end())
        return -1;
    Bump2(device->second, up.GetInport(), IdOf(down), -1);
    if (device->second.empty())
        m_joins.erase(device);
    return -1;
}

// ---- IP cameras ---------------------------------------------------------------------------

CIPCDeviceRule::CIPCDeviceRule(std::wstring model, unsigned limit, ResourceLookupFn lookup)
    : CInputDeviceRule(std::move(model), limit), m_lookup(std::move(lookup))
{}

void CIPCDeviceRule::SetOption(int value)
{
    // A negative value wraps to a huge unsigned limit, so -1 leaves audio practically unlimited.
    // With 0, audio joins go back to the ordinary budget. The RGB and KOPA rules choose their map
    // anew on release, so the option must not switch between 0 and another value while they hold
    // joins.
    m_audioLimit = static_cast<unsigned>(value);
    m_audioSet = value != 0;
}

bool CIPCDeviceRule::AudioJoin(const ISPathHeadwater &down) const
{
    return m_audioSet && down.GetOutputSignalOutput() == SO_AUDIO;
}

std::optional<CIPCDeviceRule::DeviceKey> CIPCDeviceRule::KeyOf(const ISPathHeadwater &up) const
{
    if (!m_lookup)
        return std::nullopt;
    TVK_RESOURCE_PTR record = m_lookup(up.GetType(), IdOf(up));
    if (!record)
        return std::nullopt;
    DeviceKey key;
    // Both the class and the type field must say signal; a record that fails either test goes on
    // to the device cases below.
    if (auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(record.get()); signal && record->type == RT_SIGNAL) {
        const wchar_t *channel = ExtraValue(signal->extra, L"channel");
        // The channel fills the low bits and the stream number is put above them: channel 3 with
        // stream 1 gives 3 | 256 = 259. Without a channel the code is -1, which has every bit set,
        // so adding a stream or an outport leaves it at -1.
        key.code = channel ? LeadingInt(channel) : -1;
        if (const wchar_t *stream = ExtraValue(signal->extra, L"StreamID"))
            key.code |= LeadingInt(stream) << 8;
        const wchar_t *host = ExtraValue(signal->extra, L"HostIp");
        if (!host)
            return std::nullopt;
        key.host = host;
    } else if (auto *device = dynamic_cast<const TVK_DEVICE_RESOURCE *>(record.get());
               device && ExtraValue(device->extra, L"HostIp")) {
        // An explicit HostIp wins over the control string, which is parsed only when this entry is
        // missing. Device records have no channel of their own here, so the upstream inport serves
        // as the code.
        key.host = ExtraValue(device->extra, L"HostIp");
        key.code = up.GetInport();
    } else if (auto *base = dynamic_cast<const BASE_DEVICE_RESOURCE *>(record.get())) {
        CCtrlString(base->ctrlstring).GetHostName(key.host);
        key.code = up.GetInport();
    }
    // Without this test, devices whose host is empty would all share one budget under the empty
    // key.
    if (key.host.empty())
        return std::nullopt;
    const std::wstring *model = up.GetModel();
    // For these models the outport is merged into the code, so that their IP outputs can be told
    // apart: code 1 with outport 0x20 becomes 0x21.
    if (up.GetOutputSignalOutput() == SO_IPVIDEO && model && (IsDYRK3000(model->c_str()) || IsNoxa5000(model->c_str())))
        key.code |= up.GetOutport();
    return key;
}

// ---- CVBS, HDMI, DWEZ, DOVA ---------------------------------------------------------------

std::optional<std::wstring> CCVBSDeviceRule::HostKeyOf(const ISPathHeadwater &up) const
{
    auto key = KeyOf(up);
    if (!key)
        return std::nullopt;
    // HostKey is virtual and decides how wide a budget is: the base drops the code, so all
    // channels of a host share one, while the HDMI rule appends it.
    return HostKey(key->host, key->code);
}

SPATHRESULT CCVBSDeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto hostKey = HostKeyOf(up);
    if (!hostKey)
        return Full();
    const bool audio = AudioJoin(down);
    const Uses &uses = audio ? m_audioUses : m_uses;
    const unsigned limit = audio ? m_audioLimit : m_limit;
    // A link that is already counted passes even at the limit, since it takes no new place. Audio
    // and other joins are measured against separate maps and limits once an audio limit is set.
    auto it = uses.find(*hostKey);
    if (it != uses.end() && it->second.size() >= limit && !it->second.count(LinkOf(down)))
        return MakeSPathResult(kSPathLinkBudget);
    return Pass();
}

int CCVBSDeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // The record is keyed by the two device ids without the inport, so one record can cover
    // several links between the same pair. It keeps the host key and the audio choice of the first
    // join, and later joins and releases reuse them instead of asking the lookup again.
    auto [it, inserted] = m_links.try_emplace({IdOf(up), IdOf(down)});
    if (inserted) {
        auto hostKey = HostKeyOf(up);
        if (!hostKey) {
            // The empty record has to go, or the next join of this pair would find it, skip the
            // host lookup and be counted under an empty host key.
            m_links.erase(it);
            return -1;
        }
        it->second = {*hostKey, 1, AudioJoin(down)};
    } else {
        ++it->second.count;
    }
    Bump2(it->second.audio ? m_audioUses : m_uses, it->second.hostKey, LinkOf(down), 1);
    return -1;
}

int CCVBSDeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto it = m_links.find({IdOf(up), IdOf(down)});
    if (it == m_links.end())
        return -1;
    // Must come before the erase below, because the host key and the audio flag are read from the
    // record. The release thus reaches the same map entry as the capture, even if the resource's
    // host was edited in between.
    Bump2(it->second.audio ? m_audioUses : m_uses, it->second.hostKey, LinkOf(down), -1);
    if (--it->second.count <= 0)
        m_links.erase(it);
    return -1;
}

CDWEZDeviceRule::CDWEZDeviceRule(std::wstring model, unsigned limit, unsigned inportLimit, ResourceLookupFn lookup)
    : CCVBSDeviceRule(std::move(model), limit, std::move(lookup)), m_inportLimit(inportLimit)
{}

SPATHRESULT CDWEZDeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // Two budgets apply in turn. With an inport limit of 2 and inports 1 and 2 in use, inport 3 is
    // refused at once, while inport 1 goes on to the host budget of the base class.
    auto it = m_upInports.find(IdOf(up));
    if (it != m_upInports.end() && it->second.size() >= m_inportLimit && !it->second.count(up.GetInport()))
        return Full();
    return CCVBSDeviceRule::check(up, down);
}

int CDWEZDeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // The inport is counted even when the base class finds no host and counts nothing; release
    // takes it off in the same unconditional way, so the two stay balanced.
    Bump2(m_upInports, IdOf(up), up.GetInport(), 1);
    return CCVBSDeviceRule::capture(up, down);
}

int CDWEZDeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    Bump2(m_upInports, IdOf(up), up.GetInport(), -1);
    return CCVBSDeviceRule::release(up, down);
}

const ISPathHeadwater *CDOVADeviceRule::RelayedFrom(const ISPathHeadwater &up)
{
    // Null also when the signal is IP video but has no previous headwater; such a join is then
    // handled as a direct one.
    return up.GetInputSignalOutput() == SO_IPVIDEO ? up.GetPrevHeadwater() : nullptr;
}

SPATHRESULT CDOVADeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    const std::wstring id = IdOf(up);
    // Adds up the inports used directly and the sources relayed over all inports. Direct inports 1
    // and 2 plus two relayed sources on inport 5 make 4, so with an inport limit of 4 a new
    // relayed source or a direct inport 3 is refused.
    size_t n = 0;
    auto inports = m_upInports.find(id);
    if (inports != m_upInports.end())
        n += inports->second.size();
    auto sources = m_ipSources.find(id);
    if (sources != m_ipSources.end())
        for (const auto &[inport, relayed] : sources->second)
            n += relayed.size();
    if (const ISPathHeadwater *prev = RelayedFrom(up)) {
        bool recorded = false;
        if (sources != m_ipSources.end()) {
            auto inport = sources->second.find(up.GetInport());
            // A relayed source counts as known only under the inport it was recorded on; the same
            // source through another inport needs a new place.
            recorded = inport != sources->second.end() && inport->second.count(LinkOf(*prev));
        }
        if (n >= m_inportLimit && !recorded)
            return MakeSPathResult(kSPathLinkBudget);
    } else if (inports != m_upInports.end() && n >= m_inportLimit && !inports->second.count(up.GetInport())) {
        return MakeSPathResult(kSPathLinkBudget);
    }
    // Goes past the DWEZ check on purpose of the count above: that check knows only the direct
    // inports, while this one has already included the relayed ones.
    return CCVBSDeviceRule::check(up, down);
}

int CDOVADeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    if (const ISPathHeadwater *prev = RelayedFrom(up)) {
        // A relayed join is counted by its source and not in m_upInports, hence the direct call of
        // the CVBS capture; going through DWEZ would count it twice. Release chooses its branch in
        // the same way, so it must be given the same input signal and previous headwater as the
        // capture.
        m_ipSources[IdOf(up)][up.GetInport()][LinkOf(*prev)]++;
        return CCVBSDeviceRule::capture(up, down);
    }
    return CDWEZDeviceRule::capture(up, down);
}

int CDOVADeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    const ISPathHeadwater *prev = RelayedFrom(up);
    if (!prev)
        return CDWEZDeviceRule::release(up, down);
    auto device = m_ipSources.find(IdOf(up));
    if (device != m_ipSources.end()) {
        Bump2(device->second, up.GetInport(), LinkOf(*prev), -1);
        if (device->second.empty())
            m_ipSources.erase(device);
    }
    return CCVBSDeviceRule::release(up, down);
}

// ---- RGB ------------------------------------------------------------------------------------

CRGBDeviceRule::CRGBDeviceRule(std::wstring model, unsigned limit, bool strictCode, ResourceLookupFn lookup)
    : CIPCDeviceRule(std::move(model), limit, std::move(lookup)), m_strictCode(strictCode)
{}

SPATHRESULT CRGBDeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto key = KeyOf(up);
    if (!key)
        return Full();
    const bool audio = AudioJoin(down);
    const auto &hosts = audio ? m_audioHosts : m_hosts;
    auto it = hosts.find(key->host);
    if (it == hosts.end())
        return Pass();
    // A strict rule lets a host deliver only one code at a time. If the first join came with code
    // 3, code 4 is refused even below the limit; a request with the unknown code -1 skips this
    // test and meets only the limit.
    if (m_strictCode && key->code != -1 && key->code != it->second.firstCode)
        return Full();
    if (it->second.links.size() >= (audio ? m_audioLimit : m_limit) && !it->second.links.count(LinkOf(down)))
        return Full();
    return Pass();
}

int CRGBDeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto key = KeyOf(up);
    if (!key)
        return -1;
    auto &hosts = AudioJoin(down) ? m_audioHosts : m_hosts;
    // Only the join that creates the host entry sets firstCode; later joins add links and leave it
    // unchanged.
    auto [it, inserted] = hosts.try_emplace(key->host);
    if (inserted)
        it->second.firstCode = key->code;
    it->second.links[LinkOf(down)]++;
    return -1;
}

int CRGBDeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // The host is looked up again here, so the resource record must still give the host it gave at
    // capture for the count to be found.
    auto key = KeyOf(up);
    if (!key)
        return -1;
    auto &hosts = AudioJoin(down) ? m_audioHosts : m_hosts;
    auto it = hosts.find(key->host);
    if (it == hosts.end())
        return -1;
    Bump(it->second.links, LinkOf(down), -1);
    // Dropping the entry also forgets firstCode, so a strict host that has become idle can start
    // again with another code.
    if (it->second.links.empty())
        hosts.erase(it);
    return -1;
}

// ---- DYRK boards --------------------------------------------------------------------------

namespace {

// True if any of bits 5 to 7 is set: 0x20 is counted, 0x1F is not. Other outports are neither
// limited nor recorded.
bool CountedOutport(int outport) { return (outport & 0xE0) != 0; }

// Whether inport belongs to the four-channel group of the recorded inport d
// (its four members or its group channel).
bool SameGroup(unsigned d, unsigned inport)
{
    if ((d & 0x0F000000u) != 0x0F000000u || (inport & 0x0F000000u) != 0x0F000000u)
        return false;
    // A nonzero third byte marks d as a group channel and holds the group number; with zero, d is
    // a member and its low byte is the channel, counted from 1. The second byte must match in both
    // forms.
    const unsigned h = (d >> 16) & 0xFF;
    const unsigned b = (d >> 8) & 0xFF;
    unsigned e = 0;
    unsigned g = 0;
    if (h != 0) {
        e = 4 * h - 4;
        g = h;
    } else {
        // Rounds the channel down to the start of its group. For d = 0x0F000106 the channel is 6,
        // so e = 4 and g = 2: the members are 0x0F000105 to 0x0F000108 and the group channel is
        // 0x0F020102. Starting from that group channel, h = 2 gives the same e and g.
        e = ((d & 0xFF) - 1) & ~3u;
        g = e / 4 + 1;
    }
    for (unsigned i = 1; i <= 4; ++i)
        if (inport == 0x0F000000u + b * 256 + e + i)
            return true;
    return inport == 0x0F000000u + g * 65536 + b * 256 + g;
}

} // namespace

SPATHRESULT CDYRKDeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater & /*down*/)
{
    const int outport = up.GetOutport();
    if (!CountedOutport(outport))
        return Pass();
    auto it = m_outports.find(outport);
    if (it == m_outports.end())
        return Pass();
    // Inports are compared as unsigned because SameGroup takes them apart by bit fields.
    const unsigned inport = static_cast<unsigned>(up.GetInport());
    // Another road of a source already on the outport always fits.
    for (const auto &[d, links] : it->second)
        if (static_cast<unsigned>(d) == inport || SameGroup(static_cast<unsigned>(d), inport))
            return Pass();
    // Reached only by a source that is new to the outport, so the number of distinct inports is
    // what counts here.
    if (it->second.size() >= m_limit)
        return MakeSPathResult(kSPathOutputUsed);
    // Only IP video may share an outport with a different source; anything else is refused even
    // when the limit has room.
    if (up.GetInputSignalOutput() != SO_IPVIDEO && up.GetInputSignalOutput() != SO_IPVIDEO_4K)
        return MakeSPathResult(kSPathOutputUsed);
    // Here every join counts, repeated ones included: with a limit of 4, one inport with three
    // joins and another with one already fill the outport, though only two inports are in use.
    int joins = 0;
    for (const auto &[d, links] : it->second)
        for (const auto &[link, count] : links)
            joins += count;
    return joins >= static_cast<int>(m_limit) ? MakeSPathResult(kSPathOutputUsed) : Pass();
}

int CDYRKDeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    if (CountedOutport(up.GetOutport()))
        m_outports[up.GetOutport()][up.GetInport()][LinkOf(down)]++;
    return -1;
}

int CDYRKDeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // Needs no test of the outport bits, since capture makes no entry for an outport that is not
    // counted.
    auto it = m_outports.find(up.GetOutport());
    if (it == m_outports.end())
        return -1;
    Bump2(it->second, up.GetInport(), LinkOf(down), -1);
    // An entry left empty would still look like an outport in use, and check would then refuse a
    // new source that is not IP video.
    if (it->second.empty())
        m_outports.erase(it);
    return -1;
}

// ---- KOPA ---------------------------------------------------------------------------------

SPATHRESULT CKOPADeviceRule::check(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto key = KeyOf(up);
    if (!key)
        return Full();
    const bool audio = AudioJoin(down);
    const Uses &uses = audio ? m_audioUses : m_uses;
    auto host = uses.find(key->host);
    if (host == uses.end())
        return Pass();
    // The budget belongs to one code of one host, so a full code leaves the host's other codes
    // free. A host or code without joins passes whatever the limit.
    auto code = host->second.find(key->code);
    if (code != host->second.end() && code->second.size() >= (audio ? m_audioLimit : m_limit) &&
        !code->second.count(LinkOf(down)))
        return Full();
    return Pass();
}

int CKOPADeviceRule::capture(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    // Without a host the join stays uncounted, and release returns early in the same case, so the
    // counts still agree.
    if (auto key = KeyOf(up))
        (AudioJoin(down) ? m_audioUses : m_uses)[key->host][key->code][LinkOf(down)]++;
    return -1;
}

int CKOPADeviceRule::release(const ISPathHeadwater &up, const ISPathHeadwater &down)
{
    auto key = KeyOf(up);
    if (!key)
        return -1;
    Uses &uses = AudioJoin(down) ? m_audioUses : m_uses;
    auto host = uses.find(key->host);
    if (host == uses.end())
        return -1;
    Bump2(host->second, key->code, LinkOf(down), -1);
    // Removes the host once its last code is gone, so the map holds only hosts with joins.
    if (host->second.empty())
        uses.erase(host);
    return -1;
}

} // namespace qsv
