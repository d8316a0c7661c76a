// The inside of QSV_HttpClientSDK (see HttpClientSDK.h):
//
//   CHttpClientSDKImpl  the exports' object: settings, host functions, the
//                       resource worker and the channel worker
//   CHttpClient         the platform's address and the parser
//   CIPProtocolParse    the platform's requests and the JSON readers
//   CWinHttpClient      one HTTP client (query or switch) over plexa_http
//
// Threads: each worker is a std::thread; a second one of a kind is refused
// while the first runs. The two workers share the query client, whose lock
// keeps its requests one at a time; UnInit cancels what is in flight first.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <log4cplus/logger.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plexa::http {
class Client;
}
namespace Json {
class Value;
}

namespace httpsdk {

using shared::StringReplaceAll;
using shared::UTF16ToUTF8;
using shared::UTF8ToUTF16;

using Result = std::uint64_t;
constexpr std::uint32_t kModule = 0x10001;
constexpr Result MakeResult(std::uint32_t status, std::uint32_t module = kModule)
{
    return (static_cast<Result>(module) << 32) | status;
}
constexpr std::uint32_t kStatusBusy = 1;
// No client, or one without the platform's address ("HostIP" unset):
// nothing can be fetched, so no worker starts.
constexpr std::uint32_t kStatusNoClient = 0x1017;
// The request names nothing to fetch or update (an empty group or device id,
// a type of 0): no worker starts.
constexpr std::uint32_t kStatusNothingNamed = 0x1012;
constexpr std::uint32_t kStatusNoScreen = 0x1012;
constexpr std::uint32_t kStatusNoHostFunction = 0x1001; // the host lacks the function
constexpr std::uint32_t kStatusNoAnswer = 0x1002;       // the platform did not answer in time (or could not be reached)
// Not carried out: the platform refused the request (a status other than
// 2xx), or a worker's thread could not start.
constexpr std::uint32_t kStatusFailed = 0x80000000u;

inline const std::wstring kRootGroupId = L"RT_GROUP.VORLA.ROOT";
inline const std::wstring kGroupPrefix = L"RT_GROUP.VORLA.";
inline const std::wstring kDefaultRootName = L"小鸟平台";
// The largest answer taken from the platform: 20,000 signals pass 8 MiB.
constexpr std::size_t kMaxAnswerBytes = 64u << 20;

log4cplus::Logger Log();

// An identifier that does not hold "VORLA" gets the group prefix.
std::wstring NormaliseGroupId(const std::wstring &id);
// Percent-encoding of a wide identifier's UTF-8 bytes; unreserved kept.
std::string PercentEncode(const std::wstring &text);
// Form fields as an "application/x-www-form-urlencoded" body.
std::string FormBody(const std::list<std::pair<std::string, std::string>> &form);

// ---- host functions ------------------------------------------------------------

using SharedMsgList = std::list<std::shared_ptr<TVKMSG>>;
struct HostFunctions {
    void (*BroadcastTVKMsg)(const SharedMsgList &) = nullptr;
    Result (*UpdateResourceEx)(const std::wstring &, int, const TVK_RESOURCE_LIST &, SharedMsgList *) = nullptr;
    Result (*DeleteResourceEx)(const TVK_RESOURCE_LIST &, SharedMsgList *) = nullptr;
    Result (*DeleteSignalOfGroup)(const TVK_RESOURCE_LIST &, SharedMsgList *) = nullptr;
    Result (*AddResourceEx)(const std::wstring &, int, const TVK_RESOURCE_LIST &, SharedMsgList *) = nullptr;
    Result (*GetTVKResouce)(int, const std::wstring &, std::shared_ptr<TVK_RESOURCE> &) = nullptr;
    Result (*ModifyResource)(int, const TVK_RESOURCE_LIST &, SharedMsgList &) = nullptr;
    // Each name looked up with `find` (the executable's exports by default);
    // a missing one gets a function that changes nothing and answers
    // kStatusNoHostFunction, so no caller takes a write that never happened
    // for one that did.
    void Bind(void *(*find)(const char *) = nullptr);
};

// ---- settings ------------------------------------------------------------------

struct Settings {
    std::filesystem::path configFile; // "config.ini"
    std::filesystem::path headerFile; // "HulvanHttpHead.txt"
    std::filesystem::path pinFile; // "HulvanPinParam.xml"
    std::string Read(const char *key) const;
    int ReadInt(const char *key, int fallback) const;
};

// ---- one HTTP client -----------------------------------------------------------

class CWinHttpClient {
public:
    struct Timeouts {
        int receiveMs = 0, resolveMs = 0, connectMs = 0, sendMs = 0;
    };
    CWinHttpClient(const Settings &settings, std::wstring host, std::uint16_t port, std::wstring extraHeader,
                   Timeouts timeouts, int cmdDelayMs);
    virtual ~CWinHttpClient();

