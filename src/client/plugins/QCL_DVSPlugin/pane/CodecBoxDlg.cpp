// The distribution-box pane (see CodecBoxDlg.h).
#include "pane/CodecBoxDlg.h"
#include "dialogs/DlgOnOff.h"
#include "dialogs/DlgPDX.h"
#include "dialogs/DvsPlugin.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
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
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

namespace dvsplugin {

namespace {


// Menu commands and double clicks on the box list are turned here into a dialog, a deletion or a
// reload. The selected list entry serves only for its id; the detailed record is fetched when a
// command runs, read-only for switching and as a clone for modifying. Dialogs and messages go
// through function members that the constructor fills, so a replacement has to be assigned after
// construction and before the command.
void RegisterDvsMenu()
{
    // A plain flag is enough because the pane runs on the GUI thread only. Later menus reuse the
    // one registration under kDvsMenu.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The items' words are set from their keys as the menu opens.
    ui::RegisterMenuResource(kDvsMenu, {
                                           {ui::MF_STRING, kCmdSwitch, L"", {}},
                                           {ui::MF_SEPARATOR, 0, L"", {}},
                                           {ui::MF_STRING, kCmdAdd, L"", {}},
                                           {ui::MF_STRING, kCmdModify, L"", {}},
                                           {ui::MF_STRING, kCmdDelete, L"", {}},
                                           {ui::MF_SEPARATOR, 0, L"", {}},
                                           {ui::MF_STRING, kCmdRefresh, L"", {}},
                                       });
}

// Called when a dialog member is empty. Calling an empty std::function would throw, so the command
// logs the gap and ends instead.
void LogMissing(const wchar_t *what)
{
    LogHelper::GetInstance()->Info(L"DvsPane", __LINE__, L"{} is not installed", std::wstring(what));
}

} // namespace

pluginkit::CVPluginResourceMgr &DvsMgr()
{
    // Built at the first call, at the latest when the pane's constructor passes it to its base.
    // OnMenuModify clones through this same object.
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CDvsFactory>(L"", false));
    return manager;
}

// ---- Life -------------------------------------------------------------------------------------------

CCodecBoxDlg::CCodecBoxDlg(QWidget *parent) : CDevicePane(RT_DVS, DvsMgr(), L"distribution box pane", parent)
{
    // Only IDYES lets the deletion go on; another answer, such as No, gives false.
    askDelete = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_STR_DELETESELECTED", L"Delete the selected boxes?");
        const std::wstring caption = Text(L"IDS_CONFIRM", L"Confirm");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    // ResultLanguage returns a reference to a static string, so the address passed here stays
    // valid after the call returns.
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    // exec() blocks until the dialog is closed, so the dialog can live on the stack and the menu
    // command returns only afterwards.
    runBoxDialog = [](const std::shared_ptr<DVS_RESOURCE> &box) {
        CDlgPDX dialog(box, nullptr);
        dialog.exec();
    };
    runSwitchDialog = [](const std::shared_ptr<const DVS_RESOURCE> &box) {
        CDlgOnOff dialog(box, nullptr);
        dialog.exec();
    };

    setWindowTitle(QText(L"IDC_PLUGIN_NAME_PDX", L"Distribution box"));
    // The pane is the list's Qt parent and deletes it; m_list is a plain pointer that does not own
    // it.
    m_list = new CCodecBoxListCtrl(RT_DVS, QColor(52, 52, 52), QColor(Qt::white), this);
    m_list->setWindowTitle(QStringLiteral("dvs list"));
    InitList(m_list, kBoxListId, 0, Text(L"IDS_STR_ITEMTIPS", L"Distribution boxes"));
    SetEmptyText(Text(L"IDS_STR_NO_DVS", L"No power distribution box is configured."),
                 Text(L"IDS_STR_DVS_UNREAD", L"The power distribution boxes could not be read from the master: %s"));
    // The clicked index is ignored and the selection decides, so a double click with nothing
    // selected does nothing.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (m_list->GetSelectedResource())
            OnMenuSwitch();
    });
}

