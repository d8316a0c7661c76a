// The road queries behind the query exports: one source, the audio road of
// one source, one source repeated with replacement, and several sources.
// Each prepares the search state, runs the group layer (groups.cpp) and
// decides what a failure means. Roads are appended to `result` only on
// success; every provisional capture is given back before a query returns.
#include "groups_p.h"

namespace seekpath {

namespace {

bool Ok(SPATHRESULT r) { return SPathStatus(r) == kSPathOk; }

// The repeated searches stop after this many passes even when each pass
// still finds a new pair to avoid.
constexpr int kMaxPasses = 16;

// Fills the search sets from the decoders' fit for the wanted windows.
void Classify(SearchContext &ctx, unsigned windows)
{
    SPathWindowFit fit;
    ClassifyDecoders(windows, fit);
    ctx.dead.insert(fit.misfit_nodes.begin(), fit.misfit_nodes.end());
    for (const auto &[node, port] : fit.misfit_ports)
        ctx.used.insert({node, static_cast<int>(port)});
    for (const auto &[node, port] : fit.single_screen)
        ctx.tried.insert({node, static_cast<int>(port)});
}

// The state of one query: its search sets and the held hops, dropped (and
// so released) when the query ends.
struct QueryState {
    SearchContext ctx;
    HeldHops held;
};

// A search from one source to device or input-port targets.
// clearInput: roads from an input-port source get an empty source end (id,
// type, port and signal output cleared, the name kept) instead of the input.
template <class Search>
SPATHRESULT FromSource(SearchContext &ctx, const SPathSource &source, std::list<WND_SPATH_NODE> &result,
                       Search &&search, bool clearInput = false)
{
    if (!source.id)
        return MakeSPathResult(kSPathBadSource);
    std::shared_ptr<CSPathDevice> node = CSPathVistor::Instance().Find(*source.id);
    std::list<WND_SPATH_NODE> found;
    SPATHRESULT r;
    if (source.direction == SPathSource::CT_INPORT) {
        if (!node)
            return MakeSPathResult(kSPathBadSource);
        ctx.tried.erase({node.get(), source.port});
        SPATH_INPORT_SOURCE start(node, source.port);
        ctx.source = nullptr;
        ctx.source_node.reset();
        ctx.end_node = start.virtual_node.get();
        ctx.end_port = -1;
        r = search(found);
        ctx.end_node = nullptr;
        if (Ok(r)) {
            // The road starts at the real input.
            for (WND_SPATH_NODE &road : found) {
                if (clearInput) {
                    road.src.oid.clear();
                    road.src.type = 0;
                    road.src.channel = static_cast<uint32_t>(-1);
                    road.src.channeloutput = 0;
                    continue;
                }
                road.src = WND_SPATH_PORT{};
                road.src.oid = node->id;
                road.src.type = node->type;
                road.src.channel = static_cast<uint32_t>(source.port);
                road.src.channeloutput = start.first_output;
                road.src.model = node->model;
            }
        }
    } else {
        if (node)
            ctx.used.erase({node.get(), source.port});
        ctx.source = &source;
        ctx.source_node = node;
        r = search(found);
    }
    if (ctx.exhausted && !Ok(r))
        r = kNoRoad;
    if (Ok(r))
        result.splice(result.end(), found);
    return r;
}

} // namespace

// ---- support -----------------------------------------------------------------------------------

void ClassifyDecoders(unsigned windows, SPathWindowFit &fit)
{
    for (const auto &[id, node] : CSPathVistor::Instance().decoders) {
        if (!node || node->deleted) {
            fit.misfit_nodes.insert(node.get());
            continue;
        }
        node->ClassifyWindowFit(windows, fit);
    }
    fit.misfit_nodes.erase(nullptr);
}

bool CollectRoadStarts(std::list<WND_SPATH_NODE> &roads, std::set<SPATH_PORT_KEY> &sourceKeys,
                       std::set<SPATH_PORT_KEY> &hopKeys, RoadIndex &index)
{
    sourceKeys.clear();
    hopKeys.clear();
    index.clear();
    for (WND_SPATH_NODE &road : roads) {
        SPATH_PORT_KEY key;
        if (road.src.type != 0) {
            key.id = &road.src.oid;
            key.port = static_cast<int>(road.src.channel);
            sourceKeys.insert(key);
        } else if (!road.routing.empty()) {
            key.id = &road.routing.front().oid;
            key.port = static_cast<int>(road.routing.front().inport);
            hopKeys.insert(key);
        } else {
            continue;
        }
        index.emplace(key, &road);
    }
    return !sourceKeys.empty() || !hopKeys.empty();
}

void JoinReplacedRoads(const std::list<std::list<WND_SPATH_NODE>> &found, const RoadIndex &index,
                       std::list<WND_SPATH_NODE> &result, int mark)
{
    std::wstring lastId;
    int lastPort = 0;
    for (const auto &list : found) {
        for (const WND_SPATH_NODE &f : list) {
            if (!f.dest.oid.empty() && f.dest.type != 0) {
                lastId = f.dest.oid;
                lastPort = static_cast<int>(f.dest.channel);
            } else if (!f.routing.empty()) {
                lastId = f.routing.back().oid;
                lastPort = static_cast<int>(f.routing.back().outport);
            }
            SPATH_PORT_KEY key;
            key.id = &lastId;
            key.port = lastPort;
            auto [from, to] = index.equal_range(key);
            for (auto it = from; it != to; ++it) {
                const WND_SPATH_NODE &o = *it->second;
                WND_SPATH_NODE j = f;
                if (!j.routing.empty())
                    j.routing.back().last = (j.routing.back().last & ~0xFF) | (mark & 0xFF);
                const int x = j.routing.empty() ? j.src.channeloutput : j.routing.back().outportoutput;
                j.dest = o.dest;
                auto first = j.routing.insert(j.routing.end(), o.routing.begin(), o.routing.end());
                if (first != j.routing.end())
                    first->inportoutput = x;
                else
                    j.dest.channeloutput = x;
                result.push_back(std::move(j));
            }
        }
    }
}

SPATHRESULT FindNoxaAudioEntries(const std::wstring &signalId, int signalOutput,
                                 std::map<std::wstring, std::map<int, std::set<int>>> &cards, std::wstring &distributor)
{
    cards.clear();
    for (const auto &[id, node] : CSPathVistor::Instance().devices) {
        if (!node || node->type == RT_PROCDISPLAY)
            continue;
        if (!EqualNoCase(node->model, L"Moravik Noxa3400") && !EqualNoCase(node->model, L"Moravik Noxa3000"))
            continue;
        std::map<int, std::set<int>> entries;
        node->FindSignalEntries(signalId, signalOutput, entries);
        if (entries.empty())
            continue;
        if (node->type == RT_PROCDISTRIBUTOR)
            distributor = node->id;
        const size_t bar = id.rfind(L'|');
        const std::wstring key = bar == std::wstring::npos || bar + 1 == id.size() ? id : id.substr(bar + 1);
        auto &card = cards[key];
        for (auto &[output, ports] : entries)
            card.emplace(output, std::move(ports));
    }
    return kOk;
}

long PictureCount(const std::wstring &note)
{
    long n = 0;
    try {
        n = note.empty() ? 0 : std::stol(note);
    } catch (...) {
        n = 0;
    }
    return n == 1 ? 1 : (n / 16) * (n % 16);
}

bool FetchSignalResource(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    out = CSPathVistor::Instance().LookupSignal(id, 1);
    return out != nullptr;
}

// ---- one source ----------------------------------------------------------------------------------

SPATHRESULT SeekDevices(const SPathSource &source, const std::set<SPATH_DEVICE_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result, bool previewSecond, int noFurther, int)
{
    QueryState q;
    Classify(q.ctx, 1);
    // The second preview: preview nodes collect in their second mode, and
    // the source's road may pass a mark box.
    q.ctx.preview_second = previewSecond;
    q.ctx.source_flag = previewSecond;
    q.ctx.no_further = noFurther != 0 && source.direction != SPathSource::CT_INPORT;
    return FromSource(q.ctx, source, result,
                      [&](std::list<WND_SPATH_NODE> &out) { return FindRoadsToDevices(q.ctx, targets, out, q.held); });
}

SPATHRESULT SeekInports(const SPathSource &source, const std::set<SPATH_PORT_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result)
{
    QueryState q;
    Classify(q.ctx, 1);
    return FromSource(q.ctx, source, result,
                      [&](std::list<WND_SPATH_NODE> &out) { return FindRoadsToInports(q.ctx, targets, out, q.held); });
}

// ---- audio road -------------------------------------------------------------------------------------

namespace {

template <class Targets, class Plain>
SPATHRESULT SeekAudio(const SPathSource &source, const Targets &targets, std::list<WND_SPATH_NODE> &result,
                      Plain &&plain)
{
    std::shared_ptr<TVK_RESOURCE> resource;
    if (!source.id || !FetchSignalResource(*source.id, resource))
        return plain(source, targets, result, 1);
    const int output = static_cast<const BASE_SIGNAL_RESOURCE *>(resource.get())->output;
    std::map<std::wstring, std::map<int, std::set<int>>> cards;
    std::wstring distributor;
    FindNoxaAudioEntries(*source.id, output, cards, distributor);
    if (cards.empty())
        return plain(source, targets, result, 1);
    if (cards.size() > 1)
        return kNoRoad;

    const auto &[cardKey, entries] = *cards.begin();
    const bool audio = entries.count(SO_AUDIO) != 0;
    std::list<WND_SPATH_NODE> roads;
    SPATHRESULT r = plain(source, targets, roads, audio ? 1 : 0);
    if (!Ok(r) || !audio || roads.empty()) {
        result.splice(result.end(), roads);
        return r;
    }
    WND_SPATH_NODE &first = roads.front();
    first.src.channeloutput = SO_AUDIO;
    if (!first.routing.empty())
        first.routing.front().inportoutput = SO_AUDIO;
    auto card = std::find_if(first.routing.begin(), first.routing.end(),
                             [](const SPATH_ROUTING &h) { return Contains(h.oid, L"Audio|"); });
    auto video = std::find_if(entries.begin(), entries.end(), [](const auto &e) { return e.first != SO_AUDIO; });
    if (card == first.routing.end() || first.routing.size() == 1 || video == entries.end() || video->second.empty()) {
        result.splice(result.end(), roads);
        return r;
    }

    // The video part of the signal reaches the audio card from the
    // processor's own input.
    SPathSource fromInput(&cardKey, *video->second.begin(), SPathSource::CT_INPORT);
    std::set<SPATH_DEVICE_KEY> cardTarget{SPATH_DEVICE_KEY{&card->oid}};
    std::list<WND_SPATH_NODE> second;
    r = SeekDevices(fromInput, cardTarget, second, false, 0, 0);
    if (!Ok(r))
        return r; // the caller's list gets nothing: result and list agree
    if (!second.empty()) {
        WND_SPATH_NODE &joined = second.front();
        SPATH_ROUTING hop;
        hop.oid = joined.dest.oid;
        hop.type = joined.dest.type;
        hop.inport = joined.dest.channel;
        hop.inportoutput = joined.dest.channeloutput;
        hop.outport = card->outport;
        hop.outportoutput = card->outportoutput;
        joined.routing.push_back(hop);
        joined.routing.insert(joined.routing.end(), std::next(card), first.routing.end());
        joined.dest = first.dest;
        joined.src = first.src;
        joined.src.channeloutput = video->first;
    }
    // The audio road stays; the video road joins it.
    result.splice(result.end(), roads);
    result.splice(result.end(), second);
    return r;
}

} // namespace

SPATHRESULT SeekAudioDevices(const SPathSource &source, const std::set<SPATH_DEVICE_KEY> &targets,
                             std::list<WND_SPATH_NODE> &result)
{
    return SeekAudio(source, targets, result,
                     [](const SPathSource &s, const std::set<SPATH_DEVICE_KEY> &t, std::list<WND_SPATH_NODE> &out,
                        int noFurther) { return SeekDevices(s, t, out, false, noFurther, 0); });
}

SPATHRESULT SeekAudioInports(const SPathSource &source, const std::set<SPATH_PORT_KEY> &targets,
                             std::list<WND_SPATH_NODE> &result)
{
    return SeekAudio(source, targets, result,
                     [](const SPathSource &s, const std::set<SPATH_PORT_KEY> &t, std::list<WND_SPATH_NODE> &out, int) {
                         return SeekInports(s, t, out);
                     });
}

} // namespace seekpath

