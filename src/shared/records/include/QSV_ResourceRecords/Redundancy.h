// The master's side of a redundant pair: documents for the peer master are
// handed to CRedundinterfaceAPI, which forwards them to an installed peer
// link and keeps, for every wall, a file with the wall's latest
// window-creation request so that a standby master can open the same windows.
//
// Wall files live in one folder of the runtime tree that the master sets at
// start-up (never the working directory). They are UTF-8, written to a
// temporary file and renamed over the old one, so a reader sees the old or
// the new file, never a torn one; a file that does not parse completely is
// skipped as a whole. Wall ids come from outside: an id that could leave the
// folder (separators, "..", NUL) is refused.
#pragma once

#include <QSV_ResourceRecords/XmlOut.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <pugixml.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

// The window-creation request of one wall (an entry of the "record" list of
// COMMAND_CREATE_WINDOW and of a wall file).
struct PLEXA_API WALL_WND_CREATE_RECORD {
    std::wstring oid;
    std::shared_ptr<std::list<WndCreateParmInner>> windows;
    std::set<uint32_t> closedHandles;
    std::set<std::wstring> closedGroupIds;
    std::set<std::wstring> closedModeIds;
    std::set<std::wstring> closeByGroupPrefixes;
    uint32_t closeDesktopType = 0;
    int32_t index = -1; // not carried in XML
};
using WALL_WND_CREATE_LIST = std::list<WALL_WND_CREATE_RECORD>;

PLEXA_API void xml_write_wall_wnd_create_list(rr::Out listElement, const WALL_WND_CREATE_LIST &records);
PLEXA_API void xml_read_wall_wnd_create_list(pugi::xml_node listElement, WALL_WND_CREATE_LIST &records);

// Result codes: low 32 bits the code, high 32 bits 0.
constexpr uint64_t REDUND_OK = 0;
constexpr uint64_t REDUND_NO_PEER_LINK = 0x1001;

class PLEXA_API CRedundinterfaceAPI {
public:
    // The peer link's send entry: (kind, document) -> 64-bit result.
    using SendEntry = std::function<uint64_t(const char *kind, const std::wstring &document)>;
    using RegisterEntry = std::function<uint64_t(void *argument)>;
    // Re-opens the windows of one wall from its creation document; set by the
    // master (it closes the wall's windows and runs the create handler).
    using ReplayHandler = std::function<void(const std::wstring &wallOid, const std::wstring &documentText)>;

    // The process-wide instance, created on first use.
    static CRedundinterfaceAPI &GetInstance();

    CRedundinterfaceAPI();
    ~CRedundinterfaceAPI();
    CRedundinterfaceAPI(const CRedundinterfaceAPI &) = delete;
    CRedundinterfaceAPI &operator=(const CRedundinterfaceAPI &) = delete;

    // The folder of the wall files; until it is set no wall file is written.
    void SetFolder(const std::filesystem::path &folder);
    std::filesystem::path Folder() const;

    void InstallPeerLink(SendEntry send, RegisterEntry registerRecv, RegisterEntry registerSend);
    void SetLinkState(bool a, bool b, bool c);
    void SetReplayHandler(ReplayHandler handler);

    // "MODE_DATA" documents (exact, byte-wise) are kept as their wall's file
    // and then forwarded when the link is normal (0 otherwise); other kinds
    // are forwarded, or answer REDUND_NO_PEER_LINK.
    uint64_t SendData(const char *kind, const std::wstring &document);
    bool IsNormal() const;
    uint64_t RegisterRecv(void *argument);
    uint64_t RegisterSend(void *argument);

    // Writes (or, with remove, deletes) the wall's file. False when the id is
    // refused, no folder is set or the file could not be written; the old
    // file then stays as it was.
    bool WriteWallFile(const std::wstring &wallOid, const std::wstring &text, bool remove);

    // Reads every wall file of the folder into wall oid -> records; files
    // that do not parse, or lack the "VResource" root, are skipped whole.
    std::map<std::wstring, WALL_WND_CREATE_LIST> LoadWallFiles() const;

    // The worker step: replays the pending walls, or when there are none the
    // wall files, through the replay handler (walls whose first record has
    // no windows are skipped).
    void OnWake();

    // Queues records for the next OnWake.
    void AddPending(const std::wstring &wallOid, WALL_WND_CREATE_LIST records);

    // The "VResource" document text of a record list.
    static std::wstring BuildWallDocument(const WALL_WND_CREATE_LIST &records);

private:
    void Replay(const std::map<std::wstring, WALL_WND_CREATE_LIST> &walls);

    mutable std::mutex lock_;
    std::map<std::wstring, WALL_WND_CREATE_LIST> pending_;
    SendEntry send_;
    RegisterEntry registerRecv_;
    RegisterEntry registerSend_;
    bool linkState_[3] = {false, false, false};
    std::filesystem::path folder_;
    ReplayHandler replay_;
};

// True when a wall id can name a file inside the folder.
PLEXA_API bool IsSafeWallFileName(const std::wstring &wallOid);
