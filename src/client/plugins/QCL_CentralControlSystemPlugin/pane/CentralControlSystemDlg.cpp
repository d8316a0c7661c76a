// The central-control pane (see CentralControlSystemDlg.h).
#include "pane/CentralControlSystemDlg.h"
#include "config/CentralHostResDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QPainter>

namespace centralctl {

namespace {

const std::wstring kLanguage = L"CHS";

// Runs before each menu is built, but registers the template only the first time. The labels given
// here are provisional: BuildContextMenu replaces all four with the texts of the current language.
// A plain static flag is enough because the pane lives on the GUI thread alone.
void RegisterCentralMenu()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using ui::MenuTemplateItem;
    ui::RegisterMenuResource(kCentralMenu, {
                                               {ui::MF_STRING, kCmdControl, L"开关", {}},
                                               {ui::MF_SEPARATOR, 0, L"", {}},
                                               {ui::MF_STRING, kCmdAdd, L"添加", {}},
                                               {ui::MF_STRING, kCmdViewOrModify, L"查看/修改", {}},
                                               {ui::MF_STRING, kCmdDelete, L"删除", {}},
                                           });
}

void LogMissing(const wchar_t *what)
{
    LogHelper::GetInstance()->Info(L"CentralControlPane", __LINE__, L"{} is not installed", std::wstring(what));
}

} // namespace

// Built on the first call and then shared, so the pane's list and the copies made for the host
// dialog come from one manager.
pluginkit::CVPluginResourceMgr &CentralMgr()
{
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CCentralCtrlFactory>(L"", false));
    return manager;
}

// ---- Life -------------------------------------------------------------------------------------------

CCentralControlSystemDlg::CCentralControlSystemDlg(QWidget *parent)
    : CDevicePane(RT_CREATOR, CentralMgr(), L"central control pane", parent)
{
    // Only IDYES counts as consent; any other way of leaving the box returns false.
    askDelete = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_STR_DELETESELECTED", L"Delete the selected hosts?");
        const std::wstring caption = Text(L"IDS_STR_ASK", L"Question");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &kLanguage);
    };
    // The dialog lives on the stack and exec() blocks until it closes, so the record outlives it.
    // Its result is ignored: the list changes when the master's push arrives, not when the dialog
    // ends.
    runHostDialog = [](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &host) {
        CCentralHostResDlg dialog(mode, host, nullptr);
        dialog.exec();
    };
    // The caller gets a bare pointer and must delete it; OnMenuControl does so as soon as the view
    // closes, rather than leaving it to the Qt parent.
    makeControlView = [](QWidget *pane, const std::shared_ptr<const CENTRAL_RESOURCE> &host) -> QDialog * {
        return new CCentralConfigOverallDlg(pane, host);
    };

    // The title has to be set before InitList, which is given windowTitle() as the list's caption.
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DLG_CENTROL_CONTROL", L"中控设备")));
    m_list = new CCentralControlListCtrl(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setWindowTitle(QStringLiteral("Matrix list"));
    InitList(m_list, kHostListId, kPaneMargin, windowTitle().toStdWString());
    SetEmptyText(Text(L"IDS_STR_NO_CENTRAL_HOST", L"No central-control host is configured."),
                 Text(L"IDS_STR_CENTRAL_HOST_UNREAD", L"The central-control hosts could not be read from the master: %s"));
    m_list->SetBorder(false);
    m_list->SetFixedRowHeight();
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (SelectedResource())
            OnMenuControl();
    });
}

CCentralControlSystemDlg::~CCentralControlSystemDlg()
{
    // The view goes first, while the pane and its list still exist. As a Qt child of the pane it
    // would otherwise be destroyed only by the QWidget base, after this class's members are gone.
    // With no view open the pointer is null and the delete does nothing.
    delete m_controlDlg.data();
    m_controlHost.reset();
    Shutdown();
}

// Returns the record as its base type, or null; each command checks for null itself because
// OnCommand can be reached without the menu's greying.
std::shared_ptr<TVK_RESOURCE> CCentralControlSystemDlg::SelectedResource() const
{
    return m_list ? m_list->GetSelectedResource() : nullptr;
}

// ---- Menu -------------------------------------------------------------------------------------------

std::unique_ptr<CSUIMenu> CCentralControlSystemDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    if (!viewportPoint)
        return nullptr; // the menu key shows nothing
    // A click selects the row under it; on empty space nothing stays selected.
    const int row = m_list->HitTest(*viewportPoint);
    // Cleared before the hit test's result is applied, so a row below 0 (empty space) leaves no
    // selection behind and the greying further down sees that.
    m_list->clearSelection();
    if (row >= 0)
        m_list->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RegisterCentralMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(kCentralMenu))
        return nullptr;
    // Each command is matched by its id, so the order here need not follow the template. The last
    // argument looks up the text by key and falls back to the given label.
    pluginkit::SetMenuLabels(menu.get(),
                             {
                                 {kCmdAdd, L"ID_CENTRAL_MENU_ADD", L"添加"},
                                 {kCmdViewOrModify, L"ID_CENTRAL_MENU_VIEW_OR_MODIFY", L"查看/修改"},
                                 {kCmdDelete, L"ID_CENTRAL_MENU_DELETE", L"删除"},
                                 {kCmdControl, L"ID_CENTRAL_MENU_CONTROL", L"开关"},
                             },
                             [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); });
    // This must come after the selection has moved to the clicked row, or the menu would reflect
    // the previous one. On empty space three commands are greyed and only Add can be chosen.
    if (!SelectedResource())
        for (unsigned id : {kCmdViewOrModify, kCmdDelete, kCmdControl})
            menu->EnableMenuItem(id, ui::MF_BYCOMMAND | ui::MF_GRAYED);
    m_list->setFocus();
    return menu;
}

