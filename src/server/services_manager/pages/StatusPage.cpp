// The service status page (see StatusPage.h).
#include "pages/StatusPage.h"

#include "settings/Texts.h"

#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>

namespace svcmgr {

namespace {

struct RowIds {
    unsigned label, text, button;
    const wchar_t *labelKey;
    const wchar_t *labelTemplate;
    int y; // of the label, in dialog units
};
const RowIds kRows[kServiceCount] = {
    {1102, 1103, 1104, L"IDC_LBL_MGS_MASTER_NAME", L"主服务", 33},
    {1105, 1106, 1107, L"IDC_LBL_MGS_PREVIEW_NAME", L"回显服务", 60},
    {1108, 1109, 1110, L"IDC_LBL_MGS_GB28181_NAME", L"IPC平台服务", 87},
};

bool StartsInState(int code)
{
    return code == state::kStopped || code == state::kPaused || code == state::kNotInstalled;
}
bool ButtonDisabledInState(int code)
{
    return code == state::kStartPending || code == state::kStopPending || code == state::kContinuePending ||
           code == state::kPausePending || code == state::kNotInstalled;
}
} // namespace

CManagerSrvPage::CManagerSrvPage(QWidget *parent, QWidget *requestTarget)
    : PageBase(parent, 1100, 325, 190), target_(requestTarget)
{
    box_ = new CSUIBox(this);
    box_->CreateBox(Dlu(7, 9, 313, 100), this, 1101, L"服务管理", kChild);
    SetControlId(box_, 1101);
    for (Service s : kAllServices) {
        const RowIds &r = kRows[Index(s)];
        labels_[Index(s)] = new CSUIStatic(this);
        labels_[Index(s)]->CreateStatic(Dlu(18, r.y, 73, 8), this, r.label, r.labelTemplate, kChild);
        SetControlId(labels_[Index(s)], r.label);
        stateTexts_[Index(s)] = new CSUIStatic(this);
        stateTexts_[Index(s)]->CreateStatic(Dlu(136, r.y, 64, 8), this, r.text, L"", kChild);
        SetControlId(stateTexts_[Index(s)], r.text);
        buttons_[Index(s)] = new CSUIButton(this);
        buttons_[Index(s)]->CreatePushButton(Dlu(251, r.y - 4, 56, 17), this, r.button, L"启动", kChild);
        SetControlId(buttons_[Index(s)], r.button);
        QObject::connect(buttons_[Index(s)], &QAbstractButton::clicked, this, [this, s] { OnButton(s); });
    }
}

void CManagerSrvPage::OnInitDialog()
{
    if (const auto &t = Text(L"IDD_MANAGER_SRV_PAGE"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDC_BOX_MGS_MANAGER"); !t.empty())
        box_->SetText(t);
    for (Service s : kAllServices)
        if (const auto &t = Text(kRows[Index(s)].labelKey); !t.empty())
            labels_[Index(s)]->SetWindowText(t);

    startText_ = Text(L"IDS_STR_START");
    stopText_ = Text(L"IDS_STR_STOP");
    stateTable_.clear();
    stateTable_[state::kStopped] = stopText_; // a stopped service reads as the stop button does
    stateTable_[state::kStartPending] = Text(L"IDS_STR_START_PENDING");
    stateTable_[state::kStopPending] = Text(L"IDS_STR_STOP_PENDING");
    stateTable_[state::kRunning] = Text(L"IDS_STR_RUN_INITING");
    stateTable_[state::kContinuePending] = Text(L"IDS_STR_CONTINUE_PENDING");
    stateTable_[state::kPausePending] = Text(L"IDS_STR_PAUSE_PENDING");
    stateTable_[state::kPaused] = Text(L"IDS_STR_PAUSE");
    stateTable_[state::kInitialised] = Text(L"IDS_STR_INITED_RUNNING");
    stateTable_[state::kNotInstalled] = Text(L"IDS_STR_UNINSTALL");

    for (Service s : kAllServices)
        SetState(s, state::kNotInstalled);
    for (Service s : kAllServices) {
        stateTexts_[Index(s)]->SetBkColor(L"clr_bk_body", true, false);
        SetState(s, states_[Index(s)]);
    }
}

void CManagerSrvPage::SetState(Service service, int code)
{
    const int i = Index(service);
    states_[i] = code;
    // A code without an entry shows an empty text.
    stateTexts_[i]->SetText(stateTable_[code], 1);
    buttons_[i]->setText(QString::fromStdWString(StartsInState(code) ? startText_ : stopText_));
    buttons_[i]->setEnabled(!ButtonDisabledInState(code));
}

unsigned CManagerSrvPage::RequestFor(Service service, int code)
{
    const bool start = StartsInState(code);
    switch (service) {
    case Service::Master: return start ? WM_SRVMGR_START_MASTER : WM_SRVMGR_STOP_MASTER;
    case Service::Preview: return start ? WM_SRVMGR_START_PREVIEW : WM_SRVMGR_STOP_PREVIEW;
    case Service::GB28181: return start ? WM_SRVMGR_START_GB28181 : WM_SRVMGR_STOP_GB28181;
    }
    return 0;
}

void CManagerSrvPage::OnButton(Service service)
{
    if (target_)
        ui::SendMessage(target_, RequestFor(service, states_[Index(service)]), 0, 0);
}

} // namespace svcmgr
