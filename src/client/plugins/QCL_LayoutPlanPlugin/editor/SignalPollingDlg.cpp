// The signal polling picker (see SignalPollingDlg.h).
#include "editor/SignalPollingDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QPushButton>

namespace modeplugin {

// Fills a list with signal polling resources, keeps it current while the picker is open and hands
// back the chosen row. The dialog owns the resource manager and lends it to the list control;
// OnInitDialog loads the rows and then creates a notifier aimed at that control. The notifier's
// drain message arrives in the control's event(), which applies the queued records. OnOK stores
// the selection before closing.
CSignalPollingListCtrl::CSignalPollingListCtrl(QWidget *parent) : pluginkit::CResourceListBase(parent) {}

void CSignalPollingListCtrl::InitImageList()
{
    // Cleared first so that a second call cannot shift positions: GetResourceImage returns 1 for
    // each row, so the picture must be the second entry.
    Images().clear();
    Images().emplace_back(); // index 0 shows nothing
    Images().push_back(QPixmap::fromImage(LoadTVKBmpFromHelper(RT_SIGNALPOLL, 0, false, false, false)));
}

bool CSignalPollingListCtrl::event(QEvent *event)
{
    // The notifier's drain: the records queued since the last one.
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        auto *manager = dynamic_cast<pluginkit::CVPluginResourceMgr *>(ResourceMgr());
        // Without a manager or its notifier there is nothing to drain, and the message goes on to
        // the base class.
        if (m->message == pluginkit::CITVKNotifier::kDrainMessage && manager && manager->Notifier()) {
            ApplyEvents(manager->Notifier()->TakeEvents());
            return true;
        }
    }
    return pluginkit::CResourceListBase::event(event);
}

CSignalPollingDlg::CSignalPollingDlg(QWidget *parent)
    : CSUIDialog(parent),
      m_manager(std::make_unique<pluginkit::CVPluginResourceMgr>(std::make_unique<pluginkit::CSignalPoolFactory>()))
{
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_SIGNAL_POLLING", L"信号轮询")));
    resize(506, 236);
    m_list = new CSignalPollingListCtrl(Client());
    ui::SetCtrlId(m_list, 6166);
    m_list->setGeometry(0, 0, 506, 190);
    m_list->InsertColumn(0, L"", 0, 500);
    auto *ok = new QPushButton(QString::fromStdWString(Text(L"IDC_OK", L"确定")), Client());
    ui::SetCtrlId(ok, 6045);
    ok->setGeometry(316, 200, 76, 26);
    auto *cancel = new QPushButton(QString::fromStdWString(Text(L"IDC_CANCEL", L"取消")), Client());
    ui::SetCtrlId(cancel, 6049);
    cancel->setGeometry(414, 200, 76, 26);
    connect(ok, &QPushButton::clicked, this, &CSignalPollingDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CSignalPollingDlg::~CSignalPollingDlg()
{
    // The notifier targets m_list and the list points at m_manager, so both links are cut while
    // both objects exist; m_manager dies with the members, before the child widgets go.
    m_manager->DestroyNotifier();
    m_list->SetResourceMgr(nullptr);
}

bool CSignalPollingDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    if (m_initDone)
        return true;
    // Keeps a repeated call from loading the rows again and creating a second notifier.
    m_initDone = true;
    m_list->InitImageList();
    m_list->SetResourceMgr(m_manager.get());
    m_list->LoadResources(true);
    m_manager->CreateNotifier(m_list);
    return true;
}

void CSignalPollingDlg::OnOK()
{
    m_result = m_list->GetSelectedResource();
    accept();
}

} // namespace modeplugin
