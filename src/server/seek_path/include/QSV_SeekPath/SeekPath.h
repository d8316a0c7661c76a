// The signal-path finder QSV_SeekPath: the contract between the finder and
// the master that links it.
//
// The finder keeps one graph of every device of the site joined port to
// port, captures and releases the roads that windows and previews occupy
// (counting the uses of every output port and telling the master through the
// descriptor callbacks which crosspoint to switch or free), and answers which
// roads lead from a signal, an output or an input to given devices or inputs.
//
// Threads: the finder takes no lock and starts no thread. Every call must be
// serialised by the caller (the master holds its path-finder lock around
// them); callbacks run on the caller's thread inside that lock and must not
// call back into the finder.
//
// Errors: no export throws. Result codes are 64 bits, module 0x80001 in the
// high half and the status in the low half (kSPath... below).
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using SPATHRESULT = uint64_t;

constexpr uint64_t kSPathModule = 0x80001;
constexpr SPATHRESULT MakeSPathResult(uint32_t status) { return (kSPathModule << 32) | status; }
constexpr uint32_t SPathStatus(SPATHRESULT r) { return static_cast<uint32_t>(r & 0xFFFFFFFFu); }

enum : uint32_t {
    kSPathOk = 0,
    kSPathNoTarget = 0x1001,     // empty target set, or a target not in the graph
    kSPathBadSource = 0x1002,    // the source cannot start a search
    kSPathNoRoad = 0x1003,       // no road, no consistent set of roads, or an internal failure
    kSPathNoSource = 0x1004,     // empty source list
    kSPathEncoderModel = 0x1005, // an encoder model the device does not decode
    kSPathInputBusy = 0x1006,    // input channel holds another source
    kSPathLinkBudget = 0x1007,   // link budget of an input device or channel exhausted
    kSPathOutputUsed = 0x1008,   // output already used, or its input budget full
    kSPathNoIpVideo = 0x1009,    // the channel cannot take IP video now
    kSPathNotImplemented = 0xFFFFFFFF,
};

// Signal outputs the finder tests by value (the shared vocabulary's codes).
enum : int {
    SO_UNKNOWN = 0,
    SO_IPVIDEO = 3,
    SO_BRELO = 17,
    SO_APP = 18,
    SO_AUDIO = 19,
    SO_LOOP = 20,
    SO_BILX = 21,
    SO_HDMI_LOOP = 23,
    SO_IPVIDEO_PREVIEW = 25,
    SO_IPVIDEO_ECHO = 32,
    SO_PROCESSOR_NWND = 33,
    SO_PROCESSOR_KVM = 35,
    SO_APPWEB = 36,
    SO_M_AUDIO = 37,
    SO_PROCESSOR_KVM_4K = 38,
    SO_IPVIDEO_4K = 129,
};
using SIGNAL_OUTPUT = int;

// ---------------------------------------------------------------------------
// Road records. The master keeps roads in its window records, so the finder
// uses the records library's types: a road is a WND_SPATH_NODE (source end
// `src`, target end `dest`, hops `routing` from the source side to the
// target side). A port of 0xFFFFFFFF is "no port" (-1).

using SPATH_ROUTING = WND_SPATH_ROUTE;

// A road given by reference: the records belong to the caller. A null source
// stands for an empty source end; a null target skips the target. The hops
// are not const: a release clears the extra-channel count (`last`) of the
// hops it has subtracted, so a second release subtracts nothing.
struct WND_SPATH_NODE_REF {
    const WND_SPATH_PORT *src = nullptr;
    const WND_SPATH_PORT *dest = nullptr;
    std::list<SPATH_ROUTING *> routing;
};

// Target keys: the id strings belong to the caller and must outlive the call.
PLEXA_API bool SPathKeyLess(const std::wstring *a, const std::wstring *b);
PLEXA_API bool SPathKeyEqual(const std::wstring *a, const std::wstring *b);

