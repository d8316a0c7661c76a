// The remote-control dialog (see RemoteCtrlDlg.h).
#include "RemoteCtrlDlg.h"

#include "WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QKeyEvent>

namespace wallview {

// Shows a grid of input source buttons for one display unit and sends the option value of the one
// clicked. A single static table drives both halves: the constructor makes a button for each
// entry, and OnButton finds the value again by the control id. The request runs on the dialog's
// worker, whose answer handler reports a failure and then emits the signal with the result.
const std::vector<CIDBRemoteCtrlDlg::Button> &CIDBRemoteCtrlDlg::Buttons()
{
    // The option values mix hyphens and underscores: the units expect them so.
    static const std::vector<Button> buttons{
        {3, L"HDMI1", nullptr, L"IDB-OPTION-HDMI1"},
        {4, L"HDMI2", nullptr, L"IDB-OPTION-HDMI2"},
        {5, L"HDMI3", nullptr, L"IDB-OPTION-HDMI3"},
        {7, L"数字电视", L"IDC_BUTTON_IDB_DIGITAL", L"IDB-OPTION-DIGITAL_TV"},
        {6, L"模拟电视", L"IDC_BUTTON_IDBANALOG", L"IDB-OPTION_ANALOG_TV"},
        {8, L"分量", L"IDC_BUTTON_IDB_WEIGHT", L"IDB-OPTION_WEIGHT"},
        {9, L"电脑1", L"IDC_BUTTON_IDB_COMPUTER1", L"IDB-OPTION-COMPUTER1"},
        {10, L"电脑2", L"IDC_BUTTON_IDB_COMPUTER2", L"IDB-OPTION-COMPUTER2"},
        {11, L"内置电脑", L"IDC_BUTTON_IDB_INNER_COMPUTER", L"IDB-OPTION-INNER-COMPUTER"},
    };
    return buttons;
}

CIDBRemoteCtrlDlg::CIDBRemoteCtrlDlg(std::wstring wallId, std::wstring unitDevice, std::wstring unitId, int row,
                                     int column, QWidget *parent)
    : CSUIDialog(parent), m_wallId(std::move(wallId)), m_unitDevice(std::move(unitDevice)),
      m_unitId(std::move(unitId)), m_row(row), m_column(column),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"remote control"))
{
    std::wstring title = getLangDesc(kModuleName, L"IDD_DIALOG_IDBREMOTECTRL");
    setWindowTitle(QString::fromStdWString(title.empty() ? L"遙控控制" : title));
    resize(330, 200);
    // Three rows of three, as laid out in dialog units (x 25, 116, 207; y 33, 70, 108) at 1.5 px each.
    const int xs[] = {25, 116, 207}, ys[] = {33, 70, 108};
    int i = 0;
    for (const Button &b : Buttons()) {
        // A null key, or a key without a text in the current language, falls back to the caption
        // in the table.
        std::wstring caption = b.key ? getLangDesc(kModuleName, b.key) : std::wstring();
        if (caption.empty())
            caption = b.caption;
        auto *button = new CSUIButton(Client());
        // The grid has nine places, so a tenth table entry would index past ys. The integer steps
        // are halved once more here: x 116 becomes 87, y 70 becomes 62, and the width comes to 73.
        button->CreatePushButton(QRect(xs[i % 3] * 3 / 2 / 2, ys[i / 3] * 3 / 2 / 2 + 10, 71 * 3 / 2 / 2 + 20, 24),
                                 Client(), b.id, caption.c_str(), 0);
        // Qt makes push buttons in a dialog auto-default, which would let Enter click one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
        const unsigned id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        ++i;
    }
}

// The worker is stopped while the dialog's members still exist.
CIDBRemoteCtrlDlg::~CIDBRemoteCtrlDlg() { m_worker->Stop(); }

void CIDBRemoteCtrlDlg::OnButton(unsigned id)
{
    const Button *button = nullptr;
    for (const Button &b : Buttons())
        if (b.id == id)
            button = &b;
    if (!button)
        return;
    // Counts requests handed to the worker, whatever their answer.
    ++m_sent;
    // The job gets copies, so it touches nothing of the dialog while it runs on the worker.
    const std::wstring wallId = m_wallId, device = m_unitDevice, value = button->value;
    QPointer<CIDBRemoteCtrlDlg> self(this);
    m_worker->Post<std::uint64_t>(
        [wallId, device, value] {
            DEVICE_OPTION_VALUE option;
            option.oid = L"IDB-OPTION";
            option.value = value;
            std::wstring end;
            return SetDeviceOption(wallId, device, RT_CUBE, L"", {option}, end, 5000, nullptr);
        },
        [self, id](std::uint64_t result) {
            // The dialog can be gone by the time the answer arrives.
            if (!self)
                return;
            // Just the low 16 bits decide: 0x10000 passes as success, while 0x10005 is reported.
            if ((result & 0xFFFF) != 0) {
                // The details come from the master; asked here, they are few.
                std::list<OPERATION_ERROR_INFO> errors;
                const std::wstring language = L"CHS";
                ShowErrorDeviceSUIWnd(result, &errors, nullptr, false, &language);
            }
            emit self->answered(id, result);
        });
}

void CIDBRemoteCtrlDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter (the dialog's OK) does nothing: the dialog stays open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    CSUIDialog::keyPressEvent(event);
}

} // namespace wallview
