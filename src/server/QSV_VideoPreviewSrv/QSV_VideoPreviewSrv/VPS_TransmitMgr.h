// CTransmitMgr: the preview command server. It listens on the preview port
// ("PREVIEW_SRV_PORT", every address), hands each command frame to its
// handler by code and answers with a response frame:
//   0x8001  start, stop or tune the echo of a signal (the bare header back);
//           the echo scale ("quality") is one for every viewer, so only an
//           administrator's ticket (the administrator, or "admin-options")
//           sets it: another viewer's is refused with kStatusRefusedIds and
//           changes nothing;
//   0x90001 pull the live pictures of signals or walls from preview plug-ins.
//   0xA0C1  the session ticket a connection presents first (VPS_NetServer.h);
//           answered with success once the connection is admitted.
// Other codes answer status 0x1005 (module 0x10001).
//
// What an admitted viewer may pull or echo is the master's word: every id a
// pull names (at most kMaxPullIds, else the whole pull is refused with
// kStatusTooManyIds) is put to the master with the viewer's ticket, and an
// id the master does not hold or the viewer may not see is refused at once,
// never parked; the answer then carries status kStatusRefusedIds when
// nothing was started, and a record "<refused><item>id</item>...</refused>"
// naming them. A ticket whose login ended closes the connection.
//
// A pull of a signal takes its record from the signal table and starts its
// preview in the plug-in that serves the record's model (the plug-in table,
// filled at Init from "plugins/" beside the service, model names compared
// without regard to case); a pull of a signal the table does not hold parks
// the connection (one entry per id and connection, freed when the connection
// closes) until a record of that id arrives. A pull of a wall starts the
// wall's echo in the plug-in serving the model of its first source (the
// wall table, filled through AddWallEcho); a wall the table does not hold
// answers 0x6053 (module 0xc0000).
#pragma once

#include "VPS_CommandReaders.h"
#include "VPS_NetServer.h"
#include "VPS_PreviewPlugin.h"

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_ResourceRecords/Response.h>

namespace vps {

inline constexpr std::uint32_t CMD_PREVIEW_START_ECHO = 0x8001;
inline constexpr std::uint32_t CMD_PREVIEW_PULL_DATA = 0x90001;
inline constexpr std::size_t kMaxPullIds = 256;
// The largest pull body buffered: kMaxPullIds ids of up to 1 KiB of text
// each; a larger one is refused with kStatusTooManyIds at its header.
inline constexpr std::uint64_t kMaxPullBodyBytes = kMaxPullIds * 2048;
inline constexpr std::uint32_t kStatusTooManyIds = 0x1013;
inline constexpr std::uint32_t kStatusRefusedIds = 0x1012;
// The right that stands in for the administrator in settings of everyone's.
inline constexpr const wchar_t *kRightAdminOptions = L"admin-options";

// The master's answer about a ticket (the services' shared form).
using TicketAnswer = serviceauth::TicketAnswer;
// Asks the master about a ticket and ids (walls are the ids holding
// "RT_WALL"; the rest signals).
using TicketChecker = std::function<TicketAnswer(const std::wstring &ticket, const std::vector<std::wstring> &ids)>;
// The service's checker: the ticket request of the master over the
// service's own master session (the client library's).
TicketAnswer AskMasterAboutTicket(const std::wstring &ticket, const std::vector<std::wstring> &ids);

class CTransmitMgr : public CNetServer {
public:
    static CTransmitMgr &GetInstance();

    // Opens the port, registers the handlers, reads the frame count. True.
    bool Init();
    // Closes the port and every connection, stops the pool. Safe to repeat.
    void Uninit();

    void Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                  wire::CTVKStreamBuffer &reply) override;
    void OnConnectionClosed(CRemoteClient *connection) override;
    std::shared_ptr<const ViewerIdentity> CheckTicket(const std::wstring &ticket) override;
    serviceauth::TicketAnswer RecheckTicket(const std::wstring &ticket) override;
    bool RefusesBody(std::uint32_t code, std::uint64_t bytes, std::uint32_t &status) const override;
    // Replaces how tickets are checked (tests); an empty function restores
    // the master's.
    void SetTicketChecker(TicketChecker checker);

    using Handler = std::function<std::unique_ptr<CRespon>(CRemoteClient *, const char16_t *, std::uint32_t)>;
    std::unique_ptr<CRespon> StartEcho(CRemoteClient *connection, const char16_t *text, std::uint32_t chars);
    std::unique_ptr<CRespon> PullData(CRemoteClient *connection, const char16_t *text, std::uint32_t chars);

