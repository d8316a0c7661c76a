// Hand-made graphs for the finder's tests: device records written for the
// test, a recorder of the callbacks, the host's signal records the test
// program answers through its own GetTVKResouceEx, and roads by hand.
#pragma once

#include "finder_p.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace seektest {

// One callback as the finder made it.
struct Event {
    std::string kind; // "switch", "unswitch", "bind", "unbind", "mswitch", "munswitch"
    std::wstring id;
    int a = 0;
    int b = 0;
    int count = 0;
    std::wstring owner;
    bool operator==(const Event &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Event &e);

std::vector<Event> &Events();
void OnSwitch(const std::wstring &id, unsigned in, unsigned out, int n, const SPathOwner &o);
void OnUnswitch(const std::wstring &id, unsigned in, unsigned out, int n, const SPathOwner &o);
void OnBind(const std::wstring &id, unsigned in, int decoder, const SPathOwner &o);
void OnUnbind(const std::wstring &id, unsigned in, int decoder, const SPathOwner &o, const std::wstring &extra);
void OnMatrixSwitch(const std::wstring &id, unsigned in, int param, int n, const SPathOwner &o);
void OnMatrixUnswitch(const std::wstring &id, unsigned in, int param, int n, const SPathOwner &o);

// The host's signal records (GetTVKResouceEx of the test program) and the
// processors it knows.
std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> &HostRecords();
std::shared_ptr<SIGNAL_RESOURCE> HostSignal(const std::wstring &id, int output, const std::wstring &model = L"");
int &HostLookups();

// An input port: number, outputs, joins (id, type, port).
struct In {
    In(unsigned p, std::set<int> o, std::vector<SPATH_HEADWATER> j = {}, std::wstring d = {})
        : port(p), outputs(std::move(o)), joins(std::move(j)), desc(std::move(d))
    {}
    unsigned port;
    std::set<int> outputs;
    std::vector<SPATH_HEADWATER> joins;
    std::wstring desc;
};
// An output port: number, outputs, available inputs.
struct Out {
    Out(unsigned p, std::set<int> o, std::set<uint32_t> a = {}, std::wstring d = {})
        : port(p), outputs(std::move(o)), available(std::move(a)), desc(std::move(d))
    {}
    unsigned port;
    std::set<int> outputs;
    std::set<uint32_t> available;
    std::wstring desc;
};

SPATH_HEADWATER Join(const std::wstring &id, int type, int port);

// Owns the records until the test hands them over.
class Graph {
public:
    SPathSignal &Signal(const std::wstring &id, int output);
    // A switching device of the given record kind.
    template <class Kind = SPathSwitchDevice>
    Kind &Device(const std::wstring &id, int type, const std::wstring &model, std::vector<In> ins,
                 std::vector<Out> outs, bool recorded = true)
    {
        auto record = std::make_unique<Kind>(id, type, model);
        Fill(*record, std::move(ins), std::move(outs), recorded);
        Kind &ref = *record;
        records_.push_back(std::move(record));
        return ref;
    }
    std::list<SPathDevice *> List() const;
    void Add() const;
    void Modify() const;
    void Clear() { records_.clear(); }

private:
    void Fill(SPathSwitchDevice &record, std::vector<In> ins, std::vector<Out> outs, bool recorded);
    std::vector<std::unique_ptr<SPathDevice>> records_;
    std::vector<std::unique_ptr<std::vector<SPATH_INPUT_DYNAMIC>>> ins_;
    std::vector<std::unique_ptr<std::vector<SPATH_OUTPUT_STATIC>>> outs_;
};

// A hop and a road by hand.
SPATH_ROUTING Hop(const std::wstring &id, int type, int in, int out, int inOutput = 0, int outOutput = 0);
WND_SPATH_NODE Road(const std::wstring &src, int srcOutput, std::vector<SPATH_ROUTING> hops, const std::wstring &dest,
                    int destType, int destPort, int destOutput = 0);

// A road as text: source>hop(in,out)>...>target(port).
std::wstring Describe(const WND_SPATH_NODE &road);
// Each road as text, in order.
std::vector<std::wstring> DescribeAll(const std::list<WND_SPATH_NODE> &roads);

// Two road owners the tests capture for.
inline const std::wstring A = L"A", B = L"B";
inline const SPathOwner OwnerA{&A, nullptr}, OwnerB{&B, nullptr};

// Two signals into matrix M inputs 1 and 2; M outputs 1 and 2 into processor
// P inputs 1 and 2. out1Inputs: the inputs M's output 1 may take (all when
// empty); the rules go to M and P.
void TwoSignals(Graph &g, std::set<uint32_t> out1Inputs = {}, std::shared_ptr<CInportRule> mRule = nullptr,
                std::shared_ptr<CInportRule> pRule = nullptr);
// A port-count callback: every device input feeds two outputs.
inline int TwoOutputs(const std::wstring &, unsigned) { return 2; }

// The finder's results the tests expect: success and "no road found" (the
// finder's own names, so that files that use both namespaces share a batch).
using seekpath::kNoRoad;
using seekpath::kOk;
static_assert(kOk == MakeSPathResult(0) && kNoRoad == 0x0008000100001003ull);

std::shared_ptr<CSPathDevice> Node(const std::wstring &id);
int UseCount(const std::wstring &id, int outport);
// Every output of every node of the graph in use by no road.
bool AllFree();

// Starts every test on a fresh, initialised finder.
class FinderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A rule that counts what the node asks of it.
class CountingRule : public CInportRule {
public:
    int captures = 0;
    int releases = 0;
    std::vector<std::wstring> upstreamIds;
    bool ipvideo = true;
    int refCount = -1;
    int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *h) override
    {
        ++captures;
        upstreamIds.push_back(h && h->GetId() ? *h->GetId() : L"");
        return -1;
    }
    int ReleaseLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override
    {
        ++releases;
        return -1;
    }
    bool EnableIpVideoMatrix() const override { return ipvideo; }
    int GetDeviceRefCount(const std::wstring &) const override { return refCount; }
};

} // namespace seektest
