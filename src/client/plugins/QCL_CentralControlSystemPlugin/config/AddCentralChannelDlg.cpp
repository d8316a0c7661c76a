// The editor of one central-control item (see AddCentralChannelDlg.h).
#include "config/AddCentralChannelDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace centralctl {

namespace {

constexpr unsigned kExclamation = 0x30;
// Labels start at 20 and are at most 125 wide, so they end at 145, just before the fields at 150.
constexpr int kLabelX = 20, kFieldX = 150, kFieldW = 220, kRowH = 26;

} // namespace

// A null item means a new one is to be made; otherwise the given one is edited. The pointer is
// shared, so a successful OnOK writes directly into the object the caller holds, while cancelling
// leaves it as it was.
CAddCentralChannelDlg::CAddCentralChannelDlg(std::shared_ptr<CENTRAL_BASE_INFO> item, QWidget *parent)
    : CSUIDialog(parent), m_item(std::move(item))
{
    // Replaceable, so messages can go elsewhere; OnOK tests it before each call. The key doubles
    // as its own fallback text.
    warn = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str());
        const std::wstring caption = Text(L"IDS_STR_CENTRAL_CENTROL", L"Central control");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), kExclamation);
    };
    std::wstring title = Text(L"IDS_STR_CENTRAL_CENTROL", L"添加通道");
    if (m_item && !m_item->name.empty())
        title += L"(" + m_item->name + L")";
    setWindowTitle(QString::fromStdWString(title));
    // The dialog is built at full size with the air-conditioner rows in place. SetAcLayout only
    // shifts widgets by a difference, so the positions given here must match the state m_acLayout
    // starts in.
    resize(kChannelDlgFull);
    QWidget *client = Client();

    // The full layout, as made: the air-conditioner rows are shown.
    Label(IDC_LABEL_KIND, L"IDS_LIST_HEADER_TYPE", L"Type", true, QRect(kLabelX, 20, 100, kRowH));
    m_kind = Named(new CSUIComboBox(client), IDC_CHANNEL_KIND);
    m_kind->setGeometry(kFieldX, 18, kFieldW, 30);
    m_kind->SetEditHeight(30);
    // Each entry carries its kind as item data; the code below reads and finds kinds by that data,
    // so order and wording of the entries can change freely.
    for (int kind : {CENTRAL_KIND_VOLUME, CENTRAL_KIND_LIGHT, CENTRAL_KIND_AC, CENTRAL_KIND_CURTAIN})
        m_kind->addItem(QString::fromStdWString(CentralItemKindText(kind)), kind);
    m_kind->setCurrentIndex(0);
    // Connected only after the list is filled and an entry chosen, because the handler touches
    // widgets that do not exist yet at this point.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int) { OnTypeSelChange(); });

    Label(IDC_LABEL_NAME, L"IDS_LIST_HEADER_NAME", L"Name", true, QRect(kLabelX, 60, 100, kRowH));
    m_name = Named(new QLineEdit(client), IDC_CHANNEL_NAME);
    m_name->setGeometry(kFieldX, 60, kFieldW, kRowH);

    m_heat = Named(new CSUIButton(client), IDC_HEAT_MODE);
    const std::wstring heatText = Text(L"IDC_CHECK_SUPORTHEATMODE", L"Heating supported");
    m_heat->CreateBtn(QRect(kFieldX, 96, kFieldW, kRowH), client, IDC_HEAT_MODE, heatText.c_str(),
                      ui::BS_AUTOCHECKBOX);
    connect(m_heat, &QPushButton::clicked, this, [this] { OnHeatModeClicked(); });

    // One validator serves both temperature fields and belongs to the dialog. It keeps out signs
    // and letters but lets an empty field through, so OnOK still has to check the value.
    const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_coolingLabel = Label(IDC_LABEL_COOLING, L"IDC_AC_STATIC_COOL_MIN", L"Cooling minimum", false,
                           QRect(kLabelX, 130, 125, kRowH));
    m_cooling = Named(new QLineEdit(client), IDC_COOLING_MIN);
    m_cooling->setGeometry(kFieldX, 130, kFieldW, kRowH);
    m_cooling->setValidator(digits);
    m_heatingLabel = Label(IDC_LABEL_HEATING, L"IDC_AC_STAIC_HEAT_MIN", L"Heating minimum", false,
                           QRect(kLabelX, 166, 125, kRowH));
    m_heating = Named(new QLineEdit(client), IDC_HEATING_MIN);
    m_heating->setGeometry(kFieldX, 166, kFieldW, kRowH);
    m_heating->setValidator(digits);

    m_descLabel = Label(IDC_LABEL_DESC, L"IDS_LIST_HEADER_REMARK", L"Remark", true, QRect(kLabelX, 196, 100, kRowH));
    m_desc = Named(new QLineEdit(client), IDC_CHANNEL_DESC);
    m_desc->setGeometry(kFieldX, 196, kFieldW, kRowH);

    const std::wstring okText = Text(L"IDOK", L"OK"), cancelText = Text(L"IDCANCEL", L"Cancel");
    m_ok = new CSUIButton(client);
    m_ok->CreateBtn(QRect(170, 246, 90, 30), client, ui::IDOK, okText.c_str(), ui::BS_PUSHBUTTON);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel = new CSUIButton(client);
    m_cancel->CreateBtn(QRect(280, 246, 90, 30), client, ui::IDCANCEL, cancelText.c_str(), ui::BS_PUSHBUTTON);
    m_cancel->setObjectName(QStringLiteral("2"));
    // The dialog closes only when OnOK succeeds; after a rejected entry it stays open with the
    // input kept.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must come last: it fills the widgets and may move the lower rows and buttons, so all of them
    // have to exist.
    LoadItem();
}

