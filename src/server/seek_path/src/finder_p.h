// Inside the signal-path finder: the engine that owns the graph, the graph
// node with its ports and joins, the join records, the headwaters rules see,
// and the headwater generators over the roads being walked.
//
// Nothing here takes a lock: every entry is serialised by the caller of the
// exports. Nodes are owned by std::shared_ptr (the engine's maps); joins
// refer to their nodes weakly.
#pragma once

#include <QSV_SeekPath/SeekPath.h>
#include <QSV_CommonHelper/DebugLog.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <array>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSPathDevice;
class CSPathVistor;
struct SPathSourceFacts;
class IGenSPathHeadwater;

// ---- text helpers -------------------------------------------------------------

namespace seekpath {
bool EqualNoCase(const std::wstring &a, const std::wstring &b);
bool StartsWithNoCase(const std::wstring &text, const wchar_t *prefix);
bool ContainsNoCase(const std::wstring &text, const wchar_t *part);
bool Contains(const std::wstring &text, const wchar_t *part);
// A stream mode that names H.265 and not H.264.
inline bool Names265Only(const std::wstring &mode) { return Contains(mode, L"265") && !Contains(mode, L"264"); }

// The results the exports and queries answer with.
inline constexpr SPATHRESULT kOk = MakeSPathResult(kSPathOk);
inline constexpr SPATHRESULT kNoRoad = MakeSPathResult(kSPathNoRoad);
// The text after the last '|' (the whole text when it has none).
std::wstring DeviceKeyOf(const std::wstring &id);
bool IsDecoderType(int type);
bool IsDistributorType(int type);
bool HasAny(const std::set<int> &outputs, std::initializer_list<int> wanted);
int FirstOutput(const std::set<int> &outputs);
// A video-platform signal model ("zorq-" / "zorq_", any case).
bool IsVideoPlatformModel(const std::wstring &model);
} // namespace seekpath

// ---- ports and joins ------------------------------------------------------------

struct link_channel {
    virtual ~link_channel() = default;
    std::set<int> outputs;
    int max_ref_count = 0;
    bool special_ip = false;
    std::wstring desc;
};

struct outport_link_channel : link_channel {
    std::set<unsigned> available_inputs;
    std::wstring text;
};

// The switching state of one output port, shared by the node and every step
// that refers to the output.
struct dynamic_outport_link : outport_link_channel {
    int use_count = 0;
    int selected_input = -1;
    std::map<unsigned, int> input_uses;
    bool stale = false;
};

// One end of a join, or a placeholder standing for a signal of a kind.
// Ordered by id, port, kind; the cached fields take no part in the order.
struct link_device {
    enum Kind : int {
        DevicePort = 0,
        AnyBrelo = 1,
        AnyApp = 2,
        AnyIpVideo = 3,
        IpVideoNever = 4,
        FixedOutput = 5,
        MatrixInput = 6,
        AnyAppWeb = 7,
    };

    link_device() = default;
    // A placeholder.
    link_device(int kind, int signalOutput, const std::wstring *matrixId, int wantedInput);
    // A kind-0 join known only by id, with its type.
    link_device(const std::wstring &id, int port, int deviceType);
    // A join of the given kind to a node.
    link_device(int port, int kind, const std::shared_ptr<CSPathDevice> &device);
    // A kind-0 join to a node's output, with that output's state.
    link_device(const std::shared_ptr<CSPathDevice> &device, int port, std::shared_ptr<dynamic_outport_link> outLink);

    int kind = DevicePort;
    mutable int device_type = 0;
    mutable int signal_output = 0;
    mutable std::weak_ptr<CSPathDevice> device;
    mutable std::wstring id;
    std::wstring matrix_id;
    int wanted_input = -1;
    mutable int found_input = -1;
    mutable std::wstring model;
    mutable int port = -1;
    mutable std::shared_ptr<dynamic_outport_link> out_link;
    mutable std::shared_ptr<link_device> sub_link;

    bool operator<(const link_device &o) const;
    bool operator==(const link_device &o) const { return id == o.id && port == o.port && kind == o.kind; }

    std::shared_ptr<CSPathDevice> LockDevice() const;
    CSPathDevice *GetDevice() const;
    bool IsDevice(const CSPathDevice *node) const { return GetDevice() == node; }
    int GetDeviceType() const;
    std::wstring GetId() const;
    std::wstring GetModel() const;
    int GetChannel(bool matched) const;
    int GetSignalOutput(const SPathSource *source) const;
    std::shared_ptr<dynamic_outport_link> &GetOutLink() const;
    bool IsOutputConstrained() const;
    bool IsEncoderVideoOutput(const std::shared_ptr<dynamic_outport_link> &link) const;
    void CaptureOutLink(int input) const;
    void ReleaseOutLink(int input) const;
    bool MatchSource(const SPathSource &source) const;

