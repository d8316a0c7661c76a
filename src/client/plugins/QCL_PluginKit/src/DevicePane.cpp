// The device panes' common part (see DevicePane.h).
#include <QCL_PluginKit/DevicePane.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResLstBaseWithToolTips.h>
#include <QCL_PluginKit/ResourceListBase.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_PluginKit/ResourceRequests.h>

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace pluginkit {

namespace {
// Passed both to the removal call itself and to the posting of its request in DeleteSelected.
constexpr unsigned kRequestTimeoutMs = 3000;
} // namespace

// Only the worker is made here. The list comes later through InitList and the empty text through
// SetEmptyText, so the methods that Qt may call earlier test both pointers.
CDevicePane::CDevicePane(int resourceType, CVPluginResourceMgr &manager, const std::wstring &workerName,
                         QWidget *parent)
    : QWidget(parent), m_type(resourceType), m_manager(manager),
      m_worker(std::make_unique<RequestWorker>(this, workerName))
{}

CDevicePane::~CDevicePane() { Shutdown(); }

// May be called before the destructor, which calls it again; the flag makes the second call do
// nothing. The worker stops first, while the notifier and the list's manager are still in place,
// and the list then drops its pointer to a manager this pane only holds by reference.
void CDevicePane::Shutdown()
{
    if (m_shutdown)
        return;
    m_shutdown = true;
    m_worker->Stop();
    m_manager.DestroyNotifier();
    if (m_list)
        m_list->SetResourceMgr(nullptr);
}

bool CDevicePane::Busy() const { return m_worker->Busy(); }

// Completes the construction and has to run before SetEmptyText, which does nothing without a
// list. The notifier is created with this pane as its target before the list loads, and its
// messages come back through event().
void CDevicePane::InitList(CResourceListBase *list, int listId, int margin, const std::wstring &tipText)
{
    m_manager.CreateNotifier(this);
    m_list = list;
    m_margin = margin;
    ui::SetCtrlId(m_list, listId);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Small icons: one column of names without header.
    m_list->header()->setStretchLastSection(true);
    m_list->header()->hide();
    m_list->InitImageList();
    m_list->SetResourceMgr(&m_manager);
    // The tip text applies only to a list of the tooltip class; for another list it is ignored.
    if (auto *tips = qobject_cast<CResLstBaseWithToolTips *>(m_list))
        tips->SetTipText(tipText);
    m_list->LoadResources(false);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { ShowContextMenu(p); });
    m_list->setGeometry(rect().adjusted(m_margin, m_margin, -m_margin, -m_margin));
}

// The label and its connections are made on the first call only. Later calls replace the two
// sentences and refresh what is shown, so the signals are never connected twice.
void CDevicePane::SetEmptyText(const std::wstring &text, const std::wstring &unread)
{
    if (!m_list)
        return;
    if (!m_emptyText) {
        m_emptyText = new QLabel(this);
        m_emptyText->setObjectName(QStringLiteral("EmptyPaneText"));
        m_emptyText->setWordWrap(true);
        m_emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_emptyText->setMargin(12);
        // The list under it keeps its menu (an administrator adds the first
        // device from there).
        m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = m_emptyText->palette();
        palette.setColor(QPalette::WindowText,
                         ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(L"clr_txt_noraml")));
        m_emptyText->setPalette(palette);
        // The label's visibility depends on the row count, hence the model's signals. Loaded is
        // needed as well: a read that fails on an empty list may change no row, yet the sentence
        // must change from the plain one to the failure.
        QAbstractItemModel *model = m_list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &CDevicePane::UpdateEmptyText);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CDevicePane::UpdateEmptyText);
        connect(model, &QAbstractItemModel::modelReset, this, &CDevicePane::UpdateEmptyText);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CDevicePane::UpdateEmptyText);
        connect(m_list, &CResourceListBase::Loaded, this, &CDevicePane::UpdateEmptyText);
    }
    m_noneText = QString::fromStdWString(text);
    m_unreadText = QString::fromStdWString(unread);
    m_emptyText->setGeometry(rect().adjusted(m_margin, m_margin, -m_margin, -m_margin));
    UpdateEmptyText();
}

QString CDevicePane::EmptyText() const { return m_emptyText ? m_emptyText->text() : QString(); }

bool CDevicePane::ShowsEmptyText() const { return m_emptyText && !m_emptyText->isHidden(); }

