// The channel rules (see channel_rules.h).
#include "channel_rules.h"

#include "option_store.h"
#include "result_codes.h"
#include "rule_counts_p.h"
#include "sys_opt_mgr.h"
#include "extra_options.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <pugixml.hpp>

#include <cwctype>
#include <mutex>
#include <sstream>

namespace qsv {

// ---- helpers ----------------------------------------------------------------------

bool NoCaseLess::operator()(const std::wstring &a, const std::wstring &b) const
{
    // Compares lowered copies, so names that differ just in ASCII case count as one key in a set
    // or map using this order.
    return ToLowerAscii(a) < ToLowerAscii(b);
}

SPATHRESULT RulePass() { return MakeMasterResult(kStatusOk); }
SPATHRESULT RuleRefuse(uint32_t status) { return MakeSPathResult(status); }

namespace {

constexpr uint32_t kChannelBudget = 0x3007;
// As outport it stands for a road that ends at the device itself; CIPChannelRule counts no others.
constexpr unsigned kNoPort = 0xFFFFFFFFu;
// The top four bits mark a 4K port that joins two HD ports, for example 0xF0000121 for 0x0101 and
// 0x0102.
constexpr unsigned kWidePort = 0xF0000000u;

// The two tests differ for a port with some but not all four bits set: such a port fails this one
// and passes the next.
bool AllTopBits(unsigned port) { return (port & kWidePort) == kWidePort; }
bool AnyTopBit(unsigned port) { return (port & kWidePort) != 0; }

std::wstring Plain(const std::wstring &model) { return GetIpVidelModelEx(model); }

// The configuration item of an oid, parsed; false when there is none.
bool LoadItem(const std::wstring &oid, pugi::xml_document &doc)
{
    // The item is written out as XML text and parsed again. No text, a parse error or a document
    // without a root element all give false.
    std::wostringstream os;
    WriteServerConfigItemXml(oid, os);
    const std::string xml = ToUtf8(os.str());
    return !xml.empty() && doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8) &&
           doc.document_element();
}

// One lock guards both maps. Lists are keyed by item and child name, since one item can hold
// several lists, while disabled models need just the item.
struct ModelCaches {
    std::mutex lock;
    std::map<std::pair<std::wstring, std::wstring>, ModelSetPtr> lists;
    std::map<std::wstring, ModelSetPtr> disabled;
};

ModelCaches &Caches()
{
    // Created on first use; the language makes that creation safe when several threads arrive
    // together.
    static ModelCaches caches;
    return caches;
}

// The cached set of an entry, read on the first request. The cache lock is
// held while the item is read, so two rules of one model never read it twice.
// A list that cannot be read stays as far as it was read.
template <class Fill> ModelSetPtr CachedList(ModelSetPtr &entry, const std::wstring &oid, Fill fill)
{
    if (entry)
        return entry;
    auto set = std::make_shared<ModelSet>();
    // Stored before it is filled, so a failed read is cached too and is not tried again until
    // ClearModelListCaches runs. The lock held by the caller keeps others from seeing a
    // half-filled set.
    entry = set;
    try {
        pugi::xml_document doc;
        if (LoadItem(oid, doc))
            fill(doc.document_element(), *set);
    } catch (const std::exception &) {}
    // The reference stays good through the read because map elements do not move.
    return entry;
}

} // namespace

ModelSetPtr CachedModelList(const std::wstring &oid, const std::wstring &child)
{
    auto &caches = Caches();
    std::lock_guard lock(caches.lock);
    return CachedList(caches.lists[{oid, child}], oid, [&](const pugi::xml_node &item, ModelSet &set) {
        // Starts at the first item element and walks its siblings, skipping nodes that are not
        // elements.
        for (pugi::xml_node e = item.child(ToUtf8(child).c_str()).child("item"); e; e = e.next_sibling())
            if (e.type() == pugi::node_element)
                set.insert(FromUtf8(e.attribute("value").value()));
    });
}

// Reads the model from the text of the device elements, unlike CachedModelList, which takes it
// from an attribute.
ModelSetPtr CachedDisabledModels(const std::wstring &oid)
{
    auto &caches = Caches();
    std::lock_guard lock(caches.lock);
    return CachedList(caches.disabled[oid], oid, [](const pugi::xml_node &item, ModelSet &set) {
        for (pugi::xml_node e : item.children("device"))
            set.insert(FromUtf8(e.child_value()));
    });
}

// Rules already set up hold their own shared pointers and go on with the old sets; a changed list
// reaches them when they are initialised again.
void ClearModelListCaches()
{
    auto &caches = Caches();
    std::lock_guard lock(caches.lock);
    caches.lists.clear();
    caches.disabled.clear();
}

// The lock covers just the lookup; the shared pointer keeps the option alive afterwards. Without
// the option, or with one of another type, nothing is refused.
bool InterconnectionRefuses(const std::wstring &model)
{
    auto &mgr = CSysOptMgr::GetInstance();
    std::shared_ptr<ISysOptValue> option;
    {
        auto lock = mgr.SharedLock();
        if (!mgr.FindValueOpt(L"EnableInterconnection", option))
            return false;
    }
    auto *inter = dynamic_cast<CEnableInterconnection *>(option.get());
    return inter && !inter->IsDeviceEnabled(model);
}

