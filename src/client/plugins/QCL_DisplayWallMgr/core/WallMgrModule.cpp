// The wall manager plug-in's module: texts, descriptor, start and stop, the
// wall notifier and the event callback (see WallMgrModule.h).
#include "WallMgrModule.h"

#include "WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <atomic>
#include <map>
#include <mutex>

namespace wallmgr {

namespace {

// Built at the first call, so it does not depend on the order in which static objects of different
// source files are initialised. The text functions and Descriptor below share this one object.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kWallMgrPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC",
                                         L"Display wall manager", L"Display wall configuration");
    return texts;
}
// Kept apart from g_started because the formats are registered once per process, while Start and
// Stop may alternate.
std::once_flag g_formatsOnce;
std::uint16_t g_cfDragFormat1 = 0, g_cfDragFormat2 = 0;
bool g_started = false;
// Atomic because the notifier counts on the store's thread while plug-in events are counted and
// the value is read elsewhere.
std::atomic<int> g_callbacks{0};

// The events the plug-in listens to, in subscription order.
const GUID *const kEvents[] = {&EVENT_MAIN_WND_CREATED, &EVENT_SIGNAL_SELECTION, &EVENT_SIGNALPOLL_SELECTION,
                               &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_PLUGIN_COMMAND};

bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

// Called by the local store on its pushed-message thread: hands the change
// to the manager on the GUI thread and touches nothing else.
class CWallResourceNotifier : public CIResourceNotifier {
public:
    void OnDelete(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        Post(CWallResourceMgr::Change::Deleted, record);
    }
    // A move between groups is not passed on to the manager.
    void OnMove(const std::wstring &, const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &) override {}
    void OnModify(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        Post(CWallResourceMgr::Change::Modified, record);
    }
    void OnAdd(const std::wstring &, const std::shared_ptr<TVK_RESOURCE> &record) override
    {
        Post(CWallResourceMgr::Change::Added, record);
    }
    TVK_RES_TYPE GetResourceType() override { return RT_WALL; }

private:
    static void Post(CWallResourceMgr::Change change, const std::shared_ptr<TVK_RESOURCE> &record)
    {
        // Counted before the checks, so calls that are then ignored count too.
        ++g_callbacks;
        // The manager outlives every call: Stop unregisters the notifier
        // (waiting for calls in progress) before it destroys the manager.
        CWallResourceMgr *m = CWallResourceMgr::Instance();
        if (m && record && record->type == RT_WALL)
            m->PostWallChange(change, record);
    }
};

CWallResourceNotifier &Notifier()
{
    // Start and Stop have to pass the same address, and the object has to exist for as long as it
    // is registered; a function static gives both.
    static CWallResourceNotifier notifier;
    return notifier;
}

// Replies go back in the caller's own map under "out". A command for another destination, or one
// that arrives without a manager, gets no reply.
void OnPluginCommand(std::map<std::wstring, std::wstring> &command)
{
    // Read through the index operator: a key looked up exists afterwards.
    const std::wstring &dst = command[L"dst"];
    if (dst != kPluginFile && dst != kPluginFileDesign)
        return;
    CWallResourceMgr *m = CWallResourceMgr::Instance();
    if (!m)
        return;
    if (command[L"cmd"] == L"open")
        m->OpenWallConfigWindow();
    if (command[L"cmd"] == L"getEnablePreEdit")
        command[L"out"] = m->IsModePreEditEnabled() ? L"1" : L"0";
    if (command[L"cmd"] == L"openModePreEdit") {
        // The reply is written before the window is opened and does not depend on how that goes.
        command[L"out"] = L"true";
        m->OpenModePreEdit();
    }
}

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

const std::wstring &Text(const wchar_t *key) { return Texts().Text(key); }

