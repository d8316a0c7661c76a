// The signal plug-in's module (see SignalModule.h).
#include "SignalModule.h"

#include "pane/SignalDlg.h"
#include "trees/SignalMenus.h"
#include "groups/SignalGroupDlg.h"
#include "dialogs/SignalPropDlg.h"
#include "servers/DlgChnlProp.h"
#include "servers/DlgLoginZorq.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_PluginKit/PaneRequests.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_PluginKit/TVKResNotifier.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <plexa_os/Library.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <set>

namespace signalplugin {

// The match is case-sensitive and must start at position 0; an empty prefix matches any text.
bool BeginsWith(const std::wstring &text, const wchar_t *prefix) { return text.find(prefix) == 0; }

// ---- Globals ----------------------------------------------------------------------

namespace {

// A function-local static, built at the first call, so the order in which the program's globals
// are constructed does not matter to its users.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kSignalPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"Signal_Source", L"Signal plugin for TVK6.0");
    return texts;
}

EXPLORER_HOST_INFO g_host;
bool g_started = false;
// A QPointer becomes null by itself when the widget is deleted elsewhere, so every use tests it
// first.
QPointer<CSignalDlg> g_pane;
int g_paneDestructions = 0;
// Zero means not registered yet; DragFormat() registers the format at its first use.
std::uint32_t g_dragFormat = 0;
bool g_pressed = false, g_shownAtPress = false; // the pane button between its press and release

// The events subscribed at start, in subscription order.
const GUID *const kEvents[] = {&EVENT_GB28181_PLATFORM_STATE, &EVENT_TOOLBAR_BUTTON_DOWN, &EVENT_TOOLBAR_BUTTON_UP,
                               &EVENT_WALL_DROP_FORWARD, &EVENT_DEVICE_ONLINE_STATUS};

// An event without an id matches nothing.
bool Is(const GUID *a, const GUID &b) { return a && IsEqualGUID(*a, b); }

// Modified signals: the id goes to the pane, which fetches the record on
// its worker. Only a post here: this is the store's pushed-message thread.
pluginkit::CTVKResNotifier<3> &Notifier()
{
    // One object for the whole process: Start and Stop must hand the store the same address to
    // register and unregister.
    static pluginkit::CTVKResNotifier<3> notifier;
    return notifier;
}

// Tool bar events name a button's owner as text, so the GUIDs are turned into text before they are
// compared.
std::wstring GuidText(const GUID &guid)
{
    std::wstring text;
    ConvertUuidToTString(guid, text);
    return text;
}

// Called from Stop, from the main window's end and after a failed creation. A second call finds no
// pane and does nothing, so a pane is counted once however many of these paths run.
void DestroyPane()
{
    if (!g_pane)
        return;
    CSignalDlg *pane = g_pane;
    // Cleared before the shutdown: whatever runs during Shutdown() or the delete and asks for the
    // pane already finds none.
    g_pane = nullptr;
    pane->Shutdown();
    delete pane;
    ++g_paneDestructions;
}

} // namespace

CSignalViewMgr::CSignalViewMgr()
    : CVPluginResourceMgrBase(std::make_unique<pluginkit::CSignalFactory>(L"", false)), m_agent(3)
{}

// The one manager of the plug-in. Start and Stop register and unregister the agent inside it, so
// it has to be the same object both times.
CSignalViewMgr &ViewMgr()
{
    static CSignalViewMgr manager;
    return manager;
}

void EnsureTexts() { Texts().Ensure(); }
const std::wstring &Text(const wchar_t *key) { return Texts().Text(key); }
// The fallback is taken when the looked-up text is empty or is just the key again:
// TextOr(L"IDS_X", L"Close") gives "Close" when Text() answers "" or "IDS_X".
QString TextOr(const wchar_t *key, const wchar_t *fallback)
{
    const std::wstring &t = Text(key);
    return QString::fromStdWString(t.empty() || t == key ? std::wstring(fallback) : t);
}

// Position and size are converted separately, so controls of equal width in dialog units get equal
// pixel widths wherever they stand.
QRect DialogUnitsRect(int x, int y, int w, int h)
{
    const QSize origin = ui::DialogUnitsToPixels(x, y), size = ui::DialogUnitsToPixels(w, h);
    return {QPoint(origin.width(), origin.height()), size};
}

QRect ToPixels(const CtrlPlace &p) { return DialogUnitsRect(p.x, p.y, p.w, p.h); }

// The first entry with the id wins. An id that is not in the table gives a null rectangle, which
// PlaceCtrl would then set as the control's geometry, so each placed control needs its entry.
QRect PlaceOf(std::span<const CtrlPlace> places, int id)
{
    for (const CtrlPlace &p : places)
        if (p.id == id)
            return ToPixels(p);
    return {};
}