// Decides by the first five letters, ignoring case. The preview and playback models are sorted out
// first and do not count as cameras.
bool IsVideoPlatformCamera(const std::wstring &model)
{
    if (EqualsNoCase(model, ZORQ_PREVIEW_MODEL) || EqualsNoCase(model, ZORQ_PLAYBACK_MODEL))
        return false;
    const std::wstring head = ToLowerAscii(model.substr(0, 5));
    return head == L"zorq-" || head == L"zorq_";
}

// ---- CIpVideoRule ------------------------------------------------------------------

void CIpVideoRule::Init(const std::wstring &model)
{
    // Loads what the derived rules share. Text settings replace a member just when they are
    // present, so its earlier value serves as the default. InitModel comes last and gives a
    // derived rule its turn.
    m_deviceModels = CachedModelList(model, L"device");
    m_markModels = CachedModelList(model, L"mark");
    std::wstring text;
    GetServerConfigString(model, L"EnableIpVideoMatrix", text);
    if (!text.empty())
        m_ipVideoMatrix = EqualsNoCase(text, L"true");
    text.clear();
    GetServerConfigString(model, L"Enable4k", text);
    if (!text.empty())
        m_4k = EqualsNoCase(text, L"true");
    // A value of -1 means not set yet; another value set beforehand is kept over the
    // configuration.
    if (m_maxScreens == -1)
        m_maxScreens = GetServerConfigInt(model, L"value", 1);
    text.clear();
    GetServerConfigString(model, L"IpVideoList", text);
    // The setting names another list, which is stored under its own name.
    // IsSupportSpecialIPChannelModel looks it up by the name it gets for a channel.
    if (!text.empty())
        m_ipVideoLists[text] = CachedModelList(text, L"device");
    InitModel(model);
}

// The model is reduced by Plain before the lookup, and a list that was not loaded matches nothing.
bool CIpVideoRule::InModels(const ModelSetPtr &set, const std::wstring &model) const
{
    return set && set->count(Plain(model)) != 0;
}

// The interconnection option can refuse a model that is in the lists, so it is asked first. The
// mark list counts only while m_mark is on.
bool CIpVideoRule::IsSupportModel(const std::wstring &model, bool filtered) const
{
    if (filtered && InterconnectionRefuses(model))
        return false;
    if (InModels(m_deviceModels, model))
        return true;
    return m_mark.load() && InModels(m_markModels, model);
}

// Adds to the set without clearing it, so a caller can gather the models of several rules.
void CIpVideoRule::GetSupportModel(std::set<std::wstring> &out, std::set<std::wstring> *, bool withMark) const
{
    if (m_deviceModels)
        out.insert(m_deviceModels->begin(), m_deviceModels->end());
    if (withMark && m_mark.load() && m_markModels)
        out.insert(m_markModels->begin(), m_markModels->end());
}

