// The manual sender address dialog.
#include "SenderConfigDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wallview {

namespace {
using options::QText;
using options::Text;

// Turns the operator's input into a set of address texts and keeps the dialog open until that
// input is valid. OnConfirm reads both fields through AddressText and has CollectAddresses check
// and expand them; only a success stores the set and accepts the dialog. The two mode handlers
// switch the labels and the second field, and the checked radio button tells OnConfirm which mode
// applies. CollectAddresses touches no widget, so it can be called without a dialog.
bool NoAddress(const std::wstring &text) { return text.empty() || text == L"0.0.0.0"; }

std::wstring Network(const std::wstring &address)
{
    const std::size_t dot = address.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : address.substr(0, dot);
}

int Host(const std::wstring &address)
{
    const std::size_t dot = address.rfind(L'.');
    if (dot == std::wstring::npos)
        return 0;
    try {
        return std::stoi(address.substr(dot + 1));
    } catch (const std::exception &) {
        return 0;
    }
}

// The field's text as the address control gives it: "" while every part is empty.
std::wstring AddressText(const CSUIIpAddress *field)
{
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    if (field->GetAddress(a, b, c, d) == 0)
        return {};
    // to_wstring takes each byte as an integer, so 10 becomes "10" and not the character with that
    // code.
    return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." + std::to_wstring(d);
}
} // namespace

// All checks come before the first insert, so a refusal leaves `out` as it was. Existing content
// is kept and the set drops duplicates.
bool CSenderConfigDlg::CollectAddresses(bool single, const std::wstring &first, const std::wstring &last,
                                        std::set<std::wstring> &out, std::wstring &errorKey, int &focus)
{
    focus = -1;
    if (NoAddress(first)) {
        errorKey = L"IDS_STR_EMPTYINPUT";
        focus = 0;
        return false;
    }
    // In single mode the last address is not looked at, so whatever remains in the disabled field
    // does no harm.
    if (single) {
        out.insert(first);
        return true;
    }
    if (NoAddress(last)) {
        errorKey = L"IDS_STR_EMPTYINPUT";
        focus = 1;
        return false;
    }
    const std::wstring network = Network(first);
    // Only the last part is counted up, so both ends must agree in the first three. `focus` stays
    // -1 here and for a reversed range, because the fault lies between the two fields and not in
    // one.
    if (!IsSameTextNoCase(network, Network(last))) {
        errorKey = L"IDS_STR_NETWORKSECION_DIFFERENT";
        return false;
    }
    const int from = Host(first), to = Host(last);
    if (to < from) {
        errorKey = L"IDS_STR_BATCHIP_INVALID";
        return false;
    }
    for (int n = from; n <= to; ++n)
        out.insert(network + L"." + std::to_wstring(n));
    return true;
}

CSenderConfigDlg::CSenderConfigDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QText(L"IDD_DIALOG_COBSENDERCONFIG_MANUAL", L"发送器配置"));
    m_single = new QRadioButton(QText(L"IDC_RADIO_MANUALCONFIG_SINGLE", L"单个IP配置"), this);
    m_batch = new QRadioButton(QText(L"IDC_RADIO_MANUALCONFIG_BATCH", L"批量IP配置"), this);
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    m_singleLabel = new QLabel(QText(L"IDC_STATIC_MANUALCONFIG_SINGLEIP", L"IP地址"), group);
    m_beginLabel = new QLabel(QText(L"IDC_STATIC_MANUALCONFIG_IPBEGIN", L"起始IP地址"), group);
    m_first = new CSUIIpAddress(group);
    m_first->setObjectName(QStringLiteral("first"));
    m_last = new CSUIIpAddress(group);
    m_last->setObjectName(QStringLiteral("last"));
    grid->addWidget(m_singleLabel, 0, 0);
    // Both labels share one grid cell. The mode handlers must keep exactly one of them visible, or
    // they would be drawn over each other.
    grid->addWidget(m_beginLabel, 0, 0);
    grid->addWidget(m_first, 0, 1);
    grid->addWidget(new QLabel(QText(L"IDC_STATIC_MANUALCONFIG_ENDIP", L"结束IP地址"), group), 1, 0);
    grid->addWidget(m_last, 1, 1);
    auto *ok = new QPushButton(QText(L"IDC_BUTTON_CONFIG_OK", L"确定"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QText(L"IDC_BUTTON_CONFIG_CANCEL", L"取消"), this);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_single);
    modes->addWidget(m_batch);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(modes);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // OK goes to OnConfirm and not straight to accept, so that a refused input leaves the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, &CSenderConfigDlg::OnConfirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The handlers check their button themselves, which is safe from recursion because setChecked
    // does not emit clicked. That also lets code call them directly to switch the mode.
    connect(m_single, &QRadioButton::clicked, this, &CSenderConfigDlg::OnSingleMode);
    connect(m_batch, &QRadioButton::clicked, this, &CSenderConfigDlg::OnBatchMode);
    // Sets the starting mode; it must come after the labels, the fields and the buttons exist.
    OnSingleMode();
}

// Disables the second field without clearing it, so its address is still there when the operator
// returns to batch mode.
void CSenderConfigDlg::OnSingleMode()
{
    m_beginLabel->hide();
    m_singleLabel->show();
    m_last->setEnabled(false);
    m_single->setChecked(true);
}

void CSenderConfigDlg::OnBatchMode()
{
    m_beginLabel->show();
    m_singleLabel->hide();
    m_last->setEnabled(true);
    m_batch->setChecked(true);
}

void CSenderConfigDlg::OnConfirm()
{
    std::set<std::wstring> got;
    std::wstring key;
    int focus = -1;
    // The error key is also its own fallback text, so a missing translation shows the key.
    if (!CollectAddresses(m_single->isChecked(), AddressText(m_first), AddressText(m_last), got, key, focus)) {
        CanvasPrompts::Instance().MessageBox(this, Text(key.c_str(), key.c_str()), L"", ui::MB_OK);
        // Puts the cursor in the first part of the field to correct; -1 leaves the focus alone.
        if (focus >= 0)
            (focus == 0 ? m_first : m_last)->Field(0)->setFocus();
        return;
    }
    m_addresses = std::move(got);
    accept();
}

} // namespace wallview