// Goes from the selected entry's id to the store's detailed record. The result is null when
// nothing is selected, when the store has no detail for that id, or when the record found is not a
// DVS_RESOURCE, so callers need a single null test.
std::shared_ptr<const DVS_RESOURCE> CCodecBoxDlg::SelectedDetail() const
{
    const auto selected = m_list ? m_list->GetSelectedResource() : nullptr;
    if (!selected)
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> detail;
    if (!FindLocalResourceDetailByID(RT_DVS, selected->oid, detail))
        return nullptr;
    return std::dynamic_pointer_cast<const DVS_RESOURCE>(detail);
}

// ---- Menu -------------------------------------------------------------------------------------------

std::unique_ptr<CSUIMenu> CCodecBoxDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    if (!viewportPoint)
        return nullptr; // the menu key shows nothing
    // Has to come before LoadMenuW, which looks the menu up by its id.
    RegisterDvsMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(kDvsMenu))
        return nullptr;
    pluginkit::SetMenuLabels(menu.get(),
                             {
                                 {kCmdSwitch, L"ID_DVSMENU_VIEW", L"开关"},
                                 {kCmdAdd, L"ID_DVSMENU_NEW", L"添加"},
                                 {kCmdModify, L"ID_DVSMENU_MODIFY", L"修改"},
                                 {kCmdDelete, L"ID_DVSMENU_DELETE", L"删除"},
                                 {kCmdRefresh, L"ID_DVSMENU_REFRESH", L"刷新"},
                             },
                             [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); });
    // Add and refresh stay enabled because they need no selected box.
    if (!m_list->GetSelectedResource())
        for (unsigned id : {kCmdSwitch, kCmdModify, kCmdDelete})
            menu->EnableMenuItem(id, ui::MF_BYCOMMAND | ui::MF_GRAYED);
    m_list->setFocus();
    // Comes after the greying by selection, and nothing here changes an item afterwards, so what
    // the role rule greys stays grey.
    pluginkit::EditMenuByUserRole(menu.get());
    return menu;
}

// Unknown ids are ignored. Switch and modify test the selection again themselves, so they do not
// rely on the menu having greyed them.
void CCodecBoxDlg::OnCommand(unsigned command)
{
    switch (command) {
    case kCmdSwitch: OnMenuSwitch(); break;
    case kCmdAdd: OnMenuAdd(); break;
    case kCmdModify: OnMenuModify(); break;
    case kCmdDelete: OnMenuDelete(); break;
    case kCmdRefresh: OnMenuRefresh(); break;
    default: break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------------

void CCodecBoxDlg::OnMenuSwitch()
{
    // Fetched only now: if the box left the store while the menu was open, this is null and the
    // command ends without a message.
    const auto box = SelectedDetail();
    if (!box)
        return;
    if (!runSwitchDialog) {
        LogMissing(L"the switching dialog");
        return;
    }
    runSwitchDialog(box);
}

void CCodecBoxDlg::OnMenuAdd()
{
    if (!runBoxDialog) {
        LogMissing(L"the box dialog");
        return;
    }
    runBoxDialog(nullptr);
}

void CCodecBoxDlg::OnMenuModify()
{
    const auto selected = m_list->GetSelectedResource();
    if (!selected)
        return;
    // A copy of the whole record: the dialog edits only some fields, and the
    // master stores what it is sent, so the schedules must travel back.
    auto box = std::dynamic_pointer_cast<DVS_RESOURCE>(DvsMgr().CloneResourceDetail(selected->oid));
    // Null when no clone could be made or the clone has another type. Going on would open the
    // dialog in its adding mode, since a null record means a new box.
    if (!box)
        return;
    if (!runBoxDialog) {
        LogMissing(L"the box dialog");
        return;
    }
    runBoxDialog(box);
}

// The key is queried when the command runs, not when the menu opens. With Ctrl down the argument
// is false, which skips the question.
void CCodecBoxDlg::OnMenuDelete()
{
    // Ctrl held deletes without the question.
    DeleteSelected(!IsKeyDown(VK_CONTROL));
}

void CCodecBoxDlg::OnMenuRefresh() { m_list->LoadResources(false); }

} // namespace dvsplugin
