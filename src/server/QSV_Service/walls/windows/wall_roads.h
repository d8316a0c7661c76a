// The wall engine's access to signal roads: search, capture and release
// under the finder's lock. The service goes through the master's finder
// front (CSPathFinder); engine tests install a scripted finder behind the
// same calls, so the engine itself has one road to the finder.
#pragma once

#include "result_codes.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

// The report target of a capture or release (QSV_SeekPath/SeekPath.h).
struct SPathOwner;

namespace qsv {

// One road source of a window request: a signal, or a device's port.
struct WallRoadSource {
    std::wstring id;
    int port = -1;
    bool inport = false;
    int32_t type = 0; // the source's resource type (0: not known)
};

// One processor a window's road enters, and what the window uses of it
// (CWall::ResolveWndRoad).
struct WndProcInput {
    // A device end feeding the processor: id, type, its input and output port.
    struct Source {
        std::wstring id;
        int32_t type = 0;
        uint32_t inport = 0xFFFFFFFFu;
        uint32_t outport = 0xFFFFFFFFu;
        bool operator<(const Source &o) const
        {
            return std::tie(id, type, inport, outport) < std::tie(o.id, o.type, o.inport, o.outport);
        }
    };
    std::wstring processorId;
    std::wstring model;
    int32_t deviceType = 0;
    std::set<uint32_t> inputPorts;   // whole port numbers
    std::set<uint32_t> inputNumbers; // the ports' low 16 bits
    std::set<uint32_t> audioInputs;  // low 16 bits of AUDIO inputs
    // The node's signal id, else "<first hop>_i<in>_o<out>".
    std::wstring sourceKey;
    int32_t signalOutput = 0; // of the hop that entered the processor
    int32_t outSideOutput = 0; // of that hop's output side
    // The device that feeds the input (the hop before the processor, else
    // the node's source): the terminal a BILX input belongs to.
    std::wstring feederId;
    std::wstring channelText; // normalised: "" and "0" are "1"
    std::wstring wallId;
    bool notOnWall = false;     // the processor has no output on the asking wall
    bool passesDecoder = false; // a processor decoder lies before it
    bool roadEnds = false;      // a node of the road ends on the processor
    // The IP-video ends feeding it, in road order, each once.
    std::list<Source> sources;
    std::set<Source> sourceSet;
    // The IP-video end feeding each input number (the first one seen).
    std::map<uint32_t, Source> portSources;
    // Parameters the driver gets for some models ("subChannel", "subRowCol").
    std::map<std::wstring, std::wstring> params;
    // An input a multi-picture window collects: behind a "UJ81" decoder
    // (IP video) or through a PROCESSOR-NWnd output. Each port once.
    struct CollectedInput {
        size_t node = 0; // index of the road node
        uint32_t port = 0xFFFFFFFFu;
        int32_t signalOutput = 0;
        std::wstring channelText; // normalised
        uint32_t subChannel = 0;  // DYRK3000 and Noxa5000 only
    };
    std::list<CollectedInput> collected;
    // The device feeding each IP-video, EP or "Moravik RASK-41" audio input
    // (input number -> device name).
    std::map<uint32_t, std::wstring> inputDevices;
    // The node's signal id of the first AUDIO input.
    std::wstring audioSourceKey;
    // The stored signal parameters of the video and the audio input, read
    // when the road is resolved with loading on (empty: none stored).
    bool videoParamsLoaded = false;
    bool audioParamsLoaded = false;
    std::list<DEVICE_OPTION_VALUE> videoParams;
    std::list<DEVICE_OPTION_VALUE> audioParams;
};

class IWallRoads {
public:
    virtual ~IWallRoads() = default;
    virtual bool Ready() = 0;
    // Held by the caller around a search and its capture.
    virtual std::mutex &Lock() = 0;
    virtual TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                           std::list<WND_SPATH_NODE> &road) = 0;
    virtual TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) = 0;
    virtual TVKRESULT Release(std::list<WND_SPATH_NODE> &road) = 0;
    // The same for a window's scope: the finder's hooks write what the road
    // takes or frees into the owner's tables (wall_scope.h). A finder that
    // reports nothing answers as Capture / Release.
    virtual TVKRESULT CaptureFor(const std::list<WND_SPATH_NODE> &road, const SPathOwner *owner)
    {
        (void)owner;
        return Capture(road);
    }
    virtual TVKRESULT ReleaseFor(std::list<WND_SPATH_NODE> &road, const SPathOwner *owner)
    {
        (void)owner;
        return Release(road);
    }
    // How many captured roads still use the device (0 or less: free).
    virtual int DeviceRefCount(const std::wstring &id) = 0;
    // Adds window channels a window takes beyond its inputs (a wide window
    // on an NW20 output) to the device; true when the device has more in
    // use than inputs, or is unknown. The count stays either way: releasing
    // the road whose hop was marked for it gives it back.
    virtual bool AddExtraWndChannel(const std::wstring &id, unsigned count)
    {
        (void)id;
        (void)count;
        return false;
    }
    // Searches the roads from one source to one input port of a device
    // (the odd/even channel re-allocation of an open). A finder that cannot
    // search so finds nothing: {0x3007, 0x10001}.
    virtual TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t port,
                                   std::list<WND_SPATH_NODE> &road)
    {
        (void)source;
        (void)target;
        (void)port;
        (void)road;
        return MakeMasterResult(0x3007);
    }
    // The captured roads that reach input `port` of the device, each ending
    // there (what feeds a processor input or a codec box). A finder that
    // cannot trace roads finds none.
    virtual void RoadsTo(const std::wstring &id, uint32_t port, std::list<WND_SPATH_NODE> &roads)
    {
        (void)id;
        (void)port;
        (void)roads;
    }
    // Exchanges the IP stream of one picture of a multi-picture decoder
    // window (the stream's address, the picture's index as text, the
    // decoder's channel, the signal's "proxyserver" or empty); 0 on
    // success. A finder whose device rules offer no picture exchange
    // refuses, and the replace goes on with its other steps.
    virtual TVKRESULT ReplaceIpVideoPicture(const std::wstring &url, const std::wstring &picture, uint32_t channel,
                                            const std::wstring &proxy)
    {
        (void)url;
        (void)picture;
        (void)channel;
        (void)proxy;
        return MakeMasterResult(0x3004);
    }
};

// The finder the engine uses: the installed one, else the finder front.
IWallRoads &WallRoads();
// The finder's lock, every wall's. Its holders keep it for one road's
// search and capture, tens of microseconds, while the windows of several
// walls' requests (a mode's 16 at once) queue for it: a waiter that went to
// sleep at once would wait for its wake-up and a processor many times that
// long, so it tries the lock for up to kRoadsSpinUs before it sleeps.
std::unique_lock<std::mutex> LockRoads(IWallRoads &roads);
inline constexpr int kRoadsSpinUs = 50;
// Tests: installs a finder (null: back to the front). Not thread-safe
// against running operations.
void SetWallRoads(IWallRoads *roads);

} // namespace qsv
