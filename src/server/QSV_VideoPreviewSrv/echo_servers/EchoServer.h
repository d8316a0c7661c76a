// CEchoServer: the base of the preview service's echo servers. It logs in to
// the master as a client (the client protocol library), keeps the master's
// processor, signal and (600-series) matrix lists, one preview record per
// signal, the viewers of each record, and where each signal is seen. The
// concrete server (COrv600EchoServer) adds the echo source and the threads
// that cut its pictures into per-signal images.
//
// The service holds the one running server in CEchoServerHelper; every
// caller takes its own shared reference for a call.
//
// Threads and locks: the command pool (start, stop, quality), the client
// library's message thread (the wall list after wall messages), the change
// thread (one update for a burst of resource messages), the concrete
// server's watchdog and distribution threads, and the timer that applies
// delayed channel assignments. The list lock guards the signal list
// and is never held while a virtual operation runs or a record's viewer lock
// is taken; it comes before a record's image lock. Each resource list has its
// own lock, held while it is replaced or read.
#pragma once

#include "SignalVideo.h"

#include <QSV_ResourceRecords/ResourceBase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CVSocketIO;
class TVKMSG;
class PROCESSOR_RESOURCE;

namespace echo {

// One echo request of a viewer: the signal id, the command text and three
// numbers the servers do not read.
struct EchoRequest {
    std::wstring oid;
    std::wstring info;
    int channel = -1;
    int width = 0;
    int height = 0;
};

// A resource list with the time of its last refresh.
struct ResourceListState {
    mutable std::mutex lock;
    TVK_RESOURCE_LIST list;
    bool refreshed = false;
    std::chrono::steady_clock::time_point last{};
};

class CEchoServer {
public:
    CEchoServer();
    virtual ~CEchoServer();
    CEchoServer(const CEchoServer &) = delete;
    CEchoServer &operator=(const CEchoServer &) = delete;

    virtual bool Initialize();
    virtual void Uninitialize();
    virtual void SignalProcessorEvent() {}
    virtual bool ConnectProcessor() { return false; }
    virtual void DisconnectProcessor() {}
    virtual bool ConectTvkServer();
    virtual bool DisconnectTvkServer();
    virtual void StartSignalEcho(CVSocketIO *viewer, const EchoRequest &request);
    virtual void StopSignalEcho(CVSocketIO *viewer, const EchoRequest &request, bool allSignals);
    virtual void RefreshSignalList();
    virtual void UpdateAllChannel();
    virtual void OnWindowOpened(const TVKMSG &message);
    virtual bool UpdateProRes();
    virtual bool UpdateSigRes();
    // Refreshes the wall list (with details) under the throttle and tells
    // the wall list listener; false without a request or when it failed.
    bool UpdateWallRes();
    virtual void GetSignalChannel(const std::wstring &signalId, SignalVideo &record) {
        (void)signalId;
        record.SetChannel(-1, L"");
    }

    // The master's resources of a type (the client library's enumeration);
    // tests replace it.
    virtual std::uint64_t EnumResources(int type, TVK_RESOURCE_LIST &out, bool detail);

    std::shared_ptr<SignalVideo> FindSignal(const std::wstring &id) const;
    // Whether the master knows a signal of this id (the signal list is
    // refreshed first, within the throttle).
    bool KnowsSignal(const std::wstring &id);
    std::vector<std::shared_ptr<SignalVideo>> Signals() const;
    // Appends a record (tests and the concrete servers' start-up).
    std::shared_ptr<SignalVideo> AddSignal(const std::wstring &id, const std::wstring &name, int channel);

    // The next refresh of each list asks the master whatever the throttle
    // says (a resource message told that something changed).
    void MarkResourcesStale();
    // A resource message of a signal, processor or matrix: the lists are
    // marked stale at once, and one update (ApplyResourceChange on the
    // change thread) follows a settle time after the first message, however
    // many more arrive meanwhile: the master sends one message per record it
    // stored, several for one publication. A matrix's message places the
    // signals again in any case (its routing is read from the matrix itself).
    void NoteResourceChange(bool matrix = false);
    // The lists as they are now are those the signals were placed with (at
    // the start, after the login's first lists): a later update that finds
    // them alike places nothing again.
    void RememberPlacedResources();
    // Updates done on the change thread, and how many placed the signals
    // again (tests).
    int ResourceUpdates() const;
    int ChannelUpdates() const;
    // Fills a list as if it had just been refreshed (tests).
    void SetProcessorList(TVK_RESOURCE_LIST list);
    void SetSignalResourceList(TVK_RESOURCE_LIST list);
    TVK_RESOURCE_LIST ProcessorList() const;
    TVK_RESOURCE_LIST SignalResourceList() const;
    TVK_RESOURCE_LIST WallList() const;
    std::shared_ptr<PROCESSOR_RESOURCE> EchoProcessor() const;
    void SetEchoProcessor(std::shared_ptr<PROCESSOR_RESOURCE> processor);
    // Makes the processor whose echo card this server shows the echo
    // processor, from a fresh processor list: of the processors of the family
    // (`inFamily` of the model), those whose record names the card ("Echo-Ip"
    // the card's host and, where set, "Echo-Port" its port) when any does,
    // else those whose control string names the card's host when any does;
    // among them the echo processor of now when it is still listed, so that a
    // processor added later never takes the card from the one whose windows
    // show it; else the first listed. None of the family: no echo processor.
    // The card shows one processor's inputs: a signal on another processor
    // gets no echo channel, whatever its input number. `cardPort` 0: any.
    void ChooseEchoProcessorAmong(const TVK_RESOURCE_LIST &processors, bool (*inFamily)(const wchar_t *model),
                                  const std::wstring &cardHost, int cardPort);
    // Whether the processor's record names the card at that host and port.
    static bool RecordNamesCard(const PROCESSOR_RESOURCE &processor, const std::wstring &cardHost, int cardPort);