// A value stored for the port wins; -1 from the base class means there is none. Otherwise IP
// outputs get m_maxScreens and the rest, including an empty set, get 1.
int CIpVideoRule::GetMaxScreen(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const
{
    if (!outputs.empty()) {
        const int stored = CDeviceRule::GetMaxScreen(inport, outputs);
        if (stored != -1)
            return stored;
    }
    return outputs.count(SO_IPVIDEO) || outputs.count(SO_IPVIDEO_4K) ? m_maxScreens : 1;
}

// Counts distinct sources, not roads: a source that holds the port three times counts once. Index
// 1 holds audio, index 0 video.
int CIpVideoRule::GetSignalCount(unsigned port, bool audio) const
{
    const auto &users = m_users[audio ? 1 : 0];
    auto it = users.find(port);
    return it == users.end() ? 0 : static_cast<int>(it->second.size());
}

// False means the channel has no list of its own and the general lists apply; supported is left
// untouched then. When it is true, supported holds the answer.
bool CIpVideoRule::IsSupportSpecialIPChannelModel(unsigned channel, const std::wstring &model, bool &supported) const
{
    const std::wstring *listName = SpecialChannel(channel);
    if (!listName)
        return false;
    auto list = m_ipVideoLists.find(*listName);
    if (list == m_ipVideoLists.end())
        return false;
    supported = InModels(list->second, model);
    return true;
}

// Tells whether a port can take the given signal now. Without 4K support the port's form alone
// decides; with it, a 4K port and the two HD ports it joins shut each other out, depending on who
// holds them in the video table.
bool CIpVideoRule::IsIpVideoChannel(unsigned port, SIGNAL_OUTPUT output) const
{
    const auto &video = m_users[0];
    auto held = [&](unsigned p) {
        auto it = video.find(p);
        return it != video.end() && !it->second.empty();
    };
    if (!m_4k) {
        if (output == SO_IPVIDEO_4K)
            return AnyTopBit(port);
        if (output == SO_IPVIDEO)
            return !AllTopBits(port);
        return true;
    }
    if (output == SO_IPVIDEO_4K) {
        if (!AnyTopBit(port))
            return false;
        // The two HD ports the 4K port joins share its board byte.
        const unsigned first = port & 0xFF0F;
        // The low digit names the first HD port and the next digit the second: 0xF0000121 gives
        // 0x0101 and 0x0102. One of them in use blocks the 4K port.
        const unsigned second = ((port >> 4) & 0xF) | (port & 0xFF00);
        return !held(first) && !held(second);
    }
    if (output == SO_IPVIDEO) {
        if (AllTopBits(port))
            return false;
        const unsigned n = port & 0xF;
        // The reverse step, from an HD port to the 4K port above it. Odd 0x0101 and even 0x0102
        // both lead to 0xF0000121, because the even one first steps back to its odd neighbour.
        const unsigned wide = (n & 1) ? (port | ((n + 1) << 4) | kWidePort) : ((port - 1) | (n << 4) | kWidePort);
        return !held(wide);
    }
    return true;
}

// A source is known by its inport and id together; a null id becomes an empty string, so such
// sources are told apart by inport alone.
CIpVideoRule::SourceKey CIpVideoRule::KeyOf(const ISPathHeadwater &source)
{
    const std::wstring *id = source.GetId();
    return {source.GetInport(), id ? *id : std::wstring()};
}

// A source that already holds the port may use it again, so further roads from it pass. A port
// entry with no users left counts as free.
bool CIpVideoRule::HeldByOther(const PortUsers &users, unsigned port, const SourceKey &key)
{
    auto it = users.find(port);
    return it != users.end() && !it->second.empty() && it->second.count(key) == 0;
}

// Returns the number of roads this source now has on the port, or -1 when the link is not IP video
// or has no source and nothing was counted.
int CIpVideoRule::CountUser(unsigned port, SIGNAL_OUTPUT output, const ISPathHeadwater *source)
{
    if (!IsIpOutput(output) || !source)
        return -1;
    return ++m_users[0][port][KeyOf(*source)];
}

// Returns the roads left, 0 once the source is gone, or -1 when it held nothing. With erasing
// false the empty port entry stays in the table, so readers of rules that release this way must
// treat an empty entry as free.
int CIpVideoRule::UncountUser(unsigned port, SIGNAL_OUTPUT output, const ISPathHeadwater *source, bool erasing)
{
    if (!IsIpOutput(output) || !source)
        return -1;
    auto entry = m_users[0].find(port);
    if (entry == m_users[0].end())
        return -1;
    auto key = entry->second.find(KeyOf(*source));
    if (key == entry->second.end())
        return -1;
    int left = --key->second;
    if (left <= 0) {
        entry->second.erase(key);
        left = 0;
        if (erasing && entry->second.empty())
            m_users[0].erase(entry);
    }
    return left;
}

// ---- the family -------------------------------------------------------------------

namespace {

// The checks the IPA, matrix and Pylk rules share: the model, then the port's
// other users.
SPATHRESULT CheckModelAndPort(const CIpVideoRule &rule, const CIpVideoRule::PortUsers &users, unsigned port,
                              const ISPathHeadwater *source, uint32_t busy, bool filtered)
{
    // A missing source or model is refused like an unsupported one, which also makes the later use
    // of source valid.
    const std::wstring *model = source ? source->GetModel() : nullptr;
    if (!model || !rule.IsSupportModel(*model, filtered))
        return RuleRefuse(kSPathEncoderModel);
    const std::wstring *id = source->GetId();
    // A port is busy when it has users and this source is not among them. The caller chooses the
    // status, since the port may be an input or an output.
    if (users.count(port) && !users.at(port).empty() &&
        users.at(port).count({source->GetInport(), id ? *id : std::wstring()}) == 0)
        return RuleRefuse(busy);
    return RulePass();
}

} // namespace

SPATHRESULT CIPAChannelRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                       const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    // The port must suit the signal before the model is looked at, so a wrong port is reported
    // even for an unsupported model.
    if (!IsIpVideoChannel(inport, output))
        return RuleRefuse(kSPathNoIpVideo);
    return CheckModelAndPort(*this, m_users[0], inport, source, kSPathInputBusy, true);
}

int CIPAChannelRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                 const ISPathHeadwater *source)
{
    return UncountUser(inport, output, source, true);
}

// Here the users are kept per outport: a matrix output carries one source at a time, while one
// input may feed several outputs. Capture and release below must use the same port.
SPATHRESULT CIpVideoMatrixRule::CheckLink(unsigned, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                          const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    return CheckModelAndPort(*this, m_users[0], outport, source, kSPathOutputUsed, true);
}

int CIpVideoMatrixRule::CaptureLink(unsigned, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                    const ISPathHeadwater *source)
{
    return CountUser(outport, output, source);
}

int CIpVideoMatrixRule::ReleaseLink(unsigned, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                    const ISPathHeadwater *source)
{
    return UncountUser(outport, output, source, false);
}

// Users are counted per inport, and an emptied entry stays in the table after the release.
int CKeepingIpVideoRule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                     const ISPathHeadwater *source)
{
    return CountUser(inport, output, source);
}

int CKeepingIpVideoRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                     const ISPathHeadwater *source)
{
    return UncountUser(inport, output, source, false);
}

// Like the IPA check but without asking whether the port suits the signal.
SPATHRESULT CPylkChannelRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                        const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    return CheckModelAndPort(*this, m_users[0], inport, source, kSPathInputBusy, true);
}

SPATHRESULT CIPVideoPreviewRule::CheckLink(unsigned, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                           const ISPathHeadwater *source) const
{
    // With no model list configured, IP sources of whatever model pass.
    if (!IsIpOutput(output) || !m_deviceModels || m_deviceModels->empty())
        return RulePass();
    const std::wstring *model = source ? source->GetModel() : nullptr;
    // Unfiltered, so the interconnection option has no say here, and no port use is looked at.
    if (!model || !IsSupportModel(*model, false))
        return RuleRefuse(kSPathEncoderModel);
    return RulePass();
}