// Chooses the sentence and shows the label only while the list has no rows. Rows left from an
// earlier read keep it hidden even when the latest read failed.
void CDevicePane::UpdateEmptyText()
{
    if (!m_emptyText || !m_list)
        return;
    const bool empty = m_list->model()->rowCount() == 0;
    const std::uint64_t read = m_list->ReadStatus();
    // Only the low 32 bits of the status decide about failure: 0x100000000 counts as read,
    // 0x100000005 as failed. Without an unread sentence the ordinary one is used even after a
    // failure.
    if (empty && (read & 0xFFFFFFFFu) != 0 && !m_unreadText.isEmpty()) {
        // "No device is configured" would be untrue: the master's list
        // could not be read, and the sentence says why.
        m_emptyText->setText(QString::fromStdWString(ReadFailureText(m_unreadText.toStdWString(), read)));
    } else {
        m_emptyText->setText(m_noneText);
    }
    m_emptyText->setVisible(empty);
    // The label and the list cover the same rectangle, so the label must be on top to be seen.
    if (empty)
        m_emptyText->raise();
}

void CDevicePane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before InitList or SetEmptyText has run. Label and list get the same
    // rectangle here so that the text stays over the list.
    if (m_list)
        m_list->setGeometry(rect().adjusted(m_margin, m_margin, -m_margin, -m_margin));
    if (m_emptyText)
        m_emptyText->setGeometry(rect().adjusted(m_margin, m_margin, -m_margin, -m_margin));
}

void CDevicePane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(L"clr_bk_body")));
}

void CDevicePane::keyPressEvent(QKeyEvent *event)
{
    // A docked pane is no dialog: Enter and Esc do not close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting the event keeps Qt from passing the key on to the parent widget, which might
        // close on it.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The derived pane builds the menu and handles the chosen command. BuildContextMenu runs even
// without a point, but the menu is then discarded and nothing is shown.
void CDevicePane::ShowContextMenu(std::optional<QPoint> viewportPoint)
{
    std::unique_ptr<CSUIMenu> menu = BuildContextMenu(viewportPoint);
    if (!menu || !viewportPoint || !m_list)
        return;
    const QPoint global = m_list->viewport()->mapToGlobal(*viewportPoint);
    const int command = menu->TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, global.x(), global.y(), this);
    // TPM_RETURNCMD makes the menu return the chosen id instead of sending it; 0 means that
    // nothing was chosen.
    if (command > 0)
        OnCommand(static_cast<unsigned>(command));
}

// Takes the queued records and applies them to the list in their order, so an addition followed by
// a deletion of the same resource ends with no row. A drain message that finds the queue already
// emptied does nothing.
void CDevicePane::OnResourceChanged()
{
    CITVKNotifier *notifier = m_manager.Notifier();
    if (!m_list || !notifier)
        return;
    bool addedOrChanged = false;
    for (const CITVKNotifier::EventRecord &record : notifier->TakeEvents()) {
        switch (record.kind) {
        // An addition of a listed resource updates its row, a change of an
        // unlisted one inserts it.
        case CITVKNotifier::kAdded:
        case CITVKNotifier::kModified:
            m_list->OnResourcesAdded(record.resources, false);
            addedOrChanged = true;
            break;
        case CITVKNotifier::kDeleted: m_list->OnResourcesRemoved(record.resources); break;
        default: break; // a move changes nothing here
        }
    }
    // Called once after the whole batch rather than per record, when the rows are in their final
    // state.
    if (addedOrChanged)
        RowsAddedOrChanged();
}

// Sends the selected resources of this pane's type to the master for removal. No row is removed
// here: the rows go when the deletion comes back through the notifier to OnResourceChanged.
void CDevicePane::DeleteSelected(bool askFirst)
{
    if (!m_list)
        return;
    // The ids are collected before the question is asked, so a selection that changes while it is
    // open does not alter what is deleted.
    std::list<std::wstring> ids;
    for (int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, ui::LVNI_SELECTED))
        if (const auto r = m_list->GetItemResource(row); r && r->type == m_type)
            ids.push_back(r->oid);
    // With askFirst set and no askDelete handler installed, the deletion is abandoned rather than
    // carried out unasked.
    if (askFirst && (!askDelete || !askDelete(this)))
        return;
    if (ids.empty())
        return;
    // The request function captures copies of the type and ids and not the pane, so it does not
    // touch widgets or members while it waits for the master. Only the outcome function uses the
    // pane.
    const int type = m_type;
    PostResourceRequest(
        *m_worker,
        [ids, type](std::wstring &stamp) {
            return RemoveResourceByIDSTL(static_cast<TVK_RES_TYPE>(type), ids, stamp, kRequestTimeoutMs);
        },
        [this](const ResourceOutcome &o) {
            if (!o.Ok() && showResourceFailure)
                showResourceFailure(o.code, o.errors);
            // Emitted after a failure too, so a listener can treat it as the end of the request
            // but not as its success.
            emit RequestDone();
        },
        kRequestTimeoutMs);
}

bool CDevicePane::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *message = static_cast<ui::WindowMessageEvent *>(event);
        // The notifier's drain message is consumed here; other window messages go on to QWidget.
        if (message->message == CITVKNotifier::kDrainMessage) {
            OnResourceChanged();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace pluginkit
