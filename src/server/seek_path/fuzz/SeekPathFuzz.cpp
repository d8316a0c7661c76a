// Fuzz entry of the signal-path finder: the input builds a random graph of
// signals, matrices and processors (cycles and dangling joins included) and
// then drives random searches, captures of found and of made-up roads, and
// releases. Every search must end (the search's budget), nothing may crash,
// and when every captured road has been released again every use count of
// the graph is back to 0.
#include "finder_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The host's lookups: the program answers a few signals itself.
PLEXA_EXTERN_C uint64_t GetTVKResouceEx(int type, const std::wstring &id, int, std::shared_ptr<TVK_RESOURCE> &out)
{
    out.reset();
    if (type != RT_SIGNAL || id.size() < 2 || id[0] != L'S' || (id[1] - L'0') % 2 != 0)
        return 0x0001000100001001ull;
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->output = (id[1] - L'0') % 3 == 0 ? 3 : 1;
    out = s;
    return 0x0001000100000000ull;
}

namespace {

class Bytes {
public:
    Bytes(const uint8_t *d, size_t n) : d_(d), n_(n) {}
    uint8_t Next() { return i_ < n_ ? d_[i_++] : 0; }
    bool Left() const { return i_ < n_; }

private:
    const uint8_t *d_;
    size_t n_;
    size_t i_ = 0;
};

void Check(bool cond, const char *what)
{
    if (!cond) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

const int kOutputs[] = {1, 1, 1, 3, 21, 19};

struct Site {
    std::vector<std::unique_ptr<SPathDevice>> records;
    std::vector<std::unique_ptr<std::vector<SPATH_INPUT_DYNAMIC>>> ins;
    std::vector<std::unique_ptr<std::vector<SPATH_OUTPUT_STATIC>>> outs;
    std::vector<std::wstring> signals, matrices, processors;
};

SPATH_HEADWATER RandomJoin(Bytes &b, const Site &s, int matrixCount)
{
    SPATH_HEADWATER h;
    uint8_t k = b.Next();
    if (k % 7 == 6) { // the distributor, whose input feeds two outputs
        h.oid = L"DI";
        h.type = RT_DISTRIBUTOR;
        h.channel = 1 + b.Next() % 3;
    } else if (k % 11 == 5) { // the mark box (no byte of its own, so older seeds keep their layout)
        h.oid = L"MB";
        h.type = RT_MARK_BOX;
        h.channel = 1 + (k / 11) % 2;
    } else if (k % 3 == 0 || matrixCount == 0) {
        h.oid = L"S" + std::to_wstring(k / 3 % 6);
        h.type = RT_SIGNAL;
        h.channel = -1;
    } else {
        h.oid = L"M" + std::to_wstring(k / 3 % (matrixCount + 1)); // may name a missing matrix
        h.type = RT_MATRIX;
        h.channel = 1 + b.Next() % 4;
    }
    (void)s;
    return h;
}

template <class Kind>
Kind &AddSwitch(Site &s, Bytes &b, const std::wstring &id, int type, int inCount, int outCount, int matrixCount,
                const wchar_t *model = L"mx")
{
    auto record = std::make_unique<Kind>(id, type, model);
    auto in = std::make_unique<std::vector<SPATH_INPUT_DYNAMIC>>();
    for (int i = 1; i <= inCount; ++i) {
        SPATH_INPUT_DYNAMIC p;
        p.logicno = static_cast<uint32_t>(i);
        p.support = {kOutputs[b.Next() % 6]};
        int joins = b.Next() % 3;
        for (int j = 0; j < joins; ++j)
            p.headwater.push_back(RandomJoin(b, s, matrixCount));
        in->push_back(p);
    }
    auto out = std::make_unique<std::vector<SPATH_OUTPUT_STATIC>>();
    for (int o = 1; o <= outCount; ++o) {
        SPATH_OUTPUT_STATIC p;
        p.logicno = static_cast<uint32_t>(o);
        p.support = {kOutputs[b.Next() % 6]};
        if (b.Next() % 4 == 0)
            p.availableinput = {static_cast<uint32_t>(1 + b.Next() % 4)};
        out->push_back(p);
    }
    record->inputs = in.get();
    record->outputs = out.get();
    Kind &ref = *record;
    s.ins.push_back(std::move(in));
    s.outs.push_back(std::move(out));
    s.records.push_back(std::move(record));
    return ref;
}

int TwoOutputs(const std::wstring &, unsigned) { return 2; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes b(data, size);
    DllSPathUnInit();
    DllSPathRemoveDeviceRule({});
    EnableOddEven(b.Next() % 2);
    SetNoxaSPAsBilx(b.Next() % 2);
    DllSPathInit();

    Site s;
    const int matrixCount = 1 + b.Next() % 6;
    for (int i = 0; i < 6; ++i) {
        auto record = std::make_unique<SPathSignal>(L"S" + std::to_wstring(i), RT_SIGNAL, L"");
        record->signal_output = kOutputs[b.Next() % 6];
        s.signals.push_back(record->id);
        s.records.push_back(std::move(record));
    }
    // Matrices of a model with picture layouts and of the BX20 kind take
    // part in the rules of several-source searches; the model follows from
    // the counts, so older seeds keep their layout.
    const wchar_t *models[] = {L"mx", L"mx", L"UJ81", L"BX20Matrix"};
    for (int m = 0; m < matrixCount; ++m) {
        const int inCount = 1 + b.Next() % 4;
        const int outCount = 1 + b.Next() % 4;
        AddSwitch<SPathMatrix>(s, b, L"M" + std::to_wstring(m), RT_MATRIX, inCount, outCount, matrixCount,
                               models[(inCount * 4 + outCount + m) % 4]);
        s.matrices.push_back(L"M" + std::to_wstring(m));
    }
    AddSwitch<SPathDistributor>(s, b, L"DI", RT_DISTRIBUTOR, 1, 1 + b.Next() % 3, matrixCount).port_signal_count =
        TwoOutputs;
    // The mark box: fed by S0 and by M0's output 1, two outputs (no bytes).
    {
        auto record = std::make_unique<SPathSwitchDevice>(L"MB", RT_MARK_BOX, L"mark");
        auto in = std::make_unique<std::vector<SPATH_INPUT_DYNAMIC>>(2);
        (*in)[0].logicno = 1;
        (*in)[0].support = {1};
        (*in)[0].headwater.push_back(SPATH_HEADWATER{L"S0", RT_SIGNAL, -1});
        (*in)[1].logicno = 2;
        (*in)[1].support = {1};
        (*in)[1].headwater.push_back(SPATH_HEADWATER{L"M0", RT_MATRIX, 1});
        auto out = std::make_unique<std::vector<SPATH_OUTPUT_STATIC>>(2);
        (*out)[0].logicno = 1;
        (*out)[0].support = {1};
        (*out)[1].logicno = 2;
        (*out)[1].support = {1};
        record->inputs = in.get();
        record->outputs = out.get();
        s.ins.push_back(std::move(in));
        s.outs.push_back(std::move(out));
        s.records.push_back(std::move(record));
    }
    const int procCount = 1 + b.Next() % 3;
    for (int p = 0; p < procCount; ++p) {
        AddSwitch<SPathProcessor>(s, b, L"P" + std::to_wstring(p), RT_PROCESSOR, 1 + b.Next() % 4, 0, matrixCount);
        s.processors.push_back(L"P" + std::to_wstring(p));
    }
    std::list<SPathDevice *> list;
    for (auto &r : s.records)
        list.push_back(r.get());
    DllSPathAddDevice(list);

    const std::wstring owners[] = {L"w0", L"w1", L"w2"};
    struct Held {
        std::list<WND_SPATH_NODE> roads;
        SPathOwner owner;
    };
    std::vector<Held> held;
    int ops = 0;
    while (b.Left() && ops++ < 64) {
        uint8_t op = b.Next();
        switch (op % 4) {
        case 0: { // search, and capture what was found
            std::list<WND_SPATH_NODE> roads;
            const std::wstring &sig = s.signals[b.Next() % s.signals.size()];
            const std::wstring &proc = s.processors[b.Next() % s.processors.size()];
            // Every query form: one target, an input, every processor,
            // several sources, replacement and the audio road.
            std::set<SPATH_DEVICE_KEY> all;
            for (const std::wstring &p : s.processors)
                all.insert(SPATH_DEVICE_KEY{&p});
            // The source's own record (the preferring passes use it), and
            // the second preview (a mark box may lie upstream).
            const TVK_RESOURCE record(sig, RT_SIGNAL, sig, 0);
            const bool withRecord = op & 0x08;
            const bool previewSecond = op & 0x04;
            std::list<SPathSource> sources{
                SPathSource(&sig, -1, SPathSource::CT_OUTPORT, 0, withRecord ? &record : nullptr)};
            SPATHRESULT r = 0;
            switch ((op >> 4) % 6) {
            case 0: r = DllSPathGetSignal2Dev(sig, proc, roads); break;
            case 1: r = DllSPathGetSignal2DevInport(sig, proc, 1 + b.Next() % 4, roads); break;
            case 2: r = DllSPathGetSignal2MultiDev(sig, all, roads); break;
            case 3:
                for (int more = 1 + b.Next() % 2; more > 0; --more)
                    sources.emplace_back(&s.signals[b.Next() % s.signals.size()], -1, SPathSource::CT_OUTPORT);
                r = DllSPathGetSource2MultiDev(sources, all, roads);
                break;
            default:
                r = DllSPathGetSource2MultiDev_1(sources, all, roads, (op >> 4) % 6 == 4, (op >> 4) % 6 == 5,
                                                 previewSecond);
                break;
            }
            Check((r >> 32) == 0x80001, "a search answers with the finder's module");
            Check(!CSPathVistor::Instance().quiet, "a search tells the host again when it ends");
            if ((r & 0xFFFFFFFF) != 0) {
                Check(roads.empty(), "a failed search leaves the list empty");
                break;
            }
            Held h{roads, {&owners[b.Next() % 3], nullptr}};
            DllSPathCaptureRoad(h.roads, &h.owner, nullptr);
            held.push_back(std::move(h));
            break;
        }
        case 1: { // a made-up road
            WND_SPATH_NODE road;
            road.src.oid = s.signals[b.Next() % s.signals.size()];
            road.src.type = RT_SIGNAL;
            int hops = b.Next() % 4;
            for (int i = 0; i < hops; ++i) {
                WND_SPATH_ROUTE hop;
                hop.oid = s.matrices[b.Next() % s.matrices.size()];
                hop.type = RT_MATRIX;
                hop.inport = 1 + b.Next() % 4;
                hop.outport = 1 + b.Next() % 4;
                hop.outportoutput = kOutputs[b.Next() % 6];
                road.routing.push_back(hop);
            }
            road.dest.oid = s.processors[b.Next() % s.processors.size()];
            road.dest.type = RT_PROCESSOR;
            road.dest.channel = 1 + b.Next() % 4;
            road.dest.channeloutput = kOutputs[b.Next() % 6];
            Held h{{road}, {&owners[b.Next() % 3], nullptr}};
            if (op & 0x10) {
                std::list<WND_SPATH_NODE_REF> refs;
                WND_SPATH_NODE_REF ref;
                ref.src = &h.roads.front().src;
                ref.dest = &h.roads.front().dest;
                for (auto &x : h.roads.front().routing)
                    ref.routing.push_back(&x);
                refs.push_back(ref);
                DllSPathCaptureRoadPtr(refs, &h.owner);
            } else {
                DllSPathCaptureRoad(h.roads, &h.owner, nullptr);
            }
            held.push_back(std::move(h));
            break;
        }
        default: { // release one
            if (held.empty())
                break;
            size_t i = b.Next() % held.size();
            DllSPathReleaseRoad(held[i].roads, &held[i].owner);
            held.erase(held.begin() + static_cast<long>(i));
            break;
        }
        }
    }
    for (Held &h : held)
        DllSPathReleaseRoad(h.roads, &h.owner);

    Check(CSPathVistor::Instance().AllOutputsFree(), "every use count is back to 0");
    // A trace of each processor input now finds no hop: only captured
    // outputs are followed.
    for (const std::wstring &p : s.processors) {
        for (unsigned in = 1; in <= 4; ++in) {
            std::list<WND_SPATH_NODE> roads;
            DllGetSPathRoad(p, in, roads);
            for (const auto &r : roads)
                Check(r.routing.empty(), "a trace over free outputs has no hop");
        }
    }
    DllSPathUnInit();
    return 0;
}