void CVethi3000Rule::InitModel(const std::wstring &model)
{
    // Kept as a flag from set-up, so CheckLink need not know the rule's own model.
    m_vethi3000 = EqualsNoCase(model, MORAVIK_VETHI3000_MODEL);
}

SPATHRESULT CVethi3000Rule::CheckLink(unsigned, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                      const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    const std::wstring *model = source ? source->GetModel() : nullptr;
    if (!model)
        return RuleRefuse(kSPathEncoderModel);
    // Comes before the interconnection test, so on this model a platform camera passes even where
    // that option would refuse it.
    if (m_vethi3000 && IsVideoPlatformCamera(Plain(*model)))
        return RulePass();
    if (InterconnectionRefuses(*model))
        return RuleRefuse(kSPathEncoderModel);
    if (InModels(m_deviceModels, *model) || (m_mark.load() && InModels(m_markModels, *model)))
        return RulePass();
    return RuleRefuse(kSPathEncoderModel);
}

// Checks the model first, then who holds the inport. Video and audio have separate user tables, so
// one source may hold the video and another the audio of the same inport.
SPATHRESULT CRask01InportRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT outOutput,
                                         const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    const std::wstring *model = source ? source->GetModel() : nullptr;
    if (!model || !IsSupportModel(*model, false))
        return RuleRefuse(kSPathEncoderModel);
    // A switched-off inport skips the check for other users, but the model has already been
    // tested.
    if (InportSwitchedOff(inport, output))
        return RulePass();
    // Audio and video roads hold an inport apart.
    const PortUsers &users = m_users[outOutput == SO_AUDIO ? 1 : 0];
    auto it = users.find(inport);
    if (it == users.end())
        return RulePass();
    return it->second.count(KeyOf(*source)) ? RulePass() : RuleRefuse(kSPathInputBusy);
}

// Picks its table by the signal of the outport, as CheckLink and ReleaseLink do; the three must
// agree or a count is looked up in the wrong table.
int CRask01InportRule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT outOutput,
                                   const ISPathHeadwater *source)
{
    if (!IsIpOutput(output) || !source)
        return -1;
    return ++m_users[outOutput == SO_AUDIO ? 1 : 0][inport][KeyOf(*source)];
}

int CRask01InportRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT outOutput,
                                   const ISPathHeadwater *source)
{
    if (!IsIpOutput(output) || !source)
        return -1;
    PortUsers &users = m_users[outOutput == SO_AUDIO ? 1 : 0];
    auto entry = users.find(inport);
    if (entry == users.end())
        return -1;
    auto key = entry->second.find(KeyOf(*source));
    if (key == entry->second.end())
        return -1;
    if (--key->second > 0)
        return key->second;
    entry->second.erase(key);
    // The entry must go with its last user: CheckLink takes the presence of the port as held, so
    // an empty entry would refuse each new source.
    if (entry->second.empty())
        users.erase(entry);
    return 0;
}

// The default limit of 2 applies to models that have no value of their own in the configuration.
void CTirVoRule::Init(const std::wstring &) { m_defaultLimit = GetServerConfigInt(L"APPWEB", L"value", 2); }

SPATHRESULT CTirVoRule::CheckLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT outOutput,
                                  const ISPathHeadwater *source) const
{
    // Preview roads stand outside the model budget; they are refused just when the source delivers
    // an APP signal.
    if (outOutput == SO_IPVIDEO_PREVIEW) {
        if (source && source->GetOutputSignalOutput() == SO_APP)
            return MakeMasterResult(kChannelBudget);
        return 0;
    }
    const std::wstring *model = source ? source->GetModel() : nullptr;
    if (!model)
        return 0;
    auto it = m_models.find(*model);
    if (it == m_models.end()) {
        // The first check of a model reads its limit and keeps it, so later checks need no
        // configuration access. A limit of 2 lets two roads in and refuses the next once both are
        // captured.
        m_models[*model] = {GetServerConfigInt(*model, L"value", m_defaultLimit), 0};
        return RulePass();
    }
    return it->second.users >= it->second.limit ? RuleRefuse(kSPathLinkBudget) : RulePass();
}

int CTirVoRule::CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source)
{
    const std::wstring *model = source ? source->GetModel() : nullptr;
    // Must skip the same roads as ReleaseLink, otherwise a preview would use up or free budget
    // that is not its own.
    if (outOutput != SO_IPVIDEO_PREVIEW && model)
        ++m_models[*model].users;
    return 0;
}

int CTirVoRule::ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source)
{
    const std::wstring *model = source ? source->GetModel() : nullptr;
    if (outOutput != SO_IPVIDEO_PREVIEW && model) {
        auto &budget = m_models[*model];
        // Never below zero: a stray release must not widen the budget.
        if (budget.users > 0)
            --budget.users;
    }
    return 0;
}

// Answers for the rule as a whole, whatever name is asked for: 1 as soon as one model has a road,
// else -1.
int CTirVoRule::GetDeviceRefCount(const std::wstring &) const
{
    for (const auto &[model, budget] : m_models)
        if (budget.users > 0)
            return 1;
    return -1;
}