// The object name is the id in decimal, so a control can be found by its number with Qt's own
// child search.
void PlaceCtrl(QWidget *control, int id, std::span<const CtrlPlace> places)
{
    ui::SetCtrlId(control, id);
    control->setObjectName(QString::number(id));
    control->setGeometry(PlaceOf(places, id));
}

// Strips blanks, tabs and line ends at both ends and keeps those inside: in " \tA B\r\n" the first
// other character is at 2 and the last at 4, so 3 characters are kept, "A B".
std::wstring Trimmed(const std::wstring &text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    // Text of blanks only has no first character to keep; without this test substr would be called
    // with npos and throw.
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}
PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }
void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

std::uint32_t DragFormat()
{
    // The system gives the same number for the same name in every process, so drags between
    // processes agree on it. A failed registration returns 0 and is tried again at the next call,
    // as it is after SetDragFormat(0).
    if (g_dragFormat == 0)
        g_dragFormat = RegisterClipboardFormatW(L"{f7333800-be23-702a-c0c1-84ee0dd4e3aa}");
    return g_dragFormat;
}
void SetDragFormat(std::uint32_t format) { g_dragFormat = format; }

bool Started() { return g_started; }
CSignalDlg *Pane() { return g_pane; }
int PaneDestructions() { return g_paneDestructions; }

// ---- Start and stop -----------------------------------------------------------------

std::int32_t Start(const EXPLORER_HOST_INFO *host)
{
    EnsureTexts();
    // A repeated start still succeeds but must not subscribe the events or register the agent,
    // menus and notifier a second time.
    if (g_started)
        return 1;
    // The host's record is copied, since HostFolder() reads it long after this call has returned.
    if (host)
        g_host = *host;
    for (const GUID *event : kEvents)
        RegisterMonitorEvent(event, &kSignalPluginGuid, &OnPluginEvent, nullptr);
    RegisterITVKWndAgent(&ViewMgr().Agent());
    RegisterSignalMenus();
    // Set before the notifier is registered below, so the first pushed notice already finds its
    // handler.
    Notifier().SetModifyHandler([](const std::wstring &id) {
        // Queued to the GUI thread; the pane may be gone by then.
        QMetaObject::invokeMethod(
            qApp, [id] {
                if (g_pane)
                    g_pane->OnSignalModified(id);
            },
            Qt::QueuedConnection);
    });
    RegisterLocalResourceINotifier(&Notifier());
    g_started = true;
    return 1;
}

std::int32_t Stop()
{
    if (!g_started)
        return 1;
    // Waits for a call in progress: afterwards the handler may go.
    UnRegisterLocalResourceINotifier(&Notifier());
    Notifier().SetModifyHandler(nullptr);
    // The pane goes while the agent and the menus are still registered, so its shutdown can still
    // use them. Events that come between here and the loop below find g_pane null and are ignored.
    DestroyPane();
    UnRegisterITVKWndAgent(&ViewMgr().Agent());
    UnregisterSignalMenus();
    for (const GUID *event : kEvents)
        RemoveMonitorEvent(event, &OnPluginEvent);
    g_started = false;
    return 1;
}

std::int32_t OnMainWndCreate()
{
    EnsureTexts();
    // A pane that already exists is kept and only announced again.
    if (!g_pane) {
        g_pane = new CSignalDlg(nullptr);
        // A pane that could not be created is taken down completely, so a later call starts
        // afresh; 0 tells the caller that there is no pane.
        if (!g_pane->Create()) {
            DestroyPane();
            return 0;
        }
    }
    PANE_INFO info;
    info.widget = g_pane;
    info.placement = kPaneBottom;
    info.paneKey = 2;
    signalcommon::RaisePluginEvent(EVENT_PANE_ADD, kSignalPluginGuid, &info, static_cast<std::int32_t>(sizeof info));
    // The buttons need the pane: AddButton returns at once without one and reads its visibility
    // for the checked bit.
    AddToolbarButton();
    AddEchoToolbarButton();
    g_pane->StartPane();
    return 1;
}

std::int32_t OnMainWndDestroy()
{
    DestroyPane();
    return 1;
}

// ---- Events ----------------------------------------------------------------------------