    static constexpr std::uint32_t kNoAnswer = 0xFFFFFFFFu;
    // One request: the HTTP status, or kNoAnswer when no answer came or none
    // was awaited. A non-empty `form` is sent as the request's body,
    // "application/x-www-form-urlencoded". Serialised per client.
    std::uint32_t client_send(bool wait, const std::wstring &path, const std::wstring &method,
                              const std::list<std::pair<std::string, std::string>> &form, std::vector<std::uint8_t> &body,
                              std::wstring *contentType);
    // Ends the requests in flight (and waits for them); later ones fail at
    // once until Resume.
    void Cancel();
    void Resume();
    int TimeoutMs() const { return m_timeoutMs; }

private:
    void LoadHeaderLines();

    const Settings m_settings;
    const std::wstring m_host;
    const std::uint16_t m_port;
    const std::wstring m_extraHeader;
    const int m_cmdDelayMs;
    int m_timeoutMs = 0;
    std::mutex m_lock; // one request at a time
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<plexa::http::Client> m_http;
    std::vector<std::pair<std::string, std::string>> m_headerLines;
};

// ---- requests and JSON ---------------------------------------------------------

// Parent group id -> (sub-groups, signals).
using GroupContentMap = std::map<std::wstring, std::pair<TVK_RESOURCE_LIST, TVK_RESOURCE_LIST>>;

// One screen of the platform as the pin file keeps it: the matrix output
// channel that shows it, the platform's screen id and the screen's name.
struct PinParam {
    std::wstring channelId, pinId, pinName;
};
using PinList = std::vector<PinParam>;

// True when every character of the text may stand in an XML 1.0 document
// (no NUL, no other control character but tab, line feed and carriage
// return, no surrogate, no U+FFFE or U+FFFF).
bool XmlCanHold(const std::wstring &text);
// Writes the pin file `file`: root `VResource` (version "1"), under it
// `VData` with one `item` per pin in order, each holding `strChannlID`,
// `strPinID` and `strPinName`; UTF-8 with a declaration and tab indentation,
// through a temporary file renamed over the old one. False, with `error`
// saying why, for an empty list, a pin whose text XML cannot hold or a
// failed write; the old file is then untouched.
bool WiteToXml(const PinList &pins, const std::filesystem::path &file, std::string *error = nullptr);

// The JSON readers (also fed by the fuzz entry).
namespace json {
// True when the Content-Type says UTF-8 (charset text "utf-8", any case).
bool IsUtf8ContentType(const std::wstring &contentType);
// Parses the bytes as one JSON document; false when they are not JSON.
bool Parse(const char *begin, const char *end, Json::Value &root);
bool GetJsonString(const Json::Value &object, const char *member, std::wstring &out, bool notUtf8);
// The screens an answer lists: a top-level array "pinList" of objects with
// the strings "channelId", "pinId" and "pinName", appended to `pins` in
// order. An element lacking one of them, with an empty channel or pin id or
// with text a pin file cannot hold is logged and skipped; an answer without
// the array adds nothing and logs nothing. Returns the number added.
std::size_t ReadPins(const Json::Value &root, PinList &pins, bool notUtf8);
// Groups and signals of the answer into the map, under rootId; with `pins`,
// the answer's screens (ReadPins) too.
void ParseResList(const std::wstring &rootId, const Json::Value &root, GroupContentMap &map, bool notUtf8,
                  PinList *pins = nullptr);
// The outputs; the vector is emptied first.
void ParseResList(const Json::Value &root, const std::set<std::int32_t> &kinds,
                  std::vector<SPATH_OUTPUT_STATIC> &channels, bool notUtf8);
} // namespace json

class CIPProtocolParse {
public:
    CIPProtocolParse(const Settings &settings, int cmdDelayMs);
    virtual ~CIPProtocolParse();

    // Each returns true when every answer it needed came with status 200 and
    // a JSON body holding the expected list (a real answer, possibly empty).
    bool GetAllGroupAndSignals(const std::wstring &host, std::uint16_t port, GroupContentMap &map);
    bool GetGroupSignals(const std::wstring &groupId, const std::wstring &host, std::uint16_t port,
                         GroupContentMap &map);
    bool GetDeviceChannel(const std::wstring &host, std::uint16_t port, const std::set<std::int32_t> &kinds,
                          std::vector<SPATH_OUTPUT_STATIC> &channels);
    // The screen requests wait for the platform's answer: 0 when it took the
    // request (2xx), kStatusNoAnswer without an answer, kStatusFailed when
    // it refused.
    Result ScreenPush(const std::wstring &host, std::uint16_t port, const std::wstring &sourceId,
                      const std::wstring &screenId);
    Result ScreenClean(const std::wstring &host, std::uint16_t port, const std::wstring &screenId);