// Looks at the model alone and tracks no users, so several sources may share a port as far as this
// check goes.
SPATHRESULT CZYloIpVideoRule::CheckLink(unsigned, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                        const ISPathHeadwater *source) const
{
    if (!IsIpOutput(output))
        return RulePass();
    const std::wstring *model = source ? source->GetModel() : nullptr;
    return model && IsSupportModel(*model, true) ? RulePass() : RuleRefuse(kSPathEncoderModel);
}

// ---- XOMF01 -------------------------------------------------------------------------

SPATHRESULT CXOMF01Rule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                                   const ISPathHeadwater *source) const
{
    // IP video coming in is held per inport by its source; IP video going out is held per outport
    // by the feeding inport. Both kinds of holder live in the same video table.
    if (IsIpOutput(output)) {
        const std::wstring *model = source ? source->GetModel() : nullptr;
        if (!model || !IsSupportModel(*model, false))
            return RuleRefuse(kSPathEncoderModel);
        return HeldByOther(m_users[0], inport, KeyOf(*source)) ? RuleRefuse(kSPathInputBusy) : RulePass();
    }
    // For the outgoing direction the holder is the inport with an empty id, so a second inport on
    // a held outport is refused while the same one may come again.
    if (IsIpOutput(outOutput))
        return HeldByOther(m_users[0], outport, {static_cast<int>(inport), L""}) ? RuleRefuse(kSPathOutputUsed)
                                                                                 : RulePass();
    return RulePass();
}

int CXOMF01Rule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                             const ISPathHeadwater *source)
{
    // Incoming IP video comes first: a link that is IP on both sides is booked on its inport
    // alone. ReleaseLink chooses in the same order.
    if (IsIpOutput(output) && source)
        return ++m_users[0][inport][KeyOf(*source)];
    if (IsIpOutput(outOutput))
        return ++m_users[0][outport][{static_cast<int>(inport), L""}];
    return -1;
}

int CXOMF01Rule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                             const ISPathHeadwater *source)
{
    // Port and key are worked out first, just as CaptureLink does, so both directions share the
    // one release path below.
    unsigned port = 0;
    SourceKey key;
    if (IsIpOutput(output) && source) {
        port = inport;
        key = KeyOf(*source);
    } else if (IsIpOutput(outOutput)) {
        port = outport;
        key = {static_cast<int>(inport), L""};
    } else {
        return -1;
    }
    auto entry = m_users[0].find(port);
    if (entry == m_users[0].end())
        return -1;
    auto it = entry->second.find(key);
    if (it == entry->second.end())
        return -1;
    // While roads remain, their number is returned; the last one removes the source, then the port
    // if nobody else holds it.
    if (--it->second > 0)
        return it->second;
    entry->second.erase(it);
    if (entry->second.empty())
        m_users[0].erase(entry);
    return 0;
}

// ---- Noxa5000 and DYRK3000 -----------------------------------------------------------

namespace {

// Walks back from the given headwater, which is tested too, and returns the nearest one that fits,
// or null at the end of the chain or after 4096 steps.
const ISPathHeadwater *FirstHop(const ISPathHeadwater *h, bool (*has)(const ISPathHeadwater &))
{
    // Bounded: a chain of headwaters is as long as the road, never a loop of
    // the finder's making, but a bad chain must not hang a search.
    for (int steps = 0; h && steps < 4096; h = h->GetPrevHeadwater(), ++steps)
        if (has(*h))
            return h;
    return nullptr;
}

bool InputIsVideo(const ISPathHeadwater &h) { return h.GetInputSignalOutput() == 1; }
bool OutputIsIp(const ISPathHeadwater &h) { return IsIpOutput(h.GetOutputSignalOutput()); }

// The board port a road enters on: 0x0F in bits 24-31 and 0 in bits 16-23.
bool IsBoardPort(unsigned u) { return (u >> 24) == 0x0F && ((u >> 16) & 0xFF) == 0; }

// A null address model becomes an empty string, so the decoder functions get a string either way.
std::wstring AddressModel(const ISPathHeadwater &h)
{
    const std::wstring *m = h.GetAddressModel();
    return m ? *m : std::wstring();
}

} // namespace

void CNoxa5000ChannelRule::Init(const std::wstring &model)
{
    // The base must run as well, since it loads the model lists that CheckLink depends on.
    CIpVideoRule::Init(model);
    m_previewCount = GetServerConfigInt(model, L"preview", 16);
}