void OnPluginEvent(MONITOR_EVENT *event, void *)
{
    if (!event)
        return;
    if (Is(event->event, EVENT_MAIN_WND_CREATED)) {
        OnMainWndCreate();
        return;
    }
    const bool down = Is(event->event, EVENT_TOOLBAR_BUTTON_DOWN);
    if (down || Is(event->event, EVENT_TOOLBAR_BUTTON_UP)) {
        // The size is checked before the cast below; a record of another size is ignored, not read
        // as a button.
        if (!event->in || event->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
            return;
        const std::wstring &owner = static_cast<const TOOLBAR_BUTTON_INFO *>(event->in)->pluginId;
        if (owner == GuidText(kSignalPluginGuid)) {
            // A press shows the pane and its release hides it again only when
            // it was shown at the press: a press and release toggle it, and
            // the click between them leaves it to these two.
            if (down) {
                g_shownAtPress = g_pane && pluginkit::IsPluginPaneVisible(g_pane);
                g_pressed = true;
                AddToolbarButton(); // the checked bit of this moment, before the pane shows
                if (g_pane)
                    pluginkit::ShowPluginPane(g_pane, true);
            } else if (g_pressed) {
                // Cleared even when the pane has gone meanwhile, so the next click without a press
                // is not taken for part of this one. A release without a press never gets here and
                // changes nothing.
                g_pressed = false;
                if (g_pane && g_shownAtPress)
                    pluginkit::ShowPluginPane(g_pane, false);
            }
        } else if (down && owner == GuidText(EVENT_SIGNAL_ECHO_BUTTON)) {
            // A press on the preview button only adds it again; the switching is done in
            // OnToolbarButtonClick.
            AddEchoToolbarButton();
        }
        return;
    }
    if (Is(event->event, EVENT_DEVICE_ONLINE_STATUS)) {
        // Raised on the client core's message thread: copied and posted.
        if (g_pane && event->in && event->inSize == static_cast<std::int32_t>(sizeof(MSG_DEVICE_ONLINE_STATUS)))
            g_pane->PostOnlineStatus(*static_cast<const MSG_DEVICE_ONLINE_STATUS *>(event->in));
        return;
    }
    if (Is(event->event, EVENT_WALL_DROP_FORWARD)) {
        // The wall view raises it on the GUI thread and its record lives only
        // during the raise: the pane copies what it needs before returning.
        if (g_pane && event->in && QThread::currentThread() == g_pane->thread())
            g_pane->OnWallDropForward(static_cast<const DISPALYWALLDROPINFO *>(event->in));
        return;
    }
    if (Is(event->event, EVENT_GB28181_PLATFORM_STATE)) {
        // Raised on the client core's message thread with the pushed
        // message itself, which lives only during the raise: copied and posted.
        if (g_pane) {
            // Unlike an online status, a message that is missing or of another size is still
            // passed on, as null, so the pane hears of the event without its details.
            const bool whole =
                event->in && event->inSize == static_cast<std::int32_t>(sizeof(GB28181_PLATFORM_ON_OFFLINE_MSG));
            g_pane->PostPlatformState(whole ? static_cast<const GB28181_PLATFORM_ON_OFFLINE_MSG *>(event->in) : nullptr);
        }
        return;
    }
}

namespace {
// Empty means that no test has set a folder; setting an empty one brings the real folder back.
std::wstring &HostFolderOfTest()
{
    static std::wstring folder;
    return folder;
}
} // namespace

// The folder of the host's module rather than the plug-in's own: the tool bar pictures are looked
// for below it.
std::wstring HostFolder()
{
    if (!HostFolderOfTest().empty())
        return HostFolderOfTest();
    std::wstring folder;
    GetModuleFilePath(g_host.hostInstance, folder);
    return folder;
}

void SetHostFolderForTest(const std::wstring &folder) { HostFolderOfTest() = folder; }

// ---- Tool bar --------------------------------------------------------------------------

namespace {

// The shared part of both buttons. The sender is also the button's owner: its text is what
// OnPluginEvent compares on a press or release.
void AddButton(const GUID &sender, std::int32_t commandId, const wchar_t *textKey, const wchar_t *picture,
               std::int32_t position, std::int32_t group)
{
    if (!g_pane)
        return;
    // These three strings are named locals because the descriptor takes raw pointers to text and
    // module; they have to live until the event has been raised.
    const std::wstring text = Text(textKey);
    const std::wstring module = QString::fromStdString(plexa::os::LibraryFileName("QCL_SignalPlugin")).toStdWString();
    const std::wstring folder = HostFolder();
    TOOLBAR_BUTTON_DESC desc;
    desc.state = pluginkit::IsPluginPaneVisible(g_pane) ? kToolbarStateChecked : 0;
    desc.commandId = commandId;
    desc.text = text.c_str();
    // Folder and picture are joined without a separator, so HostFolder() has to end with one.
    desc.icon = QPixmap(QString::fromStdWString(folder + picture)); // null when missing: still added
    desc.click = &OnToolbarButtonClick;
    desc.getState = &GetToolbarButtonState;
    desc.group = group;
    desc.module = module.c_str();
    TOOLBAR_BUTTON_ADD add;
    add.kind = kToolbarAddButton;
    add.position = position;
    add.desc = &desc;
    signalcommon::RaisePluginEvent(EVENT_TOOLBAR_ADD_BUTTON, sender, &add, static_cast<std::int32_t>(sizeof add));
}

} // namespace

void AddToolbarButton()
{
    AddButton(kSignalPluginGuid, kPaneButton, L"IDD_DIALOG_SIGNAL", L"Skin/toolbar/signal.png", 0, 0);
}

// It is raised under an id of its own, not the plug-in's; that is how OnPluginEvent tells a press
// on this button from one on the pane button.
void AddEchoToolbarButton()
{
    AddButton(EVENT_SIGNAL_ECHO_BUTTON, kPreviewButton, L"IDS_STR_SIGNALECHO", L"Skin/toolbar/signalpreview.png", 14,
              1);
}

std::int32_t OnToolbarButtonClick(std::int32_t commandId, std::int32_t *, std::int32_t)
{
    // A click without a press (the keyboard) toggles the pane itself.
    if (commandId == kPaneButton && g_pane && !g_pressed)
        pluginkit::ShowPluginPane(g_pane, !pluginkit::IsPluginPaneVisible(g_pane));
    // Works for mouse and keyboard alike, as the preview button takes no part in the press and
    // release handling: each click asks for the opposite of what is shown now.
    if (commandId == kPreviewButton && g_pane)
        g_pane->OnPreviewToggle(!g_pane->PreviewShown());
    return 0;
}

std::int32_t GetToolbarButtonState(std::int32_t commandId, std::int32_t *state)
{
    if (!state)
        return 0;
    // Stays false without a pane and for an unknown command, so the button then shows unchecked.
    // Only the checked bit is changed below; the caller's other state bits are kept.
    bool on = false;
    if (commandId == kPaneButton)
        on = g_pane && pluginkit::IsPluginPaneVisible(g_pane);
    else if (commandId == kPreviewButton)
        on = g_pane && g_pane->PreviewShown();
    *state = on ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
    return 0;
}

// ---- Helpers of the views ---------------------------------------------------------------

void ShowStatusText(const std::wstring &text, const std::wstring &detail)
{
    STATUS_TEXT_INFO info;
    info.shown = text;
    info.detail = detail;
    info.colour = kStatusColour;
    signalcommon::RaisePluginEvent(EVENT_STATUS_TEXT, kSignalPluginGuid, &info, static_cast<std::int32_t>(sizeof info));
}

// Declared ahead because the function below uses it and its definition stands with the other
// openers.
std::function<bool(CDlgChnlProp &)> &ChannelDialogOpener();

// True means that a dialog was run, not that the operator saved anything; false means that the
// mode is not offered for this group. The group's prefix picks between the two dialogs.
bool ShowSignalPropertyDialog(int mode, const std::wstring &signalId, const std::wstring &groupId, QWidget *parent)
{
    if (!BeginsWith(groupId, kOutsidePrefix)) {
        RunSignalPropDialog(mode, groupId, signalId, parent);
        return true;
    }
    // Groups of outside platforms take mode 0 only; any other mode is refused before a dialog is
    // made.
    if (mode != 0)
        return false;
    // A channel of an outside video platform: its values, read-only.
    CDlgChnlProp dialog(mode, signalId, groupId, parent);
    // The opener may decline by returning false, and the dialog then runs as usual; the group and
    // server openers have no such choice.
    if (!ChannelDialogOpener() || !ChannelDialogOpener()(dialog))
        dialog.exec();
    return true;
}

// Fills the copy state of a selection seen from one group. Take the selection A and B in group G,
// with copies of A in G and H and none of B: A has a copy in G, B is missing, so a becomes false;
// b and c become false because A has a copy in G.
void QuerySignalCopyState(const std::wstring &groupId, const std::list<std::shared_ptr<TVK_RESOURCE>> &selection,
                          CopyState &state)
{
    const TVK_RES_TYPE type = 3;
    std::list<DEVICE_OPTION_VALUE> copies;
    std::wstring end;
    GetResourceCopy(&type, groupId, selection, copies, end, 3000);
    bool anyCopies = false, anyMissing = false, anyJoined = false, anyInGroup = false;
    for (const auto &r : selection) {
        if (!r)
            continue;
        // Tested before the copies are looked at, so a joined signal counts even when the answer
        // holds no copies.
        if (r->oid.find(L"intertvk") != std::wstring::npos)
            anyJoined = true;
        if (copies.empty())
            continue;
        const bool has = std::any_of(copies.begin(), copies.end(), [&](const auto &c) { return c.oid == r->oid; });
        const bool inGroup = std::any_of(copies.begin(), copies.end(),
                                         [&](const auto &c) { return c.oid == r->oid && c.value == groupId; });
        anyCopies |= has;
        anyInGroup |= inGroup;
        // A signal counts as missing when it has no copy at all or none in this group, so a
        // becomes true only when every record of the selection has a copy in groupId.
        anyMissing |= !has || !inGroup;
    }
    // Without a copy of any selected signal, a keeps the value the caller gave it, while b and c
    // are set in every case.
    if (anyCopies)
        state.a = !anyMissing;
    state.b = state.c = !anyJoined && !anyInGroup;
}

// ---- Answers of the operator -------------------------------------------------------------

namespace {
// An empty hook means the real message box; passing an empty function to ReplaceMessageBoxes
// restores it.
MessageHook &Hook()
{
    static MessageHook hook;
    return hook;
}
ResourceErrorHook &ErrorHook()
{
    static ResourceErrorHook hook;
    return hook;
}
} // namespace

namespace {
// An opener takes the place of exec(): it gets the finished dialog and drives it itself.
std::function<void(CSignalGroupDlg &)> &GroupDialogOpener()
{
    static std::function<void(CSignalGroupDlg &)> opener;
    return opener;
}
} // namespace

// The dialog lives on the stack until this returns, so an opener must not keep the reference.
void ShowSignalGroupDialog(int mode, const std::wstring &parentId, const std::wstring &groupId, QWidget *owner)
{
    CSignalGroupDlg dialog(mode, parentId, groupId, owner);
    if (GroupDialogOpener()) {
        GroupDialogOpener()(dialog);
        return;
    }
    dialog.exec();
}

std::function<bool(CDlgChnlProp &)> &ChannelDialogOpener()
{
    static std::function<bool(CDlgChnlProp &)> opener;
    return opener;
}
void ReplaceChannelDialogOpener(std::function<bool(CDlgChnlProp &)> opener)
{
    ChannelDialogOpener() = std::move(opener);
}

void ReplaceGroupDialogOpener(std::function<void(CSignalGroupDlg &)> opener)
{
    GroupDialogOpener() = std::move(opener);
}

namespace {
std::function<void(CDlgLoginZorq &)> &ServerDialogOpener()
{
    static std::function<void(CDlgLoginZorq &)> opener;
    return opener;
}
} // namespace

// Works as ShowSignalGroupDialog does, with its own opener: exactly one of the opener and exec()
// runs.
void ShowServerDialog(int mode, const std::wstring &serverId, const std::wstring &groupId, QWidget *owner)
{
    CDlgLoginZorq dialog(mode, serverId, groupId, owner);
    if (ServerDialogOpener()) {
        ServerDialogOpener()(dialog);
        return;
    }
    dialog.exec();
}

void ReplaceServerDialogOpener(std::function<void(CDlgLoginZorq &)> opener)
{
    ServerDialogOpener() = std::move(opener);
}

// The hook's return value stands for the button pressed, so it must be a value the caller of the
// question expects. The hook is not told the type, only text and caption.
int AskOrTell(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type)
{
    if (Hook())
        return Hook()(text, caption);
    return CSUIMsgBox(owner, text.c_str(), caption.c_str(), type);
}

void ReplaceMessageBoxes(MessageHook hook) { Hook() = std::move(hook); }

namespace {

// Whether a stored window shows one of the signals: the mode editor stores a
// window's signal as the source of its road's first hop, and the master
// refuses a window any of whose hops starts at a signal it does not hold, so
// every hop's source counts.
bool ShowsAny(const MODE_WINDOW_SET &set, const std::set<std::wstring> &shown)
{
    // Hops without a source are passed over, so an empty id among the signals cannot match every
    // unset hop.
    for (const MODE_WINDOW &w : set.window)
        for (const WND_SPATH_NODE &hop : w.spathroad)
            if (!hop.src.oid.empty() && shown.count(hop.src.oid))
                return true;
    return false;
}

// The mode's own windows are looked at first, then those of its slave modes. One hit is enough, so
// a mode is named once however many of its windows show the signals.
bool ModeShowsAny(const MODE_RESOURCE &mode, const std::set<std::wstring> &shown)
{
    if (ShowsAny(mode.windows, shown))
        return true;
    return std::any_of(mode.slaveModes.begin(), mode.slaveModes.end(),
                       [&](const SLAVE_MODE &slave) { return ShowsAny(slave.windows, shown); });
}

// The status's text without its closing stop: the question's sentence ends
// after it.
std::wstring StatusText(std::uint64_t status)
{
    std::wstring reason;
    // The low 32 bits are the status and the high 32 bits its second part: 0x0000000500000002 is
    // passed as 2 and 5.
    TVKStatus2StrEx(static_cast<unsigned>(status & 0xFFFFFFFFu), static_cast<unsigned>(status >> 32), reason);
    // A loop, since several closing characters may follow each other: "Timed out. " loses the
    // blank, then the stop, and becomes "Timed out".
    while (!reason.empty() && (reason.back() == L'.' || reason.back() == L'\u3002' || reason.back() == L' '))
        reason.pop_back();
    return reason;
}

// The paragraph of the question about the modes (GUI thread).
std::wstring ModesParagraph(const ModesShowing &modes, bool several)
{
    // An incomplete read must never look like "no mode shows it", so it is handled before the
    // names are looked at.
    if (!modes.read) {
        std::wstring reason;
        // From the most to the least definite reason: the list itself failed, one mode failed with
        // a status, one mode failed without a status, or the bound passed. For the last the bound
        // is rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, and a bound of 0
        // counts as 1 ms and gives 1.
        if (modes.status != 0)
            reason = StatusText(modes.status);
        else if (!modes.unreadMode.empty() && modes.unreadStatus != 0)
            reason = ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL_MODEWINDOWSUNREADWHY"),
                                        {modes.unreadMode, StatusText(modes.unreadStatus)});
        else if (!modes.unreadMode.empty())
            reason = ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL_MODEWINDOWSUNREAD"), {modes.unreadMode});
        else
            reason = ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL_MODESLATE"),
                                        {static_cast<long long>((std::max(modes.boundMs, 1) + 999) / 1000)});
        return ui::FormatLangText(
            Text(several ? L"IDS_STR_DELETESIGNALS_MODESUNREAD" : L"IDS_STR_DELETESIGNAL_MODESUNREAD"), {reason});
    }
    // Reached only after a complete read, so an empty list really means that no mode shows the
    // signals.
    if (modes.names.empty())
        return Text(several ? L"IDS_STR_DELETESIGNALS_NOMODE" : L"IDS_STR_DELETESIGNAL_NOMODE");
    constexpr std::size_t kMaxModes = 10;
    std::wstring list;
    for (std::size_t i = 0; i < modes.names.size() && i < kMaxModes; ++i)
        list += (i ? L", \"" : L"\"") + modes.names[i] + L"\"";
    // With 13 modes the first ten are named and the added text says 3 more.
    if (modes.names.size() > kMaxModes)
        list += L" " + ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL_MOREMODES"),
                                          {static_cast<long long>(modes.names.size() - kMaxModes)});
    return ui::FormatLangText(Text(several ? L"IDS_STR_DELETESIGNALS_MODES" : L"IDS_STR_DELETESIGNAL_MODES"), {list});
}

} // namespace