struct SPATH_DEVICE_KEY {
    const std::wstring *id = nullptr;
    bool (*less)(const std::wstring *, const std::wstring *) = SPathKeyLess;
    bool (*equal)(const std::wstring *, const std::wstring *) = SPathKeyEqual;
    bool operator<(const SPATH_DEVICE_KEY &o) const { return less(id, o.id); }
};

struct SPATH_PORT_KEY {
    const std::wstring *id = nullptr;
    bool (*less)(const std::wstring *, const std::wstring *) = SPathKeyLess;
    bool (*equal)(const std::wstring *, const std::wstring *) = SPathKeyEqual;
    int port = -1;
    bool operator<(const SPATH_PORT_KEY &o) const
    {
        if (less(id, o.id))
            return true;
        if (less(o.id, id))
            return false;
        return port < o.port;
    }
};

// ---------------------------------------------------------------------------
// Route sources.

class PLEXA_API SPathSource {
public:
    static const bool CT_OUTPORT; // false: starts at an output port or a signal
    static const bool CT_INPORT;  // true: starts at an input port of a device

    SPathSource() = default;
    SPathSource(const std::wstring *id, int port, bool direction, int type = 0, const TVK_RESOURCE *resource = nullptr);

    const std::wstring *id = nullptr;
    int port = -1;
    bool direction = false;
    int type = 0;                           // carried, not read
    const TVK_RESOURCE *resource = nullptr; // the signal's record when the caller has it

    // By id (code units, shorter first), then port as unsigned (-1 last),
    // then direction (output first). Type and record take no part.
    bool operator<(const SPathSource &o) const;
    bool operator==(const SPathSource &o) const;
};

// ---------------------------------------------------------------------------
// Headwaters: the upstream end of a join, as a rule sees it. The slot order
// is shared with the master's rules.

class PLEXA_API ISPathHeadwater {
public:
    ISPathHeadwater() = default;
    ISPathHeadwater(const ISPathHeadwater &) {}
    ISPathHeadwater &operator=(const ISPathHeadwater &) { return *this; }
    virtual ~ISPathHeadwater();
    virtual const std::wstring *GetId() const = 0;
    virtual const std::wstring *GetModel() const = 0;        // may be null
    virtual const std::wstring *GetAddressModel() const = 0; // proxy address of a video-platform signal
    virtual int GetType() const = 0;
    virtual int GetOutport() const = 0;
    virtual int GetInport() const = 0; // -1 for a signal
    virtual int GetInputSignalOutput() const = 0;
    virtual int GetOutputSignalOutput() const = 0;
    virtual ISPathHeadwater *GetPrevHeadwater() const = 0; // null for a signal
    virtual bool GetFlag() const = 0;
};

// ---------------------------------------------------------------------------
// Device rules. The master's rules derive from CInportRule; the node asks
// its rule whether an input may take a signal and has it count joins,
// screens and decoders. Slot order is shared with the master.

class PLEXA_API CInportRule {
public:
    CInportRule() = default;
    CInportRule(const CInportRule &) {}
    CInportRule &operator=(const CInportRule &) { return *this; }
    virtual ~CInportRule();