SPATHRESULT CNoxa5000ChannelRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport,
                                            SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source) const
{
    if (IsIpOutput(outOutput)) {
        // An outport already in use is tied to the board port of its first road.
        auto used = m_outports.find(outport);
        if (used != m_outports.end() && used->second.roads >= 1)
            if (const ISPathHeadwater *hop = FirstHop(source, InputIsVideo)) {
                // If 0x0F000201 feeds the output, 0x0F000202 is refused as a neighbour on the same
                // board. The same port again passes, and so does 0x0F000301, which sits on another
                // board.
                const unsigned u = static_cast<unsigned>(hop->GetInport());
                // Another port of the same board already feeds this output.
                if (IsBoardPort(u) && u != used->second.port && (u & ~0xFFu) == (used->second.port & ~0xFFu))
                    return RuleRefuse(kSPathNoIpVideo);
            }
    }
    // The outport test above applies to each IP output, but from here on a link passes unless it
    // brings IP video into an enabled inport.
    if (!IsIpOutput(output) || !IsEnableInport(inport, output) || !source)
        return RulePass();
    // A source with its flag set skips this port test; the hop test further down still applies to
    // it.
    if (!source->GetFlag() && !IsIpVideoChannel(inport, output))
        return RuleRefuse(kSPathNoIpVideo);
    const std::wstring *model = source->GetModel();
    bool allowed = false;
    // A channel with its own list is judged by that list alone; the general lists and the
    // interconnection option are not asked. The variable allowed has meaning only when special is
    // true.
    const bool special = model && IsSupportSpecialIPChannelModel(inport, *model, allowed);
    if (!model || (special && !allowed) || (!special && !IsSupportModel(*model, true)))
        return RuleRefuse(kSPathEncoderModel);
    // Looks at the nearest hop that delivers IP video: the port must suit that hop's signal, and
    // its address model must fit the decoder assigned to the channel. Channels with their own list
    // are spared the decoder test.
    if (const ISPathHeadwater *hop = FirstHop(source, OutputIsIp)) {
        const unsigned decoder = GetChannelDecoder(inport, false);
        if (!IsIpVideoChannel(inport, hop->GetOutputSignalOutput()) ||
            (!CheckMode(AddressModel(*hop), decoder) && !special))
            return RuleRefuse(kSPathNoIpVideo);
    }
    return HeldByOther(m_users[0], inport, KeyOf(*source)) ? RuleRefuse(kSPathInputBusy) : RulePass();
}

// Books the source on the inport, then claims the channel's decoder by the address model of the
// nearest IP hop. The conditions at the top must match ReleaseInput, or counts drift apart.
int CNoxa5000ChannelRule::CaptureInput(unsigned inport, SIGNAL_OUTPUT output, const ISPathHeadwater *source)
{
    if (!IsIpOutput(output) || !IsEnableInport(inport, output) || !source)
        return -1;
    const int roads = ++m_users[0][inport][KeyOf(*source)];
    if (const ISPathHeadwater *hop = FirstHop(source, OutputIsIp))
        CaptureChannelDecoder(inport, Model2Decoder(AddressModel(*hop)));
    return roads;
}

// Counterpart of CaptureInput. The result is the number of roads the source still has, or -1 if it
// held none here.
int CNoxa5000ChannelRule::ReleaseInput(unsigned inport, SIGNAL_OUTPUT output, const ISPathHeadwater *source)
{
    if (!IsIpOutput(output) || !IsEnableInport(inport, output) || !source)
        return -1;
    int result = -1;
    auto entry = m_users[0].find(inport);
    if (entry != m_users[0].end()) {
        auto key = entry->second.find(KeyOf(*source));
        if (key != entry->second.end()) {
            result = --key->second;
            if (result <= 0) {
                entry->second.erase(key);
                result = 0;
            }
        }
        // Dropping a port without users keeps the table to ports in use. Erasing the source above
        // leaves this iterator valid.
        if (entry->second.empty())
            m_users[0].erase(entry);
    }
    ReleaseChannelDecoder(inport);
    return result;
}

int CNoxa5000ChannelRule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                                      const ISPathHeadwater *source)
{
    const int result = CaptureInput(inport, output, source);
    if (IsIpOutput(outOutput))
        if (const ISPathHeadwater *hop = FirstHop(source, InputIsVideo)) {
            const unsigned u = static_cast<unsigned>(hop->GetInport());
            if (IsBoardPort(u)) {
                // The first road stores its board port together with a count of one; later roads
                // raise the count and leave the stored port alone.
                auto [it, inserted] = m_outports.try_emplace(outport, OutportUse{u, 1});
                if (!inserted)
                    ++it->second.roads;
            }
        }
    return result;
}

int CNoxa5000ChannelRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                                      const ISPathHeadwater *source)
{
    const int result = ReleaseInput(inport, output, source);
    // The input side is released first and gives the return value; the outport record below does
    // not affect it.
    auto used = m_outports.find(outport);
    if (IsIpOutput(outOutput) && used != m_outports.end() && used->second.roads > 0)
        if (const ISPathHeadwater *hop = FirstHop(source, InputIsVideo)) {
            const unsigned u = static_cast<unsigned>(hop->GetInport());
            // The comparison stands before the decrement, so a different port leaves the count
            // alone. Removing the record with its last road lets another port of the board feed
            // this output again.
            if (IsBoardPort(u) && u == used->second.port && --used->second.roads <= 0)
                m_outports.erase(used);
        }
    return result;
}

void CDYRK3000ChannelRule::Init(const std::wstring &model)
{
    // The base call reads the same preview setting with a default of 16; the limit read next is a
    // member of its own with a default of 32.
    CNoxa5000ChannelRule::Init(model);
    m_previewLimit = GetServerConfigInt(model, L"preview", 32);
}

// BuildDYRK3000Nodes sets these bits on the sole IP-video output of a slot, so 0x0FE00301 counts
// as a preview and 0x0301 does not. Both places must keep the same value.
bool CDYRK3000ChannelRule::IsPreviewOutport(unsigned outport, SIGNAL_OUTPUT outOutput)
{
    return outOutput == SO_IPVIDEO && (outport & 0x0FE00000u) == 0x0FE00000u;
}

// With the low byte counting from 1, inports 0x0F000201 to 0x0F000204 give the key 0x0F000200 and
// 0x0F000205 gives 0x0F000201. Other inports are their own key.
unsigned CDYRK3000ChannelRule::PreviewKey(unsigned inport)
{
    // Four inputs of one group share the key of its first.
    if ((inport & 0x0F000000u) == 0x0F000000u)
        return (inport & 0x0FFFFF00u) + ((inport & 0xFFu) - 1u) / 4u;
    return inport;
}