// For callers without a deadline of their own: the bound starts to run with this call.
ModesShowing FindModesShowingSignals(const std::vector<std::wstring> &signalIds)
{
    return FindModesShowingSignals(signalIds,
                                   std::chrono::steady_clock::now() + std::chrono::milliseconds(kModesReadBoundMs));
}

ModesShowing FindModesShowingSignals(const std::vector<std::wstring> &signalIds,
                                     std::chrono::steady_clock::time_point deadline)
{
    ModesShowing out;
    const std::set<std::wstring> shown(signalIds.begin(), signalIds.end());
    std::list<std::shared_ptr<TVK_RESOURCE>> modes;
    // The low half alone decides about success; the whole value is kept because StatusText needs
    // both halves.
    if (const std::uint64_t status = EnumLocalResourceByType(RT_MODE, modes); (status & 0xFFFFFFFFu) != 0) {
        out.status = status;
        return out;
    }
    // The list carries no windows: the modes the store holds without them are
    // read in one request, in the list's order.
    std::list<const std::wstring *> unread;
    // The list points at the ids inside the records of modes, so modes must stay alive and
    // unchanged until the request below is done.
    for (const auto &m : modes)
        if (m && !std::dynamic_pointer_cast<MODE_RESOURCE>(m))
            unread.push_back(&m->oid);
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> details;
    // A mode missing from the answer is not an error here; the loop below asks for it alone.
    if (!unread.empty())
        FindLocalMultiResourceDetailByIDEx(RT_MODE, unread, details);
    for (const auto &m : modes) {
        if (!m)
            continue;
        auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(m);
        if (!mode) {
            if (auto d = details.find(m->oid); d != details.end())
                mode = std::dynamic_pointer_cast<MODE_RESOURCE>(d->second);
        }
        if (!mode) {
            // Left out of the answer: deleted meanwhile, or not read. Asked
            // alone, within the read's bound; one not read ends the read.
            if (std::chrono::steady_clock::now() >= deadline) {
                // Names found so far are dropped: a partial list would read as the complete one.
                out.names.clear();
                return out; // the bound passed: the waiting side has said so
            }
            std::shared_ptr<TVK_RESOURCE> one;
            std::uint64_t why = 0;
            const LocalLookup found = LookUpLocalResourceDetailByID(RT_MODE, m->oid, one, &why);
            // A mode deleted since the list was read cannot show anything, so it does not spoil
            // the read.
            if (found == LocalLookup::kNotFound)
                continue;
            // A record that was found but is not a mode with windows counts as unread too, the
            // same as a failed lookup.
            mode = std::dynamic_pointer_cast<MODE_RESOURCE>(one);
            if (found != LocalLookup::kFound || !mode) {
                out.unreadMode = m->name;
                out.unreadStatus = why;
                out.names.clear();
                return out;
            }
        }
        if (ModeShowsAny(*mode, shown))
            out.names.push_back(mode->name);
    }
    // Set only here, after every mode was checked or found deleted; all the early returns leave
    // the result marked as not read.
    out.read = true;
    return out;
}