    // Loads the plug-ins of "plugins/" in the application folder into the
    // plug-in table (Init calls it; tests call it again after Uninit).
    void InitModelDllName();
    // The plug-in of a model (leading dollar signs ignored; the Noxa 3000
    // models pick the Noxa echo plug-ins by the old-echo flag), or null.
    std::shared_ptr<CPreviewPlugin> FindPlugin(const std::wstring &model, bool oldEcho) const;
    // The plug-in of a wall echo source's model: FindPlugin's, else, for the
    // 600 series, the service's own card echo (VPS_CardWallEcho.h); null
    // when neither serves it.
    std::shared_ptr<CPreviewPlugin> FindEchoPlugin(const std::wstring &model, bool oldEcho) const;
    std::size_t PluginNameCount() const;
    // Ends every plug-in (once per name it is registered under) and frees
    // the table; Uninit calls it.
    void UnloadPlugins();

    // Replaces the signal table; parked pulls of ids that now have a record
    // are served. Records without an id are skipped.
    void SetSignalRecords(const std::list<std::shared_ptr<PREVIEW_SIGNAL_RECORD>> &records);
    // One record per signal resource: its fields, the model of the
    // processor one of whose inputs it feeds (empty when none), its signal
    // output, its extra map as both parameter tables, and its own model
    // (with the flag) when it has one.
    static std::list<std::shared_ptr<PREVIEW_SIGNAL_RECORD>> BuildSignalRecords(const TVK_RESOURCE_LIST &signals,
                                                                               const TVK_RESOURCE_LIST &processors);
    // The model a signal record is previewed with.
    static std::wstring PreviewModelOf(const PREVIEW_SIGNAL_RECORD &record);

    // The wall table: wall echo records by wall id. It follows the echo
    // server's wall list (the master's walls, refreshed at each login and
    // at each pushed change of a wall); in-process callers may add and
    // remove entries too.
    void AddWallEcho(const VPWallEcho &echo);
    void RemoveWallEcho(const std::wstring &wallId);
    // Replaces the wall table with these records (a wall not among them
    // goes). Records without a wall id are skipped.
    void SetWallEchoes(const std::list<VPWallEcho> &echoes);
    std::size_t WallEchoCount() const;
    // One record per wall resource: its id, name, screen grid and size, and
    // one source per processor of the wall (the processor's id, name, model
    // and control string, the columns and rows it feeds); processors the
    // list does not hold keep only their id.
    static std::list<VPWallEcho> BuildWallEchoes(const TVK_RESOURCE_LIST &walls, const TVK_RESOURCE_LIST &processors);

    // The port listened on (0 when none).
    int ListenPort() const { return m_listenPort; }
    std::size_t PendingCount() const;
    // Registers a handler (tests add one that throws).
    void SetHandler(std::uint32_t code, Handler handler);

    CTransmitMgr();
    ~CTransmitMgr() override;

private:
    void RegisterHandlers();
    // The ids of `ids` the connection's viewer may not have; false when the
    // connection may have nothing (no viewer while tickets are required, or
    // a ticket the master no longer knows).
    bool RefusedIds(CRemoteClient *connection, const std::vector<std::wstring> &ids, std::set<std::wstring> &refused);
    // Whether the connection may set what every viewer gets (the echo
    // scale): a connection without a viewer where tickets are not required,
    // or a viewer the master says administers (a ticket the master no
    // longer knows closes the connection).
    bool MaySetForEveryViewer(CRemoteClient *connection);
    // Starts a known signal's preview for the connection: the status, with
    // the module written to `module`.
    std::uint32_t StartSignalPreview(CRemoteClient *connection, const std::wstring &id,
                                     const std::shared_ptr<PREVIEW_SIGNAL_RECORD> &record, std::uint32_t &module);
    std::shared_ptr<PREVIEW_SIGNAL_RECORD> SignalRecord(const std::wstring &id) const;
    // Starts a wall's echo for the connection: success, or status and module.
    bool StartWallEcho(CRemoteClient *connection, const std::wstring &id, std::uint32_t &status,
                       std::uint32_t &module);

    struct NoCaseLess {
        bool operator()(const std::wstring &a, const std::wstring &b) const;
    };
    mutable std::mutex m_pluginLock;
    std::map<std::wstring, std::shared_ptr<CPreviewPlugin>, NoCaseLess> m_plugins;
    std::shared_ptr<CPreviewPlugin> m_cardEcho; // under m_pluginLock
    mutable std::shared_mutex m_signalLock;
    std::map<std::wstring, std::shared_ptr<PREVIEW_SIGNAL_RECORD>> m_signals;
    mutable std::shared_mutex m_wallLock;
    std::map<std::wstring, std::shared_ptr<const VPWallEcho>> m_walls;

    std::mutex m_responseLock;
    std::uint64_t m_responseCounter = 1;
    std::map<std::uint32_t, Handler> m_handlers;
    mutable std::mutex m_checkerLock;
    TicketChecker m_checker;
    mutable std::mutex m_pullLock;
    std::map<std::wstring, std::list<CRemoteClient *>> m_pending;
    int m_listenPort = 0;
    bool m_running = false;
};

} // namespace vps