    // Upstream steps (see walks.cpp).
    void GetUsableInputs(const std::shared_ptr<dynamic_outport_link> &link, std::set<unsigned> &inputs,
                         bool restrict) const;
    bool IsUsableInput(unsigned input) const;
    struct CandidateContext;
    bool HasLoopInput(const CandidateContext &ctx) const;
    struct Candidate;
    // restrict, restrictSet: the search's upstream flag and set (a free
    // output offers only its listed inputs that do not take IP video, and the
    // set's devices are collected first; without the flag none are);
    // collectFlag: the collect option of the candidate collection (set by a
    // search whose further channels are served); preferred: when some
    // candidates come from that device, only those are returned (mode 0).
    void GetUpstreamSteps(const CandidateContext &ctx, std::list<Candidate> &out, bool restrict,
                          const std::set<const CSPathDevice *> *restrictSet, int mode, bool collectFlag,
                          const CSPathDevice *preferred) const;
};

// What a search hands the node's candidate collection (shared with the
// search layers; membership tests only, so pointer keys do not make the
// order depend on addresses).
struct link_device::CandidateContext {
    const SPathSource *source = nullptr;
    bool allow_special_ip = false; // let inports with a special IP channel contribute
    bool collect_option = false;   // the encoder-class test is skipped when set
    bool bilx_option = false;      // inports carrying BILX contribute nothing (unless SP counts as BILX)
    const std::set<const CSPathDevice *> *blocked = nullptr;
    const std::set<const CSPathDevice *> *collected = nullptr;
    const std::set<const CSPathDevice *> *preferred = nullptr;
    const std::set<std::wstring> *supported_models = nullptr;
    const std::set<std::wstring> *second_models = nullptr;
    bool second_pass = false;
};

struct link_device::Candidate {
    int input = -1;
    int flag = 0;
    link_device *step = nullptr;
    std::wstring text;
};

// ---- headwaters -------------------------------------------------------------------

// The upstream end of a join as a rule sees it, filled lazily.
class CInportHeadwater : public ISPathHeadwater {
public:
    CInportHeadwater(const std::wstring *id, int type, int outport, int inport, int outputSignal, int inputSignal,
                     IGenSPathHeadwater *generator);

    const std::wstring *GetId() const override { return id_; }
    const std::wstring *GetModel() const override;
    const std::wstring *GetAddressModel() const override;
    int GetType() const override { return type_; }
    int GetOutport() const override { return outport_; }
    int GetInport() const override { return inport_; }
    int GetInputSignalOutput() const override;
    int GetOutputSignalOutput() const override;
    ISPathHeadwater *GetPrevHeadwater() const override;
    bool GetFlag() const override;

private:
    std::shared_ptr<CSPathDevice> Node() const;
    void LookupSignal() const;

    mutable std::shared_ptr<CSPathDevice> node_;
    mutable bool node_looked_ = false;
    const std::wstring *id_ = nullptr;
    mutable const std::wstring *model_ = nullptr;
    mutable const std::wstring *address_ = nullptr;
    mutable bool model_looked_ = false;
    int type_ = 0;
    int outport_ = -1;
    int inport_ = -1;
    mutable int output_signal_ = 0;
    int input_signal_ = 0;
    mutable std::wstring model_text_;
    mutable std::wstring address_text_;
    IGenSPathHeadwater *generator_ = nullptr;
};

// Presents a signal routed through an IP-video matrix as its real source.
// The effective end is copied: a generator's answer lives only until its
// next answer, and a rule may walk further upstream meanwhile.
class CIpVideoMatrixInportHeadwater : public ISPathHeadwater {
public:
    explicit CIpVideoMatrixInportHeadwater(const ISPathHeadwater *inner);
    const std::wstring *GetId() const override { return effective_.id; }
    const std::wstring *GetModel() const override { return inner_->GetModel(); }
    const std::wstring *GetAddressModel() const override
    {
        return effective_.has_address ? &effective_.address : nullptr;
    }
    int GetType() const override { return inner_->GetType(); }
    int GetOutport() const override { return effective_.outport; }
    int GetInport() const override { return effective_.inport; }
    int GetInputSignalOutput() const override { return effective_.input_output; }
    int GetOutputSignalOutput() const override { return effective_.output_output; }
    ISPathHeadwater *GetPrevHeadwater() const override;
    bool GetFlag() const override { return inner_->GetFlag(); }

private:
    struct End {
        const std::wstring *id = nullptr;
        std::wstring address;
        bool has_address = false;
        int outport = -1;
        int inport = -1;
        int input_output = 0;
        int output_output = 0;
    };
    static End Copy(const ISPathHeadwater &h);