// One question at a time: Start() runs the read on the worker and the timer beside it. Whichever
// ends first calls Finish(), which asks the operator; the other is then ignored.
DeleteQuestion::DeleteQuestion(QObject *parent, std::chrono::milliseconds bound)
    : QObject(parent), m_bound(bound), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"delete question")),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Carries only the bound, so ModesParagraph comes to its last reason, that the read took
        // too long.
        ModesShowing late;
        late.boundMs = static_cast<int>(m_bound.count());
        Finish(m_ticket, late);
    });
}

DeleteQuestion::~DeleteQuestion()
{
    // Override cursors are stacked, so each one set needs exactly one restore. m_waiting is true
    // just from the set in Start() to its restore.
    if (m_waiting)
        QGuiApplication::restoreOverrideCursor();
    // No answer reaches this object once it goes; a read still running is
    // waited for as the panes' own workers are.
    m_worker->Stop();
}

// Can still be true after the question was asked: when the bound passes, the read goes on in the
// worker until it ends by itself.
bool DeleteQuestion::Reading() const { return m_worker->Busy(); }

bool DeleteQuestion::Start(std::vector<std::wstring> signalIds, std::function<void(const ModesShowing &)> ask)
{
    // Pending lasts longer than waiting: it also covers the time the question is on the screen, so
    // a second delete is refused until the first is answered.
    if (m_pending)
        return false;
    // Tells the answers apart. If read 1 outlasts its bound and a new delete starts as 2, the late
    // answer of 1 does not match and cannot stand in for that of 2.
    const std::uint64_t ticket = ++m_ticket;
    // Taken here and not in the job, so time spent queued behind an earlier read counts against
    // the bound, just as it does for the timer.
    const auto deadline = std::chrono::steady_clock::now() + m_bound;
    m_ask = std::move(ask);
    m_pending = true;
    m_waiting = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_timer->start(m_bound);
    const bool posted = m_worker->Post<ModesShowing>(
        [signalIds = std::move(signalIds), deadline] { return FindModesShowingSignals(signalIds, deadline); },
        [this, ticket](ModesShowing modes) { Finish(ticket, modes); });
    if (!posted) {
        // The worker is stopping: the pane is going, nothing is asked.
        m_timer->stop();
        QGuiApplication::restoreOverrideCursor();
        m_waiting = false;
        m_pending = false;
        m_ask = nullptr;
    }
    return posted;
}