// An empty text counts as missing. The result is a copy, since the fallback has no stored string
// that a reference could point to.
std::wstring TextOr(const wchar_t *key, const wchar_t *fallback)
{
    const std::wstring &t = Text(key);
    return t.empty() ? std::wstring(fallback) : t;
}

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::uint16_t DragFormat1() { return g_cfDragFormat1; }
std::uint16_t DragFormat2() { return g_cfDragFormat2; }

const std::shared_ptr<WALL_RESOURCE> &DefaultWall()
{
    // All callers share this one record, so a change made through the pointer would be seen by
    // everyone who asks later.
    static const std::shared_ptr<WALL_RESOURCE> wall = [] {
        auto w = std::make_shared<WALL_RESOURCE>();
        w->type = RT_WALL;
        return w;
    }();
    return wall;
}

const std::vector<std::wstring> &CustomResolutionModels()
{
    static const std::vector<std::wstring> models{L"Custom(N-DLP)", L"Custom(S-DLP)", L"Custom(N-LCD)",
                                                  L"Custom(S-LCD)", L"RZ7561",        L"RZ8661",
                                                  L"PARVO-Custom"};
    return models;
}

// A second call while started returns 1 as well, but does not replace the host or subscribe again.
std::int32_t Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    if (g_started)
        return 1;
    std::call_once(g_formatsOnce, [] {
        // Windows gives registered formats numbers from 0xC000 to 0xFFFF, so the cast to 16 bits
        // loses nothing.
        g_cfDragFormat1 = static_cast<std::uint16_t>(RegisterClipboardFormatW(L"{d7c616c4-23f5-ece9-c7fa-d4b43a0907c7}"));
        g_cfDragFormat2 = static_cast<std::uint16_t>(RegisterClipboardFormatW(L"{f7333800-be23-702a-c0c1-84ee0dd4e3aa}"));
    });
    // The manager is obtained and given its host before anything is subscribed, because
    // OnPluginEvent and the notifier drop whatever arrives while Instance() returns null.
    CWallResourceMgr &manager = CWallResourceMgr::GetInstance();
    manager.SetHost(host ? *host : EXPLORER_HOST_INFO{});
    for (const GUID *event : kEvents)
        RegisterMonitorEvent(event, &kWallMgrPluginGuid, &OnPluginEvent, nullptr);
    RegisterLocalResourceINotifier(&Notifier());
    g_started = true;
    return 1;
}

// The sources of calls are cut off first and the manager is destroyed last, so that no event or
// store change reaches a manager that is gone. Without a preceding Start it does nothing.
void Stop()
{
    if (!g_started)
        return;
    for (const GUID *event : kEvents)
        RemoveMonitorEvent(event, &OnPluginEvent);
    UnRegisterLocalResourceINotifier(&Notifier());
    CWallResourceMgr::Destroy();
    g_started = false;
}

bool Started() { return g_started; }

int CallbackCount() { return g_callbacks.load(); }

void OnPluginEvent(MONITOR_EVENT *event, void *)
{
    ++g_callbacks;
    CWallResourceMgr *m = CWallResourceMgr::Instance();
    if (!event || !m)
        return;
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        m->OnMainWndCreated();
        return;
    }
    const bool fromSignals = Is(event->event, EVENT_SIGNAL_SELECTION);
    if (fromSignals || Is(event->event, EVENT_SIGNALPOLL_SELECTION)) {
        // The payload is an untyped pointer, so its size is compared before the cast; a selection
        // of any other size is ignored.
        if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(RESOURCE_SELECTION)))
            return;
        m->SetSelection(static_cast<const RESOURCE_SELECTION *>(event->in)->resources,
                        fromSignals ? RT_SIGNAL : RT_SIGNALPOLL);
        return;
    }
    // The map is handed over by reference, which is how the sender gets to see the reply.
    if (Is(event->event, EVENT_PLUGIN_COMMAND) && event->in)
        OnPluginCommand(*static_cast<std::map<std::wstring, std::wstring> *>(event->in));
}

} // namespace wallmgr