    const ISPathHeadwater *inner_;
    mutable End effective_;
};

// Makes the headwater feeding (id, inport) on the roads it holds. The answer
// is owned by the generator and valid until its next call.
class IGenSPathHeadwater {
public:
    virtual ~IGenSPathHeadwater();
    virtual CInportHeadwater *GetHeadwater(const std::wstring *id, int inport) = 0;
    const SPathSource *source = nullptr;

protected:
    CInportHeadwater *Keep(std::unique_ptr<CInportHeadwater> made);
    static std::unique_ptr<CInportHeadwater> FromHop(const SPATH_ROUTING &hop, IGenSPathHeadwater *gen);
    static std::unique_ptr<CInportHeadwater> FromSource(const WND_SPATH_PORT &src, IGenSPathHeadwater *gen);
    std::unique_ptr<CInportHeadwater> last;
};

class CGenSPathHeadwater1 : public IGenSPathHeadwater {
public:
    CGenSPathHeadwater1(const std::list<WND_SPATH_NODE> *roads, const SPathSource *src);
    CInportHeadwater *GetHeadwater(const std::wstring *id, int inport) override;
    const std::list<WND_SPATH_NODE> *roads;
};

class CGenSPathHeadwater2 : public IGenSPathHeadwater {
public:
    explicit CGenSPathHeadwater2(const std::list<WND_SPATH_NODE_REF> *roads);
    CInportHeadwater *GetHeadwater(const std::wstring *id, int inport) override;
    const std::list<WND_SPATH_NODE_REF> *roads;
};

class CGenSPathHeadwater3 : public IGenSPathHeadwater {
public:
    explicit CGenSPathHeadwater3(const std::list<WND_SPATH_NODE *> *roads);
    CInportHeadwater *GetHeadwater(const std::wstring *id, int inport) override;
    const std::list<WND_SPATH_NODE *> *roads;
};

// ---- the graph node -----------------------------------------------------------------

// The upstream element of a hop as the capture walk hands it to a node.
struct SPathHopInfo {
    const std::wstring *id = nullptr;
    const std::wstring *text = nullptr; // a hop's model, the source end's name
    int type = 0;
    int outport = -1;
    int inport = -1;
    int input_output = 0;
    int output_output = 0;
    IGenSPathHeadwater *generator = nullptr;
};

struct inport_link_channel : link_channel {
    std::set<link_device> headwaters;
};

// Sets a window-count check sorts nodes and ports into.
struct SPathWindowFit {
    std::set<const CSPathDevice *> misfit_nodes;
    std::set<std::pair<const CSPathDevice *, unsigned>> misfit_ports;
    std::set<std::pair<const CSPathDevice *, unsigned>> signal_count_misfits; // GetSignalCount differs
    std::set<std::pair<const CSPathDevice *, unsigned>> bx20_below;           // a BX20 matrix asked for fewer
    std::set<std::pair<const CSPathDevice *, unsigned>> single_screen;
    const std::set<std::wstring> *caller_devices = nullptr;
};

class CSPathDevice : public std::enable_shared_from_this<CSPathDevice> {
public:
    CSPathDevice(std::wstring id, int type, std::wstring model, CSPathVistor *finder, bool hostDevice);
    virtual ~CSPathDevice();

    // Feeds a host record into the node (add and modify).
    void Update(const SPathDevice &record);

    std::shared_ptr<dynamic_outport_link> GetOutport(int port);
    std::shared_ptr<dynamic_outport_link> FindOutport(int port) const;
    void ExchangeHeadwaters(int port, std::set<link_device> &joins, int *firstOutput);
    void AddIpVideoFeed(const link_device &join, const std::set<int> &outputs);
    void RemoveIpVideoFeed(const link_device &join);
    void ForgetDevice(const std::wstring &id);