    // Ends the requests in flight; requests fail at once until ResumeAll.
    void CancelAll();
    void ResumeAll();
    std::shared_ptr<CWinHttpClient> QueryClient(const std::wstring &host, std::uint16_t port);
    std::shared_ptr<CWinHttpClient> SwitchClient(const std::wstring &host, std::uint16_t port);

private:
    std::shared_ptr<CWinHttpClient> MakeClient(const std::wstring &host, std::uint16_t port, int receiveMs,
                                               int resolveMs);
    // Groups, signals and screens of one answer; screens, when it lists
    // any, replace the pin file.
    void ParseGroupsAndSignals(const std::wstring &rootId, const Json::Value &root, GroupContentMap &map,
                               bool notUtf8);
    // GET of one list: true with the parsed root when the fetch succeeded.
    bool Fetch(CWinHttpClient &client, const std::wstring &path, const char *list, Json::Value &root, bool &notUtf8,
               const wchar_t *emptyLog, const wchar_t *failLog);

    // After a screen request: the pause a site set between them ("cmdDelay").
    void Pause() const;

    const Settings m_settings;
    const int m_cmdDelayMs;
    std::mutex m_createLock;
    std::shared_ptr<CWinHttpClient> m_query;
    std::shared_ptr<CWinHttpClient> m_switch;
};

// The first whitespace-delimited token of a screen id.
std::wstring ScreenToken(const std::wstring &screenId);

class CHttpClient {
public:
    CHttpClient(const Settings &settings, std::wstring host, std::wstring backupHost, std::uint16_t port,
                int cmdDelayMs);
    virtual ~CHttpClient() = default;
    std::wstring host, backupHost;
    std::uint16_t port = 80;
    CIPProtocolParse parser;
};

// ---- the exports' object -------------------------------------------------------

class CHttpClientSDKImpl {
public:
    static CHttpClientSDKImpl &GetInstance();
    // settings: where "config.ini" and the header file are (the process's
    // own instance: beside the executable).
    explicit CHttpClientSDKImpl(Settings settings);
    virtual ~CHttpClientSDKImpl();

    Result InitHttpClientSDK(const std::wstring &host, const std::wstring &backupHost, std::uint16_t port);
    Result UnInitHttpClientSDK();
    Result GetVideoAudioResLst(const std::wstring &groupId, bool groupOnly);
    Result UpdateDeviceChannel(int type, const std::wstring &deviceId, const std::set<std::int32_t> &kinds);
    Result SwitchVideoChannel(const std::wstring &sourceId, std::uint32_t output, std::uint32_t *delay);
    Result ReleasseVideoChannel(std::uint32_t output);

    // The workers' bodies (run on their threads).
    void DoGetVedioResExport(const std::wstring &groupId, bool groupOnly);
    void DoUpdateDeviceChannel(const std::wstring &deviceId, int type, const std::set<std::int32_t> &kinds);
    // The writes of a read that succeeded: the root group (whole platform)
    // or the group's signals deleted, then the map's content in the passes'
    // order, one broadcast.
    void WriteGroupContent(const std::wstring &groupId, bool groupOnly, const GroupContentMap &map);

    std::shared_ptr<CHttpClient> Client();
    std::wstring RootName();
    // Waits the workers' ends (tests).
    void WaitWorkers();

    // Waits after a start (ms); tests shorten nothing but may read them.
    static constexpr int kResourceWaitMs = 3000, kChannelWaitMs = 10000, kUnInitWaitMs = 6000;

private:
    struct Worker {
        std::thread thread;
        bool running = false;
    };
    Result InitLocked(const std::wstring &host, const std::wstring &backupHost, std::uint16_t port);
    // A client from config.ini ("HostIP", "HostIPBackup", "Port") when none
    // exists yet; false when there is still none.
    bool EnsureClientLocked();
    // True when the client has the platform's address ("HostIP"), where its
    // requests go.
    bool HasPlatformAddress();
    // Starts `body` on `w` unless one runs (kStatusBusy); waits up to
    // waitMs. kStatusFailed when its thread cannot start.
    Result StartWorker(Worker &w, int waitMs, std::function<void()> body);
    // Joins `w`; logs when it ran longer than waitMs.
    void JoinWorker(Worker &w, int waitMs, const char *what);

    const Settings m_settings;
    std::mutex m_lock; // the exports that start or stop workers
    std::mutex m_stateLock; // client, root name, worker flags
    std::condition_variable m_workerEnded;
    std::shared_ptr<CHttpClient> m_client;
    std::wstring m_rootName;
    int m_matrixDelayMs = 0;
    int m_cmdDelayMs = 0;
    bool m_hostBound = false;
    HostFunctions m_host;
    std::map<std::uint32_t, std::wstring> m_screens; // output -> platform screen; nothing fills it
    Worker m_resourceWorker, m_channelWorker;
};

} // namespace httpsdk