    virtual void Init(const std::wstring &model);
    virtual int GetInportMaxRefCount(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const;
    // Whether the inport may take every listed headwater; base: status 0x1003.
    virtual SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT output,
                                  const std::list<std::unique_ptr<ISPathHeadwater>> &headwaters) const;
    // Whether a road may enter at inport from headwater and leave at outport;
    // base: a plain 0.
    virtual SPATHRESULT CheckLink(unsigned inport, SIGNAL_OUTPUT inOutput, unsigned outport, SIGNAL_OUTPUT outOutput,
                                  const ISPathHeadwater *headwater) const;
    // Count a join taken / dropped; the answer is a decoder number, -1 none.
    virtual int CaptureLink(unsigned inport, SIGNAL_OUTPUT inOutput, unsigned outport, SIGNAL_OUTPUT outOutput,
                            const ISPathHeadwater *headwater);
    virtual int ReleaseLink(unsigned inport, SIGNAL_OUTPUT inOutput, unsigned outport, SIGNAL_OUTPUT outOutput,
                            const ISPathHeadwater *headwater);
    virtual int GetMaxScreen(unsigned inport, const std::set<SIGNAL_OUTPUT> &outputs) const;
    virtual void SetMaxScreen(unsigned inport, const SIGNAL_OUTPUT &output, int screens);
    virtual void ReplaceMaxScreen(unsigned fromInport, unsigned toInport, const SIGNAL_OUTPUT &output);
    virtual void InitGroupDecoder(const std::wstring &group, unsigned groupId, unsigned decoders);
    virtual void CaptureChannelDecoder(unsigned channel, unsigned decoder);
    virtual unsigned GetChannelDecoder(unsigned channel, bool captured) const;
    virtual void ReleaseChannelDecoder(unsigned channel);
    virtual bool CheckNDecollatorDecoder(const std::set<std::wstring> &streamModes, unsigned decoderMask) const;
    virtual int GetSignalCount(unsigned port, bool flag) const;
    virtual bool EnableIpVideoMatrix() const;
    virtual bool IsSupportModel(const std::wstring &model, bool exact) const;
    virtual void GetSupportModel(std::set<std::wstring> &models, std::set<std::wstring> *secondModels, bool flag) const;
    virtual bool IsEnable() const;
    virtual bool IsEnableInport(unsigned inport, SIGNAL_OUTPUT output) const;
    virtual bool IsEnableOutport(unsigned outport, SIGNAL_OUTPUT output) const;
    virtual void SetEnableInport(unsigned inport, SIGNAL_OUTPUT output, bool enable);
    virtual int GetDeviceRefCount(const std::wstring &owner) const;
    virtual void SetSpecialIPChannel(unsigned channel, const std::wstring &model);
    virtual bool IsSupportSpecialIPChannelModel(unsigned channel, const std::wstring &model, bool &special) const;

    // 4 for a mode naming "265" and not "264", else 2.
    unsigned Model2Decoder(const std::wstring &streamMode) const;
    // True for mask 0; else the mode's bit is tested in the mask.
    bool CheckMode(const std::wstring &streamMode, unsigned decoderMask) const;
    // True when the mask's H.265 bit matches the mode exactly (false for mask 0).
    bool CheckModePri(const std::wstring &streamMode, unsigned decoderMask) const;
};

// Input-device rules, registered by model (DllSPathAddDeviceRule). The
// finder asks the rule of the upstream model whether a join may be made.
class PLEXA_API CSPathDeviceRule {
public:
    virtual ~CSPathDeviceRule();
    virtual const std::wstring &model() const = 0;
    virtual SPATHRESULT check(const ISPathHeadwater &upstream, const ISPathHeadwater &downstream) = 0;
    virtual int capture(const ISPathHeadwater &upstream, const ISPathHeadwater &downstream) = 0;
    virtual int release(const ISPathHeadwater &upstream, const ISPathHeadwater &downstream) = 0;
    virtual void SetOption(int value) = 0; // not called by the finder
};

// ---------------------------------------------------------------------------
// Owner of a capture or release. The finder compares and counts by the id;
// the collector is the caller's and is handed to every callback unchanged.

struct SPathRoadCollector;

struct SPathOwner {
    const std::wstring *id = nullptr;
    SPathRoadCollector *collector = nullptr;
};

// Callbacks of the device records; the first argument is the device id.
using SPathSwitchFn = void (*)(const std::wstring &id, unsigned inport, unsigned outport, int useCount,
                               const SPathOwner &owner);
using SPathMatrixSwitchFn = void (*)(const std::wstring &id, unsigned inport, int matrixParam, int useCount,
                                     const SPathOwner &owner);