    // Capture and release of one hop.
    void CaptureThrough(int inport, int outport, const SPathOwner &owner, const SPathHopInfo &prev);
    void ReleaseThrough(int inport, int outport, const SPathOwner &owner, const SPathHopInfo &prev);
    int CaptureRuleLink(int inport, int inOutput, int outport, int outOutput, const SPathHopInfo &prev);
    int ReleaseRuleLink(int inport, int inOutput, int outport, int outOutput, const SPathHopInfo &prev);
    SPATHRESULT CheckLinkAt(int inport, int output, int outport, int output2, const std::wstring &upId, int upType,
                            const SPathHopInfo &prev, std::shared_ptr<CSPathDevice> *blocker);

    int GetPortSignalCount(int port);
    void ListOutportsFor(int inport, std::list<std::pair<int, std::shared_ptr<dynamic_outport_link>>> &out,
                         int exceptPort) const;
    int GetOutportFirstOutput(int port) const;
    int GetMaxScreenFor(int port, int output) const;
    int GetDeviceRefCount(const std::wstring &owner) const;
    // The roads now captured through an output / into an input; reads only.
    void TraceOutport(int port, std::list<WND_SPATH_NODE> &roads) const;
    void TraceInport(int port, std::list<WND_SPATH_NODE> &roads) const;
    void FindSignalEntries(const std::wstring &signalId, int defaultOutput, std::map<int, std::set<int>> &result);
    bool CheckDecollatorWindows(unsigned n, int port, const std::pair<const CSPathDevice *, int> *previous,
                                std::set<std::pair<const CSPathDevice *, int>> &conflictPairs,
                                std::set<const CSPathDevice *> &conflictNodes) const;

    // Model-specific rules (node_rules.cpp).
    using Buckets = std::array<std::array<std::list<link_device::Candidate>, 2>, 11>;
    void CollectInportCandidates(int inport, int mode, const link_device::CandidateContext &ctx, Buckets &buckets);
    void OrderCandidates(Buckets &buckets, std::list<link_device::Candidate> &result, int mode,
                         const CSPathDevice *preferred, int busyPort) const;
    static bool IsOddEvenPartnerBusy(int port, const std::set<unsigned> &busy);
    void CollectBusyOddEvenPorts(int port, std::set<unsigned> &busy) const;
    bool InportLoopCandidates(unsigned port, const link_device::CandidateContext &ctx) const;
    void CollectUpstream(const std::set<std::wstring> &keys, std::set<const CSPathDevice *> &visited,
                         std::set<const CSPathDevice *> &collected) const;
    void ClassifyWindowFit(unsigned wanted, SPathWindowFit &fit) const;
    bool FindMultiScreenInport(unsigned windows, const std::set<std::wstring> &windowTexts,
                               const std::set<std::pair<const CSPathDevice *, unsigned>> &used, unsigned &port,
                               int &output) const;
    bool SharesGroupWith(const std::list<const CSPathDevice *> &nodes) const;

    // ---- state (public: the search layers and the tests read it) ----
    std::shared_ptr<CInportRule> rule;
    bool host_device = false;
    std::wstring id;
    std::wstring key;
    int type = 0;
    std::wstring model;
    bool deleted = false;
    bool has_bilx_inport = false;
    bool has_ipvideo_inport = false;
    bool has_ipvideo_outport = false;
    bool has_preview_outport = false;
    bool multi_screen = false;
    bool dyrk_family = false, dwez310x = false, wirt3000 = false, noxa_audio_processor = false, audio_card = false,
         dova_or_zylo = false, bx20_matrix = false, bx20_decollator = false, vethi_ipvideo_out = false,
         odd_even_display = false, switch_flag = false;
    bool preview_switch = false;
    bool joined_from_bx20 = false;
    int matrix_param = 0;
    CSPathVistor *finder = nullptr;

    SPathSwitchFn on_switch;
    SPathSwitchFn on_unswitch;
    SPathMatrixSwitchFn on_matrix_switch = nullptr;
    SPathMatrixSwitchFn on_matrix_unswitch = nullptr;
    SPathUsableFn is_device_usable;
    SPathDecoderBindFn on_decoder_bind;
    SPathDecoderUnbindFn on_decoder_unbind;
    SPathPortSignalCountFn port_signal_count;
    SPathPortCountFn port_count;
    SPathSpecialIpFn special_ip_test = nullptr;