void DeleteQuestion::Finish(std::uint64_t ticket, const ModesShowing &modes)
{
    // A read whose question was already asked (its bound passed) is dropped.
    if (ticket != m_ticket || !m_waiting)
        return;
    m_timer->stop();
    // Ended before the question is asked: a message box runs its own event loop, and a late answer
    // arriving there must be turned away by the test above.
    m_waiting = false;
    QGuiApplication::restoreOverrideCursor();
    // Moved into a local because the question may outlive this object: if the pane is closed while
    // the box is open, m_ask goes with it, but the running function must not.
    const std::function<void(const ModesShowing &)> ask = std::move(m_ask);
    m_ask = nullptr;
    // Tells after the question whether this object still exists; m_pending may be written only
    // then.
    QPointer<DeleteQuestion> self(this);
    if (ask)
        ask(modes);
    if (self)
        m_pending = false;
}

// Returns the box's answer as it is; the caller compares it with the Yes button. One name gets the
// singular texts, any other number the plural ones.
int AskDeleteSignals(QWidget *owner, const std::vector<std::wstring> &names, const ModesShowing &modes)
{
    constexpr std::size_t kMaxNames = 10;
    if (names.size() == 1)
        return AskOrTell(owner,
                         ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL"), {names.front(), ModesParagraph(modes, false)}),
                         ui::FormatLangText(Text(L"IDS_STR_DELETESIGNAL_CAPTION"), {names.front()}),
                         ui::MB_YESNO | ui::MB_ICONQUESTION);
    std::wstring list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Ten names are listed and a line of dots stands for the rest; the count in the sentence
        // and the caption is still the full number, 12 for 12 signals.
        if (i == kMaxNames) {
            list += L"\n...";
            break;
        }
        list += (i ? L"\n\"" : L"\"") + names[i] + L"\"";
    }
    const auto count = static_cast<long long>(names.size());
    return AskOrTell(owner, ui::FormatLangText(Text(L"IDS_STR_DELETESIGNALS"), {count, list, ModesParagraph(modes, true)}),
                     ui::FormatLangText(Text(L"IDS_STR_DELETESIGNALS_CAPTION"), {count}),
                     ui::MB_YESNO | ui::MB_ICONQUESTION);
}
void ReplaceResourceErrorWindow(ResourceErrorHook hook) { ErrorHook() = std::move(hook); }

