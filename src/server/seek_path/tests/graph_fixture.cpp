// Hand-made graphs, the callback recorder and the host the tests stand in for.
#include "graph_fixture.h"

namespace seektest {

// Builds small device graphs by hand, hands them to the finder through its DllSPath calls and
// gives tests ways to read the outcome as text, events or use counts. The finder calls back into
// the recorders here, which append to one program-wide event list, and asks for signals through
// the exported lookup at the end, which reads one program-wide record map. Because these are
// shared by the whole program, the fixture empties them before a test builds its graph. A Graph
// owns its records and their port lists, while the records and the finder's input list carry only
// raw pointers.
std::ostream &operator<<(std::ostream &os, const Event &e)
{
    std::string id(e.id.begin(), e.id.end()), owner(e.owner.begin(), e.owner.end());
    return os << e.kind << "(" << id << "," << e.a << "," << e.b << "," << e.count << "," << owner << ")";
}

std::vector<Event> &Events()
{
    static std::vector<Event> events;
    return events;
}

namespace {
// An owner without an id is recorded as empty text, so the pointer is tested before it is read.
std::wstring OwnerText(const SPathOwner &o) { return o.id ? *o.id : L""; }
} // namespace

void OnSwitch(const std::wstring &id, unsigned in, unsigned out, int n, const SPathOwner &o)
{
    // Ports arrive unsigned but are stored as int, so a port of 0xFFFFFFFF is recorded as -1.
    Events().push_back({"switch", id, static_cast<int>(in), static_cast<int>(out), n, OwnerText(o)});
}
void OnUnswitch(const std::wstring &id, unsigned in, unsigned out, int n, const SPathOwner &o)
{
    Events().push_back({"unswitch", id, static_cast<int>(in), static_cast<int>(out), n, OwnerText(o)});
}
void OnBind(const std::wstring &id, unsigned in, int decoder, const SPathOwner &o)
{
    // Binds carry no count: b holds the decoder and count stays 0, which an expected Event must
    // match.
    Events().push_back({"bind", id, static_cast<int>(in), decoder, 0, OwnerText(o)});
}
// The last string is left out of the event, so a test cannot compare it.
void OnUnbind(const std::wstring &id, unsigned in, int decoder, const SPathOwner &o, const std::wstring &)
{
    Events().push_back({"unbind", id, static_cast<int>(in), decoder, 0, OwnerText(o)});
}
// Fill does not install the two matrix recorders; a test that wants them has to set them itself.
void OnMatrixSwitch(const std::wstring &id, unsigned in, int param, int n, const SPathOwner &o)
{
    Events().push_back({"mswitch", id, static_cast<int>(in), param, n, OwnerText(o)});
}
void OnMatrixUnswitch(const std::wstring &id, unsigned in, int param, int n, const SPathOwner &o)
{
    Events().push_back({"munswitch", id, static_cast<int>(in), param, n, OwnerText(o)});
}

std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &HostRecords()
{
    static std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> records;
    return records;
}

// Returned by reference so that SetUp can zero it; lookups that find nothing count too.
int &HostLookups()
{
    static int n = 0;
    return n;
}

std::shared_ptr<SIGNAL_RESOURCE> HostSignal(const std::wstring &id, int output, const std::wstring &model)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->output = output;
    s->model = model;
    // A second signal with the same id replaces the first. The map and the caller share the
    // record, so later changes by the test show up in lookups.
    HostRecords()[id] = s;
    return s;
}

SPATH_HEADWATER Join(const std::wstring &id, int type, int port)
{
    SPATH_HEADWATER h;
    h.oid = id;
    h.type = type;
    h.channel = port;
    return h;
}

SPathSignal &Graph::Signal(const std::wstring &id, int output)
{
    auto record = std::make_unique<SPathSignal>(id, RT_SIGNAL, L"");
    record->signal_output = output;
    // The record lives on the heap, so this reference outlasts the move and any growth of
    // records_, until Clear or the end of the graph.
    SPathSignal &ref = *record;
    records_.push_back(std::move(record));
    return ref;
}

void Graph::Fill(SPathSwitchDevice &record, std::vector<In> ins, std::vector<Out> outs, bool recorded)
{
    auto in = std::make_unique<std::vector<SPATH_INPUT_DYNAMIC>>();
    for (const In &i : ins) {
        SPATH_INPUT_DYNAMIC p;
        p.logicno = i.port;
        p.support.insert(i.outputs.begin(), i.outputs.end());
        p.headwater.assign(i.joins.begin(), i.joins.end());
        p.desc = i.desc;
        in->push_back(std::move(p));
    }
    auto out = std::make_unique<std::vector<SPATH_OUTPUT_STATIC>>();
    for (const Out &o : outs) {
        SPATH_OUTPUT_STATIC p;
        p.logicno = o.port;
        p.support.insert(o.outputs.begin(), o.outputs.end());
        p.availableinput = o.available;
        p.desc = o.desc;
        out->push_back(std::move(p));
    }
    // The record gets plain pointers, taken before the moves below empty in and out. The vectors
    // stay at the same address inside ins_ and outs_, which Clear leaves alone.
    record.inputs = in.get();
    record.outputs = out.get();
    ins_.push_back(std::move(in));
    outs_.push_back(std::move(out));
    if (recorded) {
        record.on_switch = OnSwitch;
        record.on_unswitch = OnUnswitch;
        record.on_decoder_bind = OnBind;
        record.on_decoder_unbind = OnUnbind;
    }
}