using SPathDecoderBindFn = void (*)(const std::wstring &id, unsigned inport, int decoder, const SPathOwner &owner);
using SPathDecoderUnbindFn = void (*)(const std::wstring &id, unsigned inport, int decoder, const SPathOwner &owner,
                                      const std::wstring &extra);
using SPathUsableFn = bool (*)(const std::wstring &id, int type);
using SPathPortSignalCountFn = int (*)(const std::wstring &id, unsigned port);
using SPathPortCountFn = int (*)(const std::wstring &id);
using SPathSpecialIpFn = bool (*)(const std::wstring &id, unsigned port, bool inport);

// ---------------------------------------------------------------------------
// Device records. The caller builds them, hands a list to DllSPathAddDevice
// or DllSPathModifyDevice and frees them after the call; the finder copies
// what it keeps. A null callback keeps the node's current one or its
// default. Fields the finder does not read are carried for the master.

class PLEXA_API SPathDevice {
public:
    SPathDevice() = default;
    SPathDevice(std::wstring id, int type, std::wstring model);
    virtual ~SPathDevice();
    std::wstring id;
    int type = 0;
    std::wstring model;
    int reserved = 0;
    std::set<std::wstring> wall_info;
    SPathUsableFn is_device_usable = nullptr;
};

class PLEXA_API SPathSignal : public SPathDevice {
public:
    using SPathDevice::SPathDevice;
    ~SPathSignal() override;
    SIGNAL_OUTPUT signal_output = 0;
};

class PLEXA_API SPathSwitchDevice : public SPathDevice {
public:
    using SPathDevice::SPathDevice;
    ~SPathSwitchDevice() override;
    std::shared_ptr<CInportRule> rule;
    const std::vector<SPATH_INPUT_DYNAMIC> *inputs = nullptr;
    const std::vector<SPATH_OUTPUT_STATIC> *outputs = nullptr;
    SPathSwitchFn on_switch = nullptr;
    SPathSwitchFn on_unswitch = nullptr;
    SPathDecoderBindFn on_decoder_bind = nullptr;
    SPathDecoderUnbindFn on_decoder_unbind = nullptr;
    uint8_t switch_flag = 0;
};

class PLEXA_API SPathProcDisplay : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathProcDisplay() override;
    uint8_t odd_even_display = 0;
};

class PLEXA_API SPathProcessor : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathProcessor() override;
    std::list<unsigned> window_channels;         // the master's
    std::map<unsigned, std::wstring> port_texts; // per output port
};

class PLEXA_API SPathDistributor : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathDistributor() override;
    SPathPortSignalCountFn port_signal_count = nullptr; // outports an inport feeds
    SPathPortCountFn port_count = nullptr;              // stored, never called
};

class PLEXA_API SPathMatrix : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathMatrix() override;
    int matrix_param = 0;                           // the specified audio channel
    SPathMatrixSwitchFn on_matrix_switch = nullptr; // the audio hook
    SPathMatrixSwitchFn on_matrix_unswitch = nullptr;
    int reserved2 = 0;
};

class PLEXA_API SPathCubeLoop : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathCubeLoop() override;
    SPathSpecialIpFn is_special_ip = nullptr;
};

class PLEXA_API SPathCubeInterface : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathCubeInterface() override;
    SPathPortSignalCountFn port_signal_count = nullptr; // signals on a port
    SPathSpecialIpFn is_special_ip = nullptr;
};

class PLEXA_API SPathDVS : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathDVS() override;
    int value0 = 0;
    int value1 = 0;
    void *pointer0 = nullptr;
    void *pointer1 = nullptr;
};

class PLEXA_API SPathNDecollator : public SPathSwitchDevice {
public:
    using SPathSwitchDevice::SPathSwitchDevice;
    ~SPathNDecollator() override;
};