SPATHRESULT CDYRK3000ChannelRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport,
                                            SIGNAL_OUTPUT outOutput, const ISPathHeadwater *source) const
{
    // Refusals of the input side are mostly kept in result instead of being returned, so the
    // preview limit is tested too and its status replaces an earlier one.
    SPATHRESULT result = RulePass();
    if (IsIpOutput(output) && IsEnableInport(inport, output) && source) {
        if (!source->GetFlag() && !IsIpVideoChannel(inport, output))
            return RuleRefuse(kSPathNoIpVideo);
        const std::wstring *model = source->GetModel();
        if (!model || !IsSupportModel(*model, true)) {
            result = RuleRefuse(kSPathEncoderModel);
        } else {
            const ISPathHeadwater *hop = FirstHop(source, OutputIsIp);
            if (hop && (!IsIpVideoChannel(inport, hop->GetOutputSignalOutput()) ||
                        !CheckMode(AddressModel(*hop), GetChannelDecoder(inport, false))))
                result = RuleRefuse(kSPathNoIpVideo);
            else if (HeldByOther(m_users[0], inport, KeyOf(*source)))
                result = RuleRefuse(kSPathInputBusy);
        }
    }
    if (IsPreviewOutport(outport, outOutput)) {
        const unsigned key = PreviewKey(inport);
        // The limit counts keys, not roads: with 32 keys in use a road under one of them still
        // passes, while one with a new key is refused.
        if (!m_preview.count(key) && static_cast<int>(m_preview.size()) >= m_previewLimit)
            result = RuleRefuse(kSPathOutputUsed);
    }
    return result;
}

int CDYRK3000ChannelRule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                                      const ISPathHeadwater *source)
{
    const int result = CaptureInput(inport, output, source);
    // A key stays in the map as long as it has roads, so the size of the map is the number of
    // previews in use.
    if (IsPreviewOutport(outport, outOutput))
        ++m_preview[PreviewKey(inport)];
    return result;
}

int CDYRK3000ChannelRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT outOutput,
                                      const ISPathHeadwater *source)
{
    const int result = ReleaseInput(inport, output, source);
    if (IsPreviewOutport(outport, outOutput)) {
        auto it = m_preview.find(PreviewKey(inport));
        // The decrement happens inside the condition; a key leaves the map with its last road,
        // which frees a place under the limit.
        if (it != m_preview.end() && --it->second <= 0)
            m_preview.erase(it);
    }
    return result;
}

// ---- disabled models and channel budgets ------------------------------------------------

void CDisableIpVideoRule::Init(const std::wstring &model) { m_disabled = CachedDisabledModels(model); }

// The interconnection option is asked with the full model name, the camera test and the list with
// the reduced one. Platform cameras count as disabled without being listed.
bool CDisableIpVideoRule::IsDisabled(const std::wstring &model) const
{
    if (InterconnectionRefuses(model))
        return true;
    const std::wstring key = Plain(model);
    if (IsVideoPlatformCamera(key))
        return true;
    return m_disabled && m_disabled->count(key) != 0;
}

// Works by exclusion: a source without a model is not refused here, whereas the rules with support
// lists refuse it.
bool CDisableIpVideoRule::RefusesSource(SIGNAL_OUTPUT output, const ISPathHeadwater *source) const
{
    const std::wstring *model = source ? source->GetModel() : nullptr;
    return IsIpOutput(output) && model && IsDisabled(*model);
}

SPATHRESULT CDisableIpVideoRule::CheckLink(unsigned, SIGNAL_OUTPUT output, unsigned, SIGNAL_OUTPUT,
                                           const ISPathHeadwater *source) const
{
    return RefusesSource(output, source) ? RuleRefuse(kSPathEncoderModel) : RulePass();
}

// Adds the list alone; models refused by the camera test or the interconnection option do not show
// up in it. A null set is ignored.
void CDisableIpVideoRule::ListDisabledModels(std::set<std::wstring> *out) const
{
    if (out && m_disabled)
        out->insert(m_disabled->begin(), m_disabled->end());
}

namespace {

// Builds a key of prefix, signal name, an at sign and the model. A signal without a name gives an
// empty part, as adding a null pointer to a string would be undefined.
std::wstring BudgetKey(const wchar_t *prefix, SIGNAL_OUTPUT output, const std::wstring &model)
{
    const wchar_t *name = SignalOutput2Str(output);
    return std::wstring(prefix) + (name ? name : L"") + L"@" + model;
}

// A source entering through a port of the special form (bits 24-27 set).
bool WideInport(int inport) { return (static_cast<unsigned>(inport) & 0x0F000000u) == 0x0F000000u; }

} // namespace