// ---- repeated searches: replacement and several sources --------------------------------------------

namespace seekpath {

namespace {

enum class Repeat { Replace, Many };

using Pair = std::pair<const CSPathDevice *, int>;

bool IsModelHop(const SPATH_ROUTING &h, const wchar_t *model) { return EqualNoCase(h.model, model); }

// The roads found for the sources so far, held while the later sources are
// searched so that they see them taken; the host is told of no switching,
// and everything is given back when the walk ends (or on an exception).
class ProvisionalHolds {
public:
    ProvisionalHolds() = default;
    ProvisionalHolds(const ProvisionalHolds &) = delete;
    ProvisionalHolds &operator=(const ProvisionalHolds &) = delete;
    ~ProvisionalHolds() { Clear(); }
    void Hold(const std::list<WND_SPATH_NODE> &roads)
    {
        for (const WND_SPATH_NODE &road : roads) {
            held_.push_back({road});
            Walk(true, held_.back());
        }
    }
    void Clear()
    {
        while (!held_.empty()) {
            Walk(false, held_.back());
            held_.pop_back();
        }
    }

private:
    static void Walk(bool capture, std::list<WND_SPATH_NODE> &one)
    {
        CSPathVistor &f = CSPathVistor::Instance();
        const bool before = f.quiet;
        f.quiet = true;
        CGenSPathHeadwater1 gen(&one, nullptr);
        const SPathOwner nobody{};
        if (capture)
            CaptureRoad(RefOf(one.front()), nobody, gen, nullptr);
        else
            ReleaseRoad(RefOf(one.front()), nobody, gen);
        f.quiet = before;
    }
    std::list<std::list<WND_SPATH_NODE>> held_;
};

template <class ToTargets>
SPATHRESULT SeekRepeated(Repeat kind, const std::list<SPathSource> &sources, std::list<WND_SPATH_NODE> &result,
                         ToTargets &&toTargets)
{
    if (sources.empty())
        return MakeSPathResult(kSPathNoSource);
    CSPathVistor &f = CSPathVistor::Instance();
    QueryState q;
    SearchContext &ctx = q.ctx;
    if (kind == Repeat::Many) {
        Classify(ctx, static_cast<unsigned>(sources.size()));
        ctx.windows = static_cast<unsigned>(sources.size());
        for (const SPathSource &s : sources)
            if (s.id)
                ctx.window_texts.insert(*s.id);
    }
    // The scan's dead devices start every source's search; the joint ones
    // (searched back from the targets) grow from pass to pass.
    const std::set<const CSPathDevice *> dead = ctx.dead;
    std::set<const CSPathDevice *> jointDead = dead;
    const SPathSource &first = sources.front();
    if (!first.id)
        return MakeSPathResult(kSPathBadSource);
    // Starts whose search failed in this query (searched from a port, they
    // are not searched again).
    FailedTargets failed;

    // A pass searches the targets back to where the sources must arrive,
    // then each source to those places. A pass that fails leaves the pairs
    // that failed in the search sets; the passes stop when one adds no new
    // pair, or after kMaxPasses.
    for (int pass = 0; pass < kMaxPasses && !ctx.exhausted; ++pass) {
        q.held.clear();
        ctx.dead = jointDead;
        ctx.end_kind = kind == Repeat::Replace ? SearchContext::End::SourceBox : SearchContext::End::DecoderInput;
        ctx.source = &first;
        ctx.source_node = f.Find(*first.id);
        ctx.end_node = nullptr;
        std::list<WND_SPATH_NODE> working;
        SPATHRESULT r = toTargets(ctx, working, q.held);
        jointDead = ctx.dead;
        ctx.end_kind = SearchContext::End::Source;
        if (!Ok(r))
            return ctx.exhausted ? kNoRoad : r;
        std::set<SPATH_PORT_KEY> outStarts, inStarts;
        RoadIndex index;
        if (!CollectRoadStarts(working, outStarts, inStarts, index))
            return kNoRoad;

        const size_t known = ctx.used.size() + ctx.tried.size() + failed.size() + jointDead.size();
        // Several sources walk on a copy of the tried inputs: what one walk
        // learns of a picture layout holds for that walk only. `kept` takes
        // what the next pass must also avoid.
        std::set<Pair> kept = ctx.tried;
        auto keep = [&](const Pair &p) {
            ctx.tried.insert(p);
            kept.insert(p);
        };
        // The search of one source to the starts: into the output starts
        // through their inputs, then to the input starts begun at their ports.
        auto searchSource = [&](const SPathSource &s, std::list<WND_SPATH_NODE> &roads) {
            for (const auto *starts : {&outStarts, &inStarts}) {
                if (starts->empty())
                    continue;
                const bool byPort = starts == &inStarts;
                SPATHRESULT st = FromSource(
                    ctx, s, roads,
                    [&](std::list<WND_SPATH_NODE> &out) {
                        return byPort ? FindRoadsFromPorts(ctx, *starts, out, q.held, failed)
                                      : FindRoadsToInports(ctx, *starts, out, q.held, &failed);
                    },
                    byPort);
                if (!Ok(st)) {
                    // This start cannot serve the source: the next pass
                    // searches the targets around it.
                    const SPATH_PORT_KEY &k = *starts->begin();
                    if (auto node = f.Find(*k.id)) {
                        if (byPort)
                            keep({node.get(), k.port});
                        else
                            ctx.used.insert({node.get(), k.port});
                    }
                    roads.clear();
                    return false;
                }
            }
            return true;
        };

        std::list<std::list<WND_SPATH_NODE>> perSource;
        ProvisionalHolds holds;
        bool holdRoads = false, dropped = false;
        std::shared_ptr<CSPathDevice> decollator;
        int previousEntry = -1;
        bool havePrevious = false;
        int k = 1;
        for (const SPathSource &s : sources) {
            std::list<WND_SPATH_NODE> roads;
            bool ok = false;
            for (int again = 0; again < kMaxPasses; ++again) {
                ctx.dead = dead;
                roads.clear();
                ok = searchSource(s, roads);
                if (!ok || kind != Repeat::Many || roads.empty())
                    break;
                const WND_SPATH_NODE &road = roads.front();
                // A UJ81 input shows a picture layout: with as many sources
                // as pictures its input is taken; a single-signal input that
                // cannot show them ends the walk.
                auto uj = std::find_if(road.routing.begin(), road.routing.end(),
                                       [](const SPATH_ROUTING &h) { return IsModelHop(h, L"UJ81"); });
                if (uj != road.routing.end()) {
                    holdRoads = true;
                    const long pictures = PictureCount(uj->label);
                    if (auto node = f.Find(uj->oid)) {
                        const int inport = static_cast<int>(uj->inport);
                        const int signals = node->rule ? node->rule->GetSignalCount(uj->inport, false) : 1;
                        const int screens = node->GetMaxScreenFor(inport, uj->inportoutput);
                        if (static_cast<long>(sources.size()) == pictures) {
                            ctx.tried.insert({node.get(), inport});
                        } else if (signals == 1) {
                            keep({node.get(), inport});
                            ok = false;
                            break;
                        } else if (screens == k) {
                            ctx.tried.insert({node.get(), inport});
                        }
                    }
                }
                // A BX20 decollator: two sources may not reach it through
                // the same IP-video input, nor through an output that
                // already carries several inputs; such a source is searched
                // again around them.
                auto bx = std::find_if(road.routing.begin(), road.routing.end(),
                                       [](const SPATH_ROUTING &h) { return IsModelHop(h, L"BX20NDecollator"); });
                if (bx == road.routing.end())
                    break;
                if (!decollator) {
                    decollator = f.Find(bx->oid);
                    holdRoads = true;
                }
                if (bx == road.routing.begin() || std::prev(bx)->inportoutput != SO_IPVIDEO)
                    break;
                const SPATH_ROUTING &h = *std::prev(bx);
                const int entry = static_cast<int>(h.inport);
                std::shared_ptr<CSPathDevice> hn = f.Find(h.oid), dn = f.Find(bx->oid);
                bool searchAgain = false, learnt = false;
                if (havePrevious && entry == previousEntry) {
                    if (dn)
                        learnt = ctx.tried.insert({dn.get(), static_cast<int>(bx->inport)}).second || learnt;
                    if (hn)
                        learnt = ctx.tried.insert({hn.get(), entry}).second || learnt;
                    searchAgain = true;
                } else if (hn) {
                    auto link = hn->FindOutport(entry);
                    if (link && link->input_uses.size() > 1) {
                        learnt = ctx.tried.insert({hn.get(), entry}).second;
                        searchAgain = true;
                    }
                }
                if (!searchAgain) {
                    previousEntry = entry;
                    havePrevious = true;
                    break;
                }
                if (!learnt) {
                    // Another search would find the same road.
                    ok = false;
                    break;
                }
                for (int drop = 0; drop < 2 && !q.held.empty(); ++drop)
                    q.held.pop_back();
                ok = false;
            }
            if (!ok) {
                q.held.clear();
                dropped = true;
                break;
            }
            if (holdRoads)
                holds.Hold(roads);
            perSource.push_back(std::move(roads));
            ++k;
        }
        holds.Clear();
        if (kind == Repeat::Many)
            ctx.tried.swap(kept);
        if (dropped)
            perSource.clear();

        if (decollator && perSource.size() == sources.size() && !perSource.front().empty()) {
            // The windows the decollator output would carry must fit it.
            const WND_SPATH_NODE &road = perSource.front().front();
            auto bx = std::find_if(road.routing.begin(), road.routing.end(),
                                   [](const SPATH_ROUTING &h) { return IsModelHop(h, L"BX20NDecollator"); });
            std::shared_ptr<CSPathDevice> dn = bx != road.routing.end() ? f.Find(bx->oid) : nullptr;
            std::shared_ptr<CSPathDevice> target = f.Find(road.dest.oid);
            const Pair previous{target.get(), static_cast<int>(road.dest.channel)};
            std::set<Pair> pairs;
            std::set<const CSPathDevice *> nodes;
            if (dn && dn->bx20_decollator &&
                dn->CheckDecollatorWindows(static_cast<unsigned>(sources.size()), static_cast<int>(bx->outport),
                                           target ? &previous : nullptr, pairs, nodes)) {
                for (const Pair &p : pairs)
                    (p.first == dn.get() ? ctx.used : ctx.tried).insert(p);
                jointDead.insert(nodes.begin(), nodes.end());
                perSource.clear();
                q.held.clear();
            }
        }
        if (perSource.size() == sources.size()) {
            std::list<WND_SPATH_NODE> joined;
            JoinReplacedRoads(perSource, index, joined, kind == Repeat::Replace ? 1 : 0);
            if (joined.empty())
                return kNoRoad;
            result.splice(result.end(), joined);
            return kOk;
        }
        if (ctx.used.size() + ctx.tried.size() + failed.size() + jointDead.size() == known)
            break; // the pass learnt nothing: another would fail the same way
    }
    if (ctx.exhausted)
        ctx.Log(L"path finder: repeated search stopped, its step budget ran out");
    return kNoRoad;
}

} // namespace

SPATHRESULT SeekReplaceDevices(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                               std::list<WND_SPATH_NODE> &result)
{
    return SeekRepeated(Repeat::Replace, sources, result, [&](SearchContext &c, auto &out, HeldHops &held) {
        return FindRoadsToDevices(c, targets, out, held);
    });
}

SPATHRESULT SeekReplaceInports(const std::list<SPathSource> &sources, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &result)
{
    return SeekRepeated(Repeat::Replace, sources, result, [&](SearchContext &c, auto &out, HeldHops &held) {
        return FindRoadsToInports(c, targets, out, held);
    });
}

SPATHRESULT SeekManyDevices(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                            std::list<WND_SPATH_NODE> &result)
{
    return SeekRepeated(Repeat::Many, sources, result, [&](SearchContext &c, auto &out, HeldHops &held) {
        return FindRoadsToDevices(c, targets, out, held);
    });
}

SPATHRESULT SeekManyInports(const std::list<SPathSource> &sources, const std::set<SPATH_PORT_KEY> &targets,
                            std::list<WND_SPATH_NODE> &result)
{
    return SeekRepeated(Repeat::Many, sources, result, [&](SearchContext &c, auto &out, HeldHops &held) {
        return FindRoadsToInports(c, targets, out, held);
    });
}

} // namespace seekpath