// ---------------------------------------------------------------------------
// Search pieces (defined inside the finder; declared here because they are
// the finder's shared records).

class CSPathDevice;
struct link_device;
struct dynamic_outport_link;

// One held hop of a road being built: while `captured` it holds a
// provisional capture of its join's output, released when it dies.
struct SPATH_ROAD_PIECE {
    explicit SPATH_ROAD_PIECE(const link_device &join);
    SPATH_ROAD_PIECE(const std::shared_ptr<CSPathDevice> &node, int port,
                     const std::shared_ptr<dynamic_outport_link> &outLink);
    ~SPATH_ROAD_PIECE();
    SPATH_ROAD_PIECE(const SPATH_ROAD_PIECE &) = delete;
    SPATH_ROAD_PIECE &operator=(const SPATH_ROAD_PIECE &) = delete;

    std::unique_ptr<link_device> join;
    std::shared_ptr<SPATH_ROUTING> hop;
    bool captured = false;
};

// A road start at an input port of a device: a virtual signal joined to the
// port stands in for the port's upstream joins while it lives.
struct SPATH_INPORT_SOURCE {
    SPATH_INPORT_SOURCE(const std::shared_ptr<CSPathDevice> &real, int port);
    ~SPATH_INPORT_SOURCE();
    SPATH_INPORT_SOURCE(const SPATH_INPORT_SOURCE &) = delete;
    SPATH_INPORT_SOURCE &operator=(const SPATH_INPORT_SOURCE &) = delete;

    std::shared_ptr<CSPathDevice> virtual_node;
    int port = -1;
    int first_output = 0;
    std::unique_ptr<link_device> join;
    std::unique_ptr<std::set<link_device>> joins; // the port's own joins while swapped out
    std::shared_ptr<CSPathDevice> real_node;
    int real_port = -1;
};

// ---------------------------------------------------------------------------
// Exports.

// Set-up: binds the host's CreateDebugLog and GetTVKResouceEx by name on the
// executable; both may be missing.
PLEXA_EXTERN_C SPATHRESULT DllSPathInit();
PLEXA_EXTERN_C SPATHRESULT DllSPathUnInit();

// Graph maintenance.
PLEXA_EXTERN_C SPATHRESULT DllSPathAddDevice(const std::list<SPathDevice *> &devices);
PLEXA_EXTERN_C SPATHRESULT DllSPathModifyDevice(const std::list<SPathDevice *> &devices);
PLEXA_EXTERN_C SPATHRESULT DllSPathDeleteDevice(const std::wstring &id);
PLEXA_EXTERN_C SPATHRESULT DllSPathAddDeviceRule(const std::list<std::shared_ptr<CSPathDeviceRule>> &rules);
PLEXA_EXTERN_C SPATHRESULT DllSPathRemoveDeviceRule(const std::list<std::wstring> &models);
PLEXA_EXTERN_C bool DllSPathWallInfo(const std::wstring &id, std::set<std::wstring> &walls, bool read);
PLEXA_EXTERN_C bool DllSPathAddExtraWndChannelAndCheckInvalid(const std::wstring &id, unsigned count);
PLEXA_EXTERN_C int DllSPathGetDeviceRefCount(const std::wstring &id, const std::wstring &owner);