void CIPChannelRule::Init(const std::wstring &model)
{
    m_model = model;
    // Every IP channel rule shares one disabled-model list.
    m_disabled = CachedDisabledModels(MORAVIK_DOVA_MODEL);
    // Read first because it is the default for the road limits below. Except for the APP windows,
    // CheckLink takes a limit of zero or less as no limit.
    m_total = GetServerConfigInt(model, 0);
    m_ipSources = GetServerConfigInt(BudgetKey(L"MAX.", SO_IPVIDEO, model), 16);
    m_ipRoads = GetServerConfigInt(BudgetKey(L"", SO_IPVIDEO, model), m_total);
    // By default eight sources are allowed when the device has a total budget, otherwise 0, which
    // means unlimited.
    m_breloSources = GetServerConfigInt(BudgetKey(L"MAX.", SO_BRELO, model), m_total > 0 ? 8 : 0);
    m_breloRoads = GetServerConfigInt(BudgetKey(L"", SO_BRELO, model), m_total);
    m_appWindows = GetServerConfigInt(BudgetKey(L"MAX.", SO_APP, model), 8);
}

// Judges by the first signal of the set. Signals with budgets of their own give 0 here, as
// CheckLink counts them by source or window and not by inport.
int CIPChannelRule::GetInportMaxRefCount(unsigned, const std::set<SIGNAL_OUTPUT> &outputs) const
{
    if (outputs.empty())
        return m_total;
    const SIGNAL_OUTPUT first = *outputs.begin();
    if (IsIpOutput(first) || first == SO_BRELO || first == SO_APP)
        return 0;
    return GetServerConfigInt(BudgetKey(L"", first, m_model), m_total);
}

// Disabled models are refused wherever the road ends, then the signal picks its budget: IP and
// BRELO by source, APP by one common count, the rest by inport.
SPATHRESULT CIPChannelRule::CheckLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                      const ISPathHeadwater *source) const
{
    if (RefusesSource(output, source))
        return RuleRefuse(kSPathEncoderModel);
    // The budget counts only roads that end at the device.
    if (outport != kNoPort)
        return RulePass();
    const SPATHRESULT full = MakeMasterResult(kChannelBudget);
    if (IsIpOutput(output)) {
        if (!source)
            return RulePass();
        const int from = source->GetInport();
        // Bits 16 to 23 set beside the 0x0F mark, as in 0x0F010201, give a source four times the
        // road budget. A taken-over port such as 0x0F000201 has them clear and gets the plain one.
        const bool special = WideInport(from) && ((static_cast<unsigned>(from) >> 16) & 0xFF) != 0;
        bool refused = false;
        auto it = m_ipUse.find(CIpVideoRule::SourceKey{from, source->GetId() ? *source->GetId() : L""});
        // A known source is measured by its roads, a new one by the number of sources. With
        // m_ipRoads at 2 a normal source is refused at 2 roads and a special one at 8.
        if (it != m_ipUse.end())
            refused = m_ipRoads > 0 && it->second >= m_ipRoads && (!special || it->second >= 4 * m_ipRoads);
        else
            refused = m_ipSources > 0 && static_cast<int>(m_ipUse.size()) >= m_ipSources;
        if (!refused)
            return RulePass();
        return WideInport(from) ? RuleRefuse(kSPathLinkBudget) : full;
    }
    if (output == SO_BRELO) {
        const std::wstring id = source && source->GetId() ? *source->GetId() : L"";
        auto it = m_breloUse.find(id);
        // The same split as for IP video: a known id is held to the road limit, a new one to the
        // source limit.
        if (it != m_breloUse.end())
            return m_breloRoads > 0 && it->second >= m_breloRoads ? full : RulePass();
        return m_breloSources > 0 && static_cast<int>(m_breloUse.size()) >= m_breloSources ? full : RulePass();
    }
    if (output == SO_APP)
        return m_appUse < m_appWindows ? RulePass() : full;
    // An inport not yet in use passes, even when the total is small; the limit applies from its
    // first counted road on.
    auto it = m_inportUse.find(inport);
    return it != m_inportUse.end() && m_total > 0 && it->second >= m_total ? full : RulePass();
}

// Does the booking for both CaptureLink and ReleaseLink, so the two cannot disagree on the key. It
// must choose the same table by signal as CheckLink does.
int CIPChannelRule::Count(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, const ISPathHeadwater *source,
                          int delta)
{
    if (outport != kNoPort)
        return -1;
    const std::wstring id = source && source->GetId() ? *source->GetId() : L"";
    if (IsIpOutput(output)) {
        if (source)
            Bump(m_ipUse, CIpVideoRule::SourceKey{source->GetInport(), id}, delta);
    } else if (output == SO_BRELO) {
        Bump(m_breloUse, id, delta);
    } else if (output == SO_APP) {
        // Held at zero or above, so a stray release does not make room for more windows than
        // m_appWindows.
        m_appUse = std::max(0, m_appUse + delta);
    } else {
        Bump(m_inportUse, inport, delta);
    }
    // Returns -1 whether or not something was counted, so callers learn no road count from this
    // rule.
    return -1;
}

int CIPChannelRule::CaptureLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                const ISPathHeadwater *source)
{
    return Count(inport, output, outport, source, 1);
}

int CIPChannelRule::ReleaseLink(unsigned inport, SIGNAL_OUTPUT output, unsigned outport, SIGNAL_OUTPUT,
                                const ISPathHeadwater *source)
{
    return Count(inport, output, outport, source, -1);
}

int CIPChannelRule::GetDeviceRefCount(const std::wstring &) const
{
    // A table with entries means the device is in use, so an entry must leave its table once its
    // count is back at zero.
    return !m_ipUse.empty() || !m_breloUse.empty() || !m_inportUse.empty() || m_appUse > 0 ? 1 : -1;
}

} // namespace qsv