    std::map<unsigned, int> port_signal_counts;
    std::map<unsigned, inport_link_channel> inports;
    std::map<unsigned, std::shared_ptr<dynamic_outport_link>> outports;
    std::set<std::wstring> wall_info;
    unsigned extra_window_channels = 0;
    std::map<link_device, std::set<std::wstring>> ipvideo_feeds;

private:
    void SetModelFlags(const SPathDevice &record);
    void SetInports(const SPathDevice &record);
    void SetOutports(const SPathSwitchDevice &record);
    void AddHeadwater(unsigned inport, inport_link_channel &channel, const SPATH_HEADWATER &join);
    bool IsSpecialNode() const;
    void TraceOutportImpl(int port, std::list<WND_SPATH_NODE> &roads,
                          std::set<std::pair<const CSPathDevice *, int>> &onPath) const;
    void TraceInportImpl(int port, std::list<WND_SPATH_NODE> &roads,
                         std::set<std::pair<const CSPathDevice *, int>> &onPath) const;
    bool AcceptCandidate(int inport, const inport_link_channel &channel, const link_device &join, int mode,
                         const link_device::CandidateContext &ctx, const SPathSourceFacts &facts,
                         bool &decoderFit) const;
};

// ---- the engine ---------------------------------------------------------------------

using GetTVKResouceExFn = uint64_t (*)(int type, const std::wstring &id, int detail,
                                       std::shared_ptr<TVK_RESOURCE> &out);
using CreateDebugLogFn = qsv::CDebugLog *(*)();

class CSPathVistor {
public:
    static CSPathVistor &Instance();
    virtual ~CSPathVistor();

    const std::wstring ipvideo_id = L"?IpVideo?";
    std::shared_ptr<CSPathDevice> ipvideo_node;
    std::shared_ptr<CSPathDevice> preview_node;
    std::map<std::wstring, std::shared_ptr<CSPathDevice>> devices;
    std::map<std::wstring, std::shared_ptr<CSPathDevice>> decoders;
    std::map<std::wstring, std::shared_ptr<CSPathDeviceRule>> rules;

    GetTVKResouceExFn host_lookup = nullptr;
    std::unique_ptr<qsv::CDebugLog> debug_log;
    bool odd_even_enabled = false;
    bool sp_as_bilx = false;
    // Set while a query holds roads provisionally: the counts change as a
    // capture changes them, but the host is told of no switching.
    bool quiet = false;

    void Initialise();
    void UnInitialise();
    std::shared_ptr<CSPathDevice> Find(const std::wstring &id) const;
    // Nodes are made only here, so each is owned by a shared pointer before
    // anyone takes its self reference.
    std::shared_ptr<CSPathDevice> MakeNode(const std::wstring &id, int type, const std::wstring &model,
                                           bool hostDevice);
    void Register(const std::shared_ptr<CSPathDevice> &node);
    void RegisterDecoder(const std::shared_ptr<CSPathDevice> &node) { decoders[node->id] = node; }
    void ApplyRecords(const std::list<SPathDevice *> &records, bool create);
    void DeleteDevice(const std::wstring &id);
    CSPathDeviceRule *FindRule(const std::wstring *model) const;

    // Signal lookups in the host; false when the host does not answer.
    std::shared_ptr<TVK_RESOURCE> LookupSignal(const std::wstring &id, int detail) const;
    bool SignalOfSource(const SPathSource &source, int &output, std::wstring &model, std::wstring *matrixId,
                        int *matrixInput) const;
    bool SignalOutputAndModel(const std::wstring &id, int &output, std::wstring &model) const;
    bool AddressOf(const std::wstring &id, std::wstring &address) const;
    bool AddressOfSource(const SPathSource &source, std::wstring &address) const;
    // No output of the graph is held by a road (the check of the tests and
    // the fuzz entry that every capture was given back).
    bool AllOutputsFree() const;
    // A Noxa3000/Noxa3400 processor of the host that has a port carrying AUDIO.
    bool IsNoxaAudioProcessor(const std::wstring &id) const;
    // The proxy address of a video-platform signal record; false for a
    // missing or unset ("0.0.0.0") proxy.
    static bool ProxyOf(const SIGNAL_RESOURCE &signal, std::wstring &proxy);

private:
    CSPathVistor() = default;
};

// The capture and release walks over one road (walks.cpp). Every road form
// is walked through its reference view, so the three entry points share one
// walk; gen is the generator of the form the caller gave.
WND_SPATH_NODE_REF RefOf(WND_SPATH_NODE &road);
void CaptureRoad(const WND_SPATH_NODE_REF &road, const SPathOwner &owner, IGenSPathHeadwater &gen, bool *preview);
void ReleaseRoad(const WND_SPATH_NODE_REF &road, const SPathOwner &owner, IGenSPathHeadwater &gen);