std::list<SPathDevice *> Graph::List() const
{
    std::list<SPathDevice *> list;
    for (const auto &r : records_)
        list.push_back(r.get());
    return list;
}

// A failed ASSERT only leaves this function: the test is marked failed but its body runs on.
void Graph::Add() const { ASSERT_EQ(DllSPathAddDevice(List()), MakeSPathResult(0)); }
// Passes every record the graph holds, not just the changed ones.
void Graph::Modify() const { ASSERT_EQ(DllSPathModifyDevice(List()), MakeSPathResult(0)); }

SPATH_ROUTING Hop(const std::wstring &id, int type, int in, int out, int inOutput, int outOutput)
{
    SPATH_ROUTING h;
    h.oid = id;
    h.type = type;
    h.inport = static_cast<uint32_t>(in);
    h.outport = static_cast<uint32_t>(out);
    h.inportoutput = inOutput;
    h.outportoutput = outOutput;
    return h;
}

WND_SPATH_NODE Road(const std::wstring &src, int srcOutput, std::vector<SPATH_ROUTING> hops, const std::wstring &dest,
                    int destType, int destPort, int destOutput)
{
    WND_SPATH_NODE road;
    road.src.oid = src;
    road.src.type = RT_SIGNAL;
    road.src.channeloutput = srcOutput;
    road.routing.assign(hops.begin(), hops.end());
    road.dest.oid = dest;
    road.dest.type = destType;
    road.dest.channel = static_cast<uint32_t>(destPort);
    road.dest.channeloutput = destOutput;
    return road;
}

// A hop through M from 1 to 3 gives "S>M(1,3)>P(1)". Types and outputs are left out, so roads
// differing only in those read the same.
std::wstring Describe(const WND_SPATH_NODE &r)
{
    std::wstring s = r.src.oid;
    for (const auto &h : r.routing)
        s += L">" + h.oid + L"(" + std::to_wstring(h.inport) + L"," + std::to_wstring(h.outport) + L")";
    return s + L">" + r.dest.oid + L"(" + std::to_wstring(r.dest.channel) + L")";
}

std::vector<std::wstring> DescribeAll(const std::list<WND_SPATH_NODE> &roads)
{
    std::vector<std::wstring> out;
    for (const auto &r : roads)
        out.push_back(Describe(r));
    return out;
}

void TwoSignals(Graph &g, std::set<uint32_t> out1Inputs, std::shared_ptr<CInportRule> mRule,
                std::shared_ptr<CInportRule> pRule)
{
    g.Signal(L"S1", 1);
    g.Signal(L"S2", 1);
    auto &m = g.Device(L"M", RT_MATRIX, L"mx",
                       {{1, {1}, {Join(L"S1", RT_SIGNAL, -1)}}, {2, {1}, {Join(L"S2", RT_SIGNAL, -1)}}},
                       {{1, {1}, out1Inputs}, {2, {1}, {}}});
    // Rules are set before Add, which is where the finder receives the records.
    m.rule = std::move(mRule);
    auto &p = g.Device(L"P", RT_PROCESSOR, L"proc",
                       {{1, {1}, {Join(L"M", RT_MATRIX, 1)}}, {2, {1}, {Join(L"M", RT_MATRIX, 2)}}}, {});
    p.rule = std::move(pRule);
    g.Add();
}

std::shared_ptr<CSPathDevice> Node(const std::wstring &id) { return CSPathVistor::Instance().Find(id); }

// Two distinct negative results tell a missing node (-100) from a missing port (-200) when a
// comparison fails.
int UseCount(const std::wstring &id, int outport)
{
    auto node = Node(id);
    if (!node)
        return -100;
    auto link = node->FindOutport(outport);
    return link ? link->use_count : -200;
}

bool AllFree() { return CSPathVistor::Instance().AllOutputsFree(); }

void FinderTest::SetUp()
{
    // Uninitialising comes first because some tests call SetUp again inside a loop, with the
    // finder still running. Events are cleared after it, so nothing recorded up to then reaches
    // the new round.
    DllSPathUnInit();
    DllSPathRemoveDeviceRule({});
    EnableOddEven(false);
    SetNoxaSPAsBilx(false);
    Events().clear();
    HostRecords().clear();
    HostLookups() = 0;
    ASSERT_EQ(DllSPathInit(), MakeSPathResult(0));
}

void FinderTest::TearDown()
{
    DllSPathUnInit();
    HostRecords().clear();
}

} // namespace seektest

// ---- the host's exports, found by name on this program ---------------------------------------

namespace {

class TestLog : public qsv::CDebugLog {
public:
    bool IsEnable() override { return true; }
};

} // namespace

PLEXA_EXTERN_C qsv::CDebugLog *CreateDebugLog() { return new TestLog(); }

PLEXA_EXTERN_C uint64_t GetTVKResouceEx(int type, const std::wstring &id, int detail,
                                        std::shared_ptr<TVK_RESOURCE> &out)
{
    (void)detail;
    ++seektest::HostLookups();
    auto &records = seektest::HostRecords();
    auto it = records.find(id);
    // The end check must come first, since it->second may not be read there. An id stored under
    // another type counts as not found.
    if (it == records.end() || it->second->type != type) {
        // Drops whatever the caller passed in, so a miss never leaves an earlier record behind.
        out.reset();
        return 0x0001000100001001ull;
    }
    out = it->second;
    return 0x0001000100000000ull;
}