void ResourceErrors::Add(std::uint64_t result, const std::wstring &errorId)
{
    // Only the low half decides about failure, so a result can be added unchecked and a success
    // leaves no trace.
    if (static_cast<std::uint32_t>(result) == 0)
        return;
    ++m_failures;
    m_last = result;
    std::list<RESOURCE_ERROR_INFO> list;
    // This is a request of its own, which is why PostResourceSave calls Add inside the worker's
    // job and leaves only Show() for afterwards.
    GetResourceErrorInfoSTL(errorId, list, 3000, nullptr);
    // Moves the entries behind those of earlier failures, so one window can show them all; the
    // result code kept is that of the last failure.
    m_list.splice(m_list.end(), list);
}

bool PostResourceSave(pluginkit::RequestWorker &worker, int mode, int type, const std::wstring &groupId,
                      std::list<std::shared_ptr<TVK_RESOURCE>> records,
                      std::function<void(std::shared_ptr<ResourceErrors>)> done)
{
    // The job owns the shared records, so the raw pointers it passes on stay valid during the
    // request even if the dialog that made them has closed. False means that the worker did not
    // take the job, and done is then not called.
    return worker.Post<std::shared_ptr<ResourceErrors>>(
        [records = std::move(records), mode, type, groupId] {
            auto errors = std::make_shared<ResourceErrors>();
            const TVK_RES_TYPE resourceType = type;
            std::list<TVK_RESOURCE *> list;
            for (const auto &r : records)
                list.push_back(r.get());
            std::wstring end;
            // Mode 1 adds the records to groupId; every other mode modifies them, and the group is
            // not used.
            const std::uint64_t result = mode == 1 ? AddResourceSTL(&resourceType, groupId, list, end, 3000)
                                                   : ModifyResourceSTL(&resourceType, list, end, 3000);
            // The object is made in either case, so done gets one even after a success, and its
            // Show() then does nothing.
            errors->Add(result, end);
            return errors;
        },
        std::move(done));
}

