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

constexpr unsigned kRequestTimeoutMs = 3000;

void RegisterDvsMenu()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ui::RegisterMenuResource(kDvsMenu, {
                                           {ui::MF_STRING, kCmdSwitch, L"开关", {}},
                                           {ui::MF_SEPARATOR, 0, L"", {}},
                                           {ui::MF_STRING, kCmdAdd, L"添加", {}},
                                           {ui::MF_STRING, kCmdModify, L"修改", {}},
                                           {ui::MF_STRING, kCmdDelete, L"删除", {}},
                                           {ui::MF_SEPARATOR, 0, L"", {}},
                                           {ui::MF_STRING, kCmdRefresh, L"刷新", {}},
                                       });
}

void LogMissing(const wchar_t *what)
{
    LogHelper::GetInstance()->Info(L"DvsPane", __LINE__, L"{} is not installed", std::wstring(what));
}

} // namespace

pluginkit::CVPluginResourceMgr &DvsMgr()
{
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CDvsFactory>(L"", false));
    return manager;
}

// ---- Life -------------------------------------------------------------------------------------------

CCodecBoxDlg::CCodecBoxDlg(QWidget *parent)
    : QWidget(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"distribution box pane"))
{
    askDelete = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_STR_DELETESELECTED", L"Delete the selected boxes?");
        const std::wstring caption = Text(L"IDS_STR_ASK", L"Question");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    runBoxDialog = [](const std::shared_ptr<DVS_RESOURCE> &box) {
        CDlgPDX dialog(box, nullptr);
        dialog.exec();
    };
    runSwitchDialog = [](const std::shared_ptr<const DVS_RESOURCE> &box) {
        CDlgOnOff dialog(box, nullptr);
        dialog.exec();
    };

    setWindowTitle(QString::fromStdWString(Text(L"IDC_PLUGIN_NAME_PDX", L"Distribution box")));
    DvsMgr().CreateNotifier(this);
    m_list = new CCodecBoxListCtrl(RT_DVS, QColor(52, 52, 52), QColor(Qt::white), this);
    ui::SetCtrlId(m_list, kBoxListId);
    m_list->setWindowTitle(QStringLiteral("dvs list"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Small icons: one column of names without header.
    m_list->header()->setStretchLastSection(true);
    m_list->header()->hide();
    m_list->InitImageList();
    m_list->SetResourceMgr(&DvsMgr());
    m_list->SetTipText(Text(L"IDS_STR_ITEMTIPS", L"Distribution boxes"));
    m_list->LoadResources(false);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { ShowContextMenu(p); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        if (m_list->GetSelectedResource())
            OnMenuSwitch();
    });
}

CCodecBoxDlg::~CCodecBoxDlg()
{
    m_worker->Stop();
    DvsMgr().DestroyNotifier();
    if (m_list)
        m_list->SetResourceMgr(nullptr);
}

void CCodecBoxDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_list)
        m_list->setGeometry(rect());
}

void CCodecBoxDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(L"clr_bk_body")));
}

void CCodecBoxDlg::keyPressEvent(QKeyEvent *event)
{
    // A docked pane is no dialog: Enter and Esc do not close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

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
    RegisterDvsMenu();
    auto menu = std::make_unique<CSUIMenu>();
    if (!menu->LoadMenuW(kDvsMenu))
        return nullptr;
    static const struct {
        unsigned id;
        const wchar_t *key, *fallback;
    } kLabels[] = {
        {kCmdSwitch, L"ID_DVSMENU_VIEW", L"开关"},     {kCmdAdd, L"ID_DVSMENU_NEW", L"添加"},
        {kCmdModify, L"ID_DVSMENU_MODIFY", L"修改"},   {kCmdDelete, L"ID_DVSMENU_DELETE", L"删除"},
        {kCmdRefresh, L"ID_DVSMENU_REFRESH", L"刷新"},
    };
    for (const auto &l : kLabels)
        menu->ModifyMenuW(l.id, ui::MF_BYCOMMAND | ui::MF_STRING, l.id, Text(l.key, l.fallback).c_str());
    if (!m_list->GetSelectedResource())
        for (unsigned id : {kCmdSwitch, kCmdModify, kCmdDelete})
            menu->EnableMenuItem(id, ui::MF_BYCOMMAND | ui::MF_GRAYED);
    m_list->setFocus();
    pluginkit::EditMenuByUserRole(menu.get());
    return menu;
}

void CCodecBoxDlg::ShowContextMenu(std::optional<QPoint> viewportPoint)
{
    std::unique_ptr<CSUIMenu> menu = BuildContextMenu(viewportPoint);
    if (!menu)
        return;
    const QPoint global = m_list->viewport()->mapToGlobal(*viewportPoint);
    const int command = menu->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, global.x(), global.y(), this);
    if (command > 0)
        OnCommand(static_cast<unsigned>(command));
}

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
    if (!box)
        return;
    if (!runBoxDialog) {
        LogMissing(L"the box dialog");
        return;
    }
    runBoxDialog(box);
}

void CCodecBoxDlg::OnMenuDelete()
{
    std::list<std::wstring> ids;
    for (int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, ui::LVNI_SELECTED))
        if (const auto r = m_list->GetItemResource(row); r && r->type == RT_DVS)
            ids.push_back(r->oid);
    // Ctrl held deletes without the question; without a selection the
    // question is still asked.
    if (!IsKeyDown(VK_CONTROL) && (!askDelete || !askDelete(this)))
        return;
    if (ids.empty())
        return;
    // Rows go when the master's push of the deletion arrives.
    pluginkit::PostResourceRequest(
        *m_worker,
        [ids](std::wstring &stamp) { return RemoveResourceByIDSTL(RT_DVS, ids, stamp, kRequestTimeoutMs); },
        [this](const pluginkit::ResourceOutcome &o) {
            if (!o.Ok() && showResourceFailure)
                showResourceFailure(o.code, o.errors);
            emit RequestDone();
        },
        kRequestTimeoutMs);
}

void CCodecBoxDlg::OnMenuRefresh() { m_list->LoadResources(false); }

// ---- Pushes -----------------------------------------------------------------------------------------

void CCodecBoxDlg::OnResourceChanged()
{
    pluginkit::CITVKNotifier *notifier = DvsMgr().Notifier();
    if (!m_list || !notifier)
        return;
    using Notifier = pluginkit::CITVKNotifier;
    for (const Notifier::EventRecord &record : notifier->TakeEvents()) {
        switch (record.kind) {
        case Notifier::kAdded: m_list->OnResourcesAdded(record.resources, false); break;
        case Notifier::kDeleted: m_list->OnResourcesRemoved(record.resources); break;
        case Notifier::kModified: m_list->OnResourcesModified(record.resources, false); break;
        default: break; // a move changes nothing here
        }
    }
}

bool CCodecBoxDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *message = static_cast<ui::WindowMessageEvent *>(event);
        if (message->message == pluginkit::CITVKNotifier::kDrainMessage) {
            OnResourceChanged();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace dvsplugin