// Road queries: roads found are appended to result; a failed query leaves
// result as it was.
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSignal2Dev(const std::wstring &id, const std::wstring &target,
                                                 std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSignal2MultiDev(const std::wstring &id, const std::set<SPATH_DEVICE_KEY> &targets,
                                                      std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetOutport2Dev(const std::wstring &id, int port, const std::wstring &target,
                                                  std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetOutport2MultiDev(const std::wstring &id, int port,
                                                       const std::set<SPATH_DEVICE_KEY> &targets,
                                                       std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetInport2Dev(const std::wstring &id, int port, const std::wstring &target,
                                                 std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetInport2MultiDev(const std::wstring &id, int port,
                                                      const std::set<SPATH_DEVICE_KEY> &targets,
                                                      std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSignal2DevInport(const std::wstring &id, const std::wstring &target,
                                                       int targetPort, std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSignal2MultiDevInport(const std::wstring &id,
                                                            const std::set<SPATH_PORT_KEY> &targets,
                                                            std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetOutport2DevInport(const std::wstring &id, int port, const std::wstring &target,
                                                        int targetPort, std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetOutport2MultiDevInport(const std::wstring &id, int port,
                                                             const std::set<SPATH_PORT_KEY> &targets,
                                                             std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetInport2DevInport(const std::wstring &id, int port, const std::wstring &target,
                                                       int targetPort, std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetInport2MultiDevInport(const std::wstring &id, int port,
                                                            const std::set<SPATH_PORT_KEY> &targets,
                                                            std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSource2MultiDev(const std::list<SPathSource> &sources,
                                                      const std::set<SPATH_DEVICE_KEY> &targets,
                                                      std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSource2MultiDevInport(const std::list<SPathSource> &sources,
                                                            const std::set<SPATH_PORT_KEY> &targets,
                                                            std::list<WND_SPATH_NODE> &result);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSource2MultiDev_1(const std::list<SPathSource> &sources,
                                                        const std::set<SPATH_DEVICE_KEY> &targets,
                                                        std::list<WND_SPATH_NODE> &result, bool replace, bool audio,
                                                        bool previewSecond);
PLEXA_EXTERN_C SPATHRESULT DllSPathGetSource2MultiDevInport_1(const std::list<SPathSource> &sources,
                                                              const std::set<SPATH_PORT_KEY> &targets,
                                                              std::list<WND_SPATH_NODE> &result, bool replace,
                                                              bool audio);
// Not implemented: status 0xFFFFFFFF.
PLEXA_EXTERN_C SPATHRESULT DllSPathCheckSPathRoad();
PLEXA_EXTERN_C SPATHRESULT DllSPathCheckSPathRoutingRoad();

// The captured roads reaching input `port` of `id` (the trace only reads),
// then every road of `roads` gets its target end filled in.
PLEXA_EXTERN_C void DllGetSPathRoad(const std::wstring &id, unsigned port, std::list<WND_SPATH_NODE> &roads);

// Capture and release: each road on its own, in list order; always status 0.
// owner may be null; previewFlag may be null, and when it is false the
// capture may set it. A release clears the extra-channel count (`last`) of
// every hop it subtracted it for, so releasing a road twice subtracts once.
PLEXA_EXTERN_C SPATHRESULT DllSPathCaptureRoad(const std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner,
                                               bool *previewFlag);
PLEXA_EXTERN_C SPATHRESULT DllSPathReleaseRoad(std::list<WND_SPATH_NODE> &roads, const SPathOwner *owner);
PLEXA_EXTERN_C SPATHRESULT DllSPathCaptureRoadPtr(const std::list<WND_SPATH_NODE_REF> &roads, const SPathOwner *owner);
PLEXA_EXTERN_C SPATHRESULT DllSPathReleaseRoadPtr(const std::list<WND_SPATH_NODE_REF> &roads, const SPathOwner *owner);
PLEXA_EXTERN_C SPATHRESULT DllSPathCaptureListRoad(const std::list<WND_SPATH_NODE *> &roads, const SPathOwner *owner);
PLEXA_EXTERN_C SPATHRESULT DllSPathReleaseListRoad(const std::list<WND_SPATH_NODE *> &roads, const SPathOwner *owner);

// Small exports.
PLEXA_EXTERN_C const std::wstring *GetSpathPreviewID();
PLEXA_EXTERN_C std::wstring *GetProcAudioCardID(const std::wstring &processorId, std::wstring &out);
PLEXA_EXTERN_C void EnableOddEven(bool on);
PLEXA_EXTERN_C void SetNoxaSPAsBilx(bool on);