CAddCentralChannelDlg::~CAddCentralChannelDlg() = default;

QLabel *CAddCentralChannelDlg::Label(int id, const wchar_t *key, const wchar_t *fallback, bool always, QRect rect)
{
    // The header labels always take their text; the others only a non-empty one.
    const std::wstring text = always ? Text(key, fallback) : Text(key, L"");
    // However the text was fetched, an empty one gives way to the fallback, so a missing
    // translation does not leave a blank label.
    auto *label = Named(new QLabel(QString::fromStdWString(text.empty() ? fallback : text), Client()), id);
    label->setGeometry(rect);
    return label;
}

void CAddCentralChannelDlg::LoadItem()
{
    bool wantAc = false;
    if (m_item) {
        m_name->setText(QString::fromStdWString(m_item->name));
        // findData gives -1 for a kind not in the list. The box then keeps its first entry, but
        // the item's own kind is not changed, since OnOK takes it from the item.
        const int at = m_kind->findData(m_item->kind);
        if (at >= 0)
            m_kind->setCurrentIndex(at);
        // The kind of an existing item is fixed, because the object's class was chosen for that
        // kind when it was made.
        m_kind->setEnabled(false);
        m_desc->setText(QString::fromStdWString(m_item->desc));
        // Both the class and the stored kind must say air conditioner before the temperatures are
        // read.
        if (const auto *ac = dynamic_cast<const CENTRAL_AC_INFO *>(m_item.get()); ac && m_item->kind == CENTRAL_KIND_AC) {
            m_heat->SetCheck(ac->heatEnable);
            m_cooling->setText(QString::number(ac->min));
            m_heating->setText(QString::number(ac->minHeat));
            wantAc = true;
        }
    } else {
        // A new item starts with the record's default minimums already in the hidden fields, ready
        // if the user picks the air conditioner.
        const CENTRAL_AC_INFO defaults;
        m_heat->SetCheck(true);
        m_cooling->setText(QString::number(defaults.min));
        m_heating->setText(QString::number(defaults.minHeat));
    }
    // Brings the heating field in line with the box just set from code, without a click by the
    // user.
    OnHeatModeClicked();
    SetAcLayout(wantAc);
}

void CAddCentralChannelDlg::SetAcLayout(bool show)
{
    // The moves below are relative, so hiding twice in a row would push the lower rows up twice.
    // This check makes repeated calls harmless.
    if (show == m_acLayout)
        return;
    m_acLayout = show;
    for (QWidget *w : std::initializer_list<QWidget *>{m_heat, m_coolingLabel, m_heatingLabel, m_cooling, m_heating})
        w->setVisible(show);
    // Showing moves the remark row and the buttons down by kAcLayoutShift and hiding moves them up
    // by the same amount, so a round trip restores the positions.
    const int dy = show ? kAcLayoutShift : -kAcLayoutShift;
    for (QWidget *w : std::initializer_list<QWidget *>{m_descLabel, m_desc, m_ok, m_cancel})
        w->move(w->x(), w->y() + dy);
    resize(show ? kChannelDlgFull : kChannelDlgShort);
}

void CAddCentralChannelDlg::OnTypeSelChange() { SetAcLayout(m_kind->currentData().toInt() == CENTRAL_KIND_AC); }

void CAddCentralChannelDlg::OnHeatModeClicked() { m_heating->setEnabled(m_heat->GetCheck()); }

// All input is checked before anything is written, so a false return leaves an existing item
// unchanged.
bool CAddCentralChannelDlg::OnOK()
{
    const std::wstring name = m_name->text().toStdWString();
    const std::wstring desc = m_desc->text().toStdWString();
    if (name.empty()) {
        if (warn)
            warn(L"IDS_ERROR_NAMEISEMPTY");
        return false;
    }
    const int kind = m_item ? m_item->kind : m_kind->currentData().toInt();
    int cooling = 0, heating = 0;
    if (kind == CENTRAL_KIND_AC) {
        cooling = ParseAcMinimum(m_cooling->text().toStdWString());
        // ParseAcMinimum signals an unusable text with a negative number; zero is accepted.
        if (cooling < 0) {
            if (warn)
                warn(L"IDS_ERROR_COOLINGMININVALID");
            return false;
        }
        heating = ParseAcMinimum(m_heating->text().toStdWString());
        if (heating < 0) {
            if (warn)
                warn(L"IDS_ERROR_HEATINGMININVALID");
            return false;
        }
    }
    // Adding: the object is made only now, with the class that fits the kind, and gets its new id
    // once. An existing item skips this and keeps its id and kind.
    if (!m_item) {
        m_item = NewCentralItem(kind);
        if (!m_item)
            return false;
        m_item->oid = MakeCentralItemID(RT_CREATOR);
        m_item->kind = kind;
    }
    m_item->name = name;
    m_item->desc = desc;
    if (auto *ac = dynamic_cast<CENTRAL_AC_INFO *>(m_item.get()); ac && kind == CENTRAL_KIND_AC)
        ApplyAcTemperatures(*ac, cooling, heating, m_heat->GetCheck());
    return true;
}

// Copies the edited values into another object. Without an item, as when adding before a
// successful OK, the target stays untouched.
void CAddCentralChannelDlg::ApplyToItem(CENTRAL_BASE_INFO &target) const
{
    if (m_item)
        ApplyCentralItemEdit(*m_item, target);
}

} // namespace centralctl