void CCentralControlSystemDlg::OnCommand(unsigned command)
{
    switch (command) {
    case kCmdAdd: OnMenuAdd(); break;
    case kCmdViewOrModify: OnMenuViewOrModify(); break;
    case kCmdDelete: OnMenuDelete(); break;
    case kCmdControl: OnMenuControl(); break;
    default: break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------------

void CCentralControlSystemDlg::OnMenuAdd()
{
    // Starts from an empty record that belongs to no store. Nothing is inserted here; a new host
    // shows up in the list through the store's notifier.
    auto host = std::make_shared<CENTRAL_RESOURCE>();
    if (runHostDialog)
        runHostDialog(kHostAdd, host);
}

void CCentralControlSystemDlg::OnMenuViewOrModify()
{
    const auto selected = SelectedResource();
    if (!selected)
        return;
    // A copy: the dialog edits it in place, and the store's record must stay
    // what the master holds until the master's push replaces it.
    auto host = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(CentralMgr().CloneResourceDetail(selected->oid));
    // Null both when the store gave no copy and when the record is not a central-control host;
    // either way no dialog opens.
    if (!host)
        return;
    // Replaces whatever channels were stored by kind and position before the dialog sees them: the
    // second light, for example, becomes 65536 + 2 = 65538. Only the copy is touched.
    NumberCentralChannels(*host);
    if (runHostDialog)
        runHostDialog(kHostModify, host);
}

// The kit's device pane does the work; this class supplies the question (askDelete) and the
// failure window (showResourceFailure) as hooks set in the constructor.
void CCentralControlSystemDlg::OnMenuDelete() { DeleteSelected(true); }

void CCentralControlSystemDlg::OnMenuControl()
{
    const auto selected = SelectedResource();
    if (!selected)
        return;
    // The store's detailed record as it is now: the row keeps the record
    // its last change brought, which need not hold the host's items (a
    // host added without them and given them later).
    std::shared_ptr<const CENTRAL_RESOURCE> host;
    std::shared_ptr<TVK_RESOURCE> detail;
    if (FindLocalResourceDetailByID(RT_CREATOR, selected->oid, detail))
        host = std::dynamic_pointer_cast<const CENTRAL_RESOURCE>(detail);
    // Without a detailed record the row's own record still opens the view, possibly with fewer
    // items.
    if (!host)
        host = std::dynamic_pointer_cast<const CENTRAL_RESOURCE>(selected);
    if (!host)
        return;
    if (!makeControlView) {
        LogMissing(L"the switching view");
        return;
    }
    // The host is remembered beside the view because OnCentralControlState compares pushed ids
    // with it.
    if (!m_controlDlg) {
        m_controlDlg = makeControlView(this, host);
        m_controlHost = host;
    }
    if (!m_controlDlg)
        return;
    // exec() runs a nested event loop, so state lists posted by the module still reach
    // OnCentralControlState while this call waits.
    m_controlDlg->exec();
    // The view is not kept for reuse: the next opening builds a new one from the record the store
    // holds then. Clearing the host as well makes later pushes return at once.
    delete m_controlDlg.data();
    m_controlDlg = nullptr;
    m_controlHost.reset();
}

// ---- Pushes -----------------------------------------------------------------------------------------

void CCentralControlSystemDlg::OnCentralControlState(const CentralStateList &records)
{
    if (!m_controlDlg || !m_controlHost)
        return;
    for (const auto &message : records) {
        // Records that are not resource messages, or that carry another type of resource, end up
        // as a null host and are skipped without stopping the loop.
        const auto *pushed = dynamic_cast<const MSG_RESOURCE *>(message.get());
        auto host = pushed ? std::dynamic_pointer_cast<const CENTRAL_RESOURCE>(pushed->resource) : nullptr;
        // The view and its host are tested again for each record, because sendEvent runs the
        // view's handler before it returns and that handler could end the view.
        if (!host || !m_controlDlg || !m_controlHost || host->oid != m_controlHost->oid)
            continue;
        // The event may live on the stack because sendEvent is synchronous and takes no ownership;
        // postEvent would need one on the heap.
        CCentralStateEvent state(host);
        QCoreApplication::sendEvent(m_controlDlg.data(), &state);
    }
}

} // namespace centralctl