    // Told the signal and processor lists after each successful refresh of
    // either (on the refreshing thread; the command server builds its
    // signal table from them). An empty function removes it.
    using SignalListListener =
        std::function<void(const TVK_RESOURCE_LIST &signals, const TVK_RESOURCE_LIST &processors)>;
    void SetSignalListListener(SignalListListener listener);
    // Told the wall and processor lists after each successful refresh of
    // the walls (the command server builds its wall table from them).
    using WallListListener = SignalListListener;
    void SetWallListListener(WallListListener listener);

    // Told every whole echo picture the server receives (the echo card's
    // JPEG as it came, its size and number) with the id of the processor
    // it shows, on the receiving thread (the whole-wall echo feeds on it).
    // An empty function removes it.
    using PictureListener = std::function<void(const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg,
                                               int width, int height, int number)>;
    void SetPictureListener(PictureListener listener);

    // Delayed assignments waiting (tests).
    std::size_t PendingAssignments() const;

    std::atomic<int> loginState{0};   // 0 never, 1 logged in, 2 connection lost
    std::atomic<double> scaleFactor{0.5};
    std::atomic<bool> stopFlag{false};

    // Master address used by the last login (tests).
    std::string MasterHost() const;
    int MasterPort() const;

protected:
    // One refresh of a list under the throttle: false without a request (the
    // list is young and not empty) or when the request failed.
    bool RefreshList(ResourceListState &state, int type, const wchar_t *label, const wchar_t *what);
    // Applies the assignments whose time has come (timer thread).
    void RunDueAssignments();
    void StopAssignments();
    // Ends the change thread, dropping an update not begun; called by the
    // concrete servers' stops and destructors before their parts go.
    void StopResourceChanges();
    // One update after resource messages (change thread): asks the master
    // for the lists once and places every signal again (UpdateAllChannel)
    // when what the placing reads changed since the last placing; true when
    // it placed them.
    virtual bool ApplyResourceChange();
    // The lists of the server's own devices beside processors and signals
    // (the 600 series: the matrices), refreshed under the throttle.
    virtual void RefreshDeviceLists() {}
    // What the placing of signals reads from the lists, as one text: ids,
    // names, models, control strings and inputs' feeds.
    virtual std::wstring ResourcePrint() const;
    // One record's part of it (a device's model, control string and
    // inputs' feeds beside its id and name).
    static void AppendPrint(std::wstring &out, const TVK_RESOURCE_PTR &record);

    ResourceListState m_processors;
    ResourceListState m_signalResources;
    ResourceListState m_walls;
    void TellSignalListListener();
    void TellWallListListener();
    void TellPictureListener(const std::wstring &processorId, const std::vector<std::uint8_t> &jpeg, int width,
                             int height, int number);
    std::mutex m_pictureLock;
    PictureListener m_pictureListener;
    std::mutex m_listenerLock;
    SignalListListener m_listener;
    WallListListener m_wallListener;

    mutable std::mutex m_listLock;
    std::vector<std::shared_ptr<SignalVideo>> m_signals;

    mutable std::mutex m_echoLock;
    std::shared_ptr<PROCESSOR_RESOURCE> m_echoProcessor;

    mutable std::mutex m_masterLock;
    std::string m_masterHost;
    int m_masterPort = 8989;
    bool m_connected = false;

private:
    struct Assignment {
        std::chrono::steady_clock::time_point due;
        std::shared_ptr<SignalVideo> record;
        int channel = -1;
        std::wstring deviceId;
    };
    class AssignTimer;
    mutable std::mutex m_assignLock;
    std::list<Assignment> m_assignments;
    std::unique_ptr<AssignTimer> m_assignTimer;

    void ChangeThread();
    mutable std::mutex m_changeLock;
    std::condition_variable m_changeCv;
    bool m_changeDue = false;
    bool m_matrixChanged = false;
    bool m_changeStop = false;
    std::chrono::steady_clock::time_point m_changeAt{};
    std::thread m_changeThread;
    std::wstring m_placedPrint; // change thread, and the start before it runs
    std::atomic<int> m_resourceUpdates{0};
    std::atomic<int> m_channelUpdates{0};
};

// The process-wide holder of the running echo server.
class CEchoServerHelper {
public:
    static CEchoServerHelper &GetInstance();
    // kind 0: a new 600-series server; kind 1: a new server of the
    // HTTP-controlled processor (CQProEchoServer). The previous server is
    // released.
    void CreateServer(int kind);
    std::shared_ptr<CEchoServer> GetEchoServer() const;
    void SetEchoServer(int kind, std::shared_ptr<CEchoServer> server);
    int Kind() const;

private:
    CEchoServerHelper() = default;
    mutable std::mutex m_lock;
    int m_kind = 0;
    std::shared_ptr<CEchoServer> m_server;
};

} // namespace echo