void ResourceErrors::Show() const
{
    // Callers may call Show() after every request without testing for failures.
    if (m_failures == 0)
        return;
    if (ErrorHook()) {
        ErrorHook()(m_last, m_list, m_failures);
        return;
    }
    const std::wstring language = L"CHS";
    ShowErrorResSUIWnd(m_last, &m_list, nullptr, false, &language);
}

std::shared_ptr<ResourceErrors> RemoveSignalsFromGroups(const std::map<std::wstring, std::list<std::wstring>> &byGroup)
{
    // One request per group, and a failed one does not stop the rest: its errors are collected and
    // the next group follows. Signals under the empty key are removed by id alone, the others only
    // from the named group.
    auto errors = std::make_shared<ResourceErrors>();
    const TVK_RES_TYPE type = 3;
    for (const auto &[group, ids] : byGroup) {
        std::wstring end;
        const std::uint64_t result =
            group.empty() ? RemoveResourceByIDSTL(type, ids, end, 3000) : RemoveResourceByIDAndGroupSTL(&type, ids, group, end, 3000);
        errors->Add(result, end);
    }
    return errors;
}

std::shared_ptr<ResourceErrors> CopySignalsToGroups(const std::list<std::wstring> &groups,
                                                    const std::list<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    auto errors = std::make_shared<ResourceErrors>();
    const TVK_RES_TYPE type = 3;
    std::wstring end;
    // Add takes end by reference and reads it only after the inner call has returned, so it sees
    // the id which that call filled in.
    errors->Add(CopyResourceToGroup(&type, groups, resources, end, 3000), end);
    return errors;
}

// Shows nothing itself and returns plain values, so the request can run on a worker and
// TellKvmRefresh can show the outcome on the GUI thread. The count means something only when the
// result is a success.
KvmRefresh RefreshKvmDevices(const std::wstring &signalId)
{
    std::list<TVK_RESOURCE_PTR> devices;
    std::wstring end;
    KvmRefresh out;
    out.result = EnumKvmBoxDevice(3, signalId, &devices, &end, 5000);
    out.count = static_cast<int>(devices.size());
    return out;
}

void TellKvmRefresh(QWidget *owner, const KvmRefresh &refresh)
{
    // A successful refresh that found no devices is told as well, with the count 0.
    if (static_cast<std::uint32_t>(refresh.result) == 0) {
        AskOrTell(owner, ui::FormatLangText(Text(L"IDS_TIP_REFRESHKVM"), {static_cast<long long>(refresh.count)}), L"",
                  ui::MB_ICONINFORMATION);
        return;
    }
    // A failed refresh is said with the master's reason: it found nothing
    // to refresh, and the operator would otherwise not know.
    std::wstring reason;
    TVKStatus2StrEx(static_cast<unsigned>(refresh.result & 0xFFFFFFFFu), static_cast<unsigned>(refresh.result >> 32),
                    reason);
    AskOrTell(owner, ui::FormatLangText(Text(L"IDS_TIP_REFRESHKVM_FAILED"), {reason}), L"", ui::MB_ICONWARNING);
}

} // namespace signalplugin
