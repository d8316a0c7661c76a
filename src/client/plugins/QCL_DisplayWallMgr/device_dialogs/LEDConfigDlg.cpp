// The LED unit configuration dialog (see LEDConfigDlg.h).
#include "LEDConfigDlg.h"

#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace wallmgr {

namespace {

struct LedType {
    int code;
    const wchar_t *key;
};
const LedType kTypes[] = {{3, L"IDS_STR_USBTYPE"},     {4, L"IDS_STR_COBY6TYPE"},    {5, L"IDS_STR_COBW5TYPE"},
                          {6, L"IDS_STR_NOVA4IN1TYPE"}, {7, L"IDS_STR_NOVA660TYPE"}, {8, L"IDS_STR_NOVA1600TYPE"},
                          {9, L"IDS_STR_NOVA1260TYPE"}, {1, L"IDS_STR_COMTYPE"},     {0, L"IDS_STR_NETWORKTYPE"}};

bool Serial(int code) { return code == 1 || (code >= 6 && code <= 9); }
bool SerialRequired(int code) { return code == 1 || (code >= 7 && code <= 9); }
bool OneUnitBlock(int code) { return code == 0 || (code >= 3 && code <= 5); }

// The LED kind a model entry is offered under for a controller code, or
// null when it is not offered there.
const wchar_t *ListedKind(const SUPPORTED_MODEL &m, int code)
{
    const std::wstring &k = m.modeltype, &c = m.controlmode;
    auto is = [](const std::wstring &a, const wchar_t *b) { return IsSameTextNoCase(a, b); };
    if (is(c, L"HALVO") && is(k, L"LED") && code == 1)
        return L"";
    if (is(c, L"KANDOR") && is(k, L"LED") && code == 0)
        return L"";
    const bool all = is(k, L"LED-W5@LED-Y4@LED-Y6"), y4y6 = is(k, L"LED-Y4@LED-Y6");
    if ((all || y4y6) && code == 3)
        return L"LED-Y4";
    if ((all || y4y6 || is(k, L"LED-Y6")) && code == 4)
        return L"LED-Y6";
    if (all && code == 5)
        return L"LED-W5";
    const std::pair<int, const wchar_t *> nova[] = {
        {6, L"LED-NOVA4IN1"}, {7, L"LED-NOVA660"}, {8, L"LED-NOVA1600"}, {9, L"LED-NOVA1260"}};
    for (auto [n, kind] : nova)
        if (is(k, kind) && code == n)
            return kind;
    return nullptr;
}

const devdlg::CtrlRect kRects[] = {
    {4088, 10, 12, 60, 12},  {kLedCmbType, 74, 10, 120, 14}, {4233, 10, 30, 60, 12}, {kLedIp, 74, 28, 90, 14},
    {kLedBtnRefresh, 170, 28, 40, 14}, {4084, 10, 48, 60, 12}, {kLedCmbComPort, 74, 46, 90, 14},
    {4085, 10, 66, 60, 12},  {kLedCmbSetting, 74, 64, 90, 14}, {4183, 10, 84, 60, 12}, {kLedEdSysId, 74, 82, 90, 14},
    {4011, 10, 102, 30, 12}, {kLedEdRows, 74, 100, 30, 14}, {4013, 110, 102, 30, 12}, {kLedEdColumns, 144, 100, 30, 14},
    {4182, 10, 120, 60, 12}, {kLedCmbModel, 74, 118, 120, 14}, {4210, 10, 138, 60, 12}, {kLedEdWidth, 74, 136, 40, 14},
    {4214, 118, 138, 10, 12}, {kLedEdHeight, 130, 136, 40, 14}, {kLedEdInfo, 10, 156, 240, 80},
    {kLedBtnContinue, 52, 246, 64, 14}, {kLedBtnOk, 120, 246, 64, 14}, {2, 188, 246, 64, 14},
};

} // namespace

CLEDConfigDlg::CLEDConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                             QWidget *parent)
    : CLedDeviceDlgBase(wall, std::move(models), std::move(config), parent, L"LED unit configuration")
{
    ui::SetCtrlId(this, kLedCfgTemplate);
    devdlg::Layout layout(Client(), kRects);
    layout.Label(4088, L"控制方式");
    m_type = layout.Put(new CSUIComboBox(Client()), kLedCmbType);
    layout.Label(4233, L"HAlvo IP");
    m_ip = layout.Put(new CSUIIpAddress(Client()), kLedIp);
    m_refresh = layout.Button(kLedBtnRefresh, L"刷新");
    layout.Label(4084, L"串口号");
    m_comPort = layout.Put(new CSUIComboBox(Client()), kLedCmbComPort);
    layout.Label(4085, L"波特率");
    m_setting = layout.Put(new CSUIComboBox(Client()), kLedCmbSetting);
    m_setting->setEditable(true);
    layout.Label(4183, L"资源列表");
    m_sysId = layout.Put(new QLineEdit(Client()), kLedEdSysId);
    layout.Label(4011, L"行数");
    layout.Label(4013, L"列数");
    m_rows = layout.Put(devdlg::NumberEdit(Client(), 3), kLedEdRows);
    m_columns = layout.Put(devdlg::NumberEdit(Client(), 3), kLedEdColumns);
    layout.Label(4182, L"LED产品型号");
    m_model = layout.Put(new CSUIComboBox(Client()), kLedCmbModel);
    layout.Label(4210, L"单元分辨率");
    m_width = layout.Put(devdlg::NumberEdit(Client(), 5), kLedEdWidth);
    layout.Label(4214, L"X");
    m_height = layout.Put(devdlg::NumberEdit(Client(), 5), kLedEdHeight);
    m_info = layout.Put(new QPlainTextEdit(Client()), kLedEdInfo);
    m_info->setReadOnly(true);
    auto *cont = layout.Button(kLedBtnContinue, L"保存并继续");
    auto *ok = layout.Button(kLedBtnOk, L"保存并退出");
    ok->setDefault(true);
    auto *cancel = layout.Button(2, L"取消");
    layout.ResizeDialog(this, 259, 268);
    connect(static_cast<QPushButton *>(m_refresh), &QPushButton::clicked, this, [this] { RefreshSerialPorts(); });
    connect(m_type, &QComboBox::activated, this, [this] { ResetForMode(); });
    connect(m_model, &QComboBox::activated, this, [this] { OnModelChanged(); });
    connect(cont, &QPushButton::clicked, this, [this] { SaveAndContinue(); });
    connect(ok, &QPushButton::clicked, this, [this] { SaveAndExit(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    FollowTypedResolution();
}

int CLEDConfigDlg::CtrlCode() const { return m_type->currentIndex() < 0 ? -1 : m_type->currentData().toInt(); }

CSUIComboBox *CLEDConfigDlg::Combo(int id) const
{
    switch (id) {
    case kLedCmbType: return m_type;
    case kLedCmbComPort: return m_comPort;
    case kLedCmbSetting: return m_setting;
    case kLedCmbModel: return m_model;
    default: return nullptr;
    }
}

QLineEdit *CLEDConfigDlg::Edit(int id) const
{
    switch (id) {
    case kLedEdSysId: return m_sysId;
    case kLedEdRows: return m_rows;
    case kLedEdColumns: return m_columns;
    case kLedEdWidth: return m_width;
    case kLedEdHeight: return m_height;
    default: return nullptr;
    }
}

bool CLEDConfigDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    devdlg::ApplyTexts(this, L"IDD_LEDCONFIG",
                       {{4088, L"IDC_STATIC_CONTROLTYPE"}, {4233, L"IDC_STATIC_LED_HALVOIP"},
                        {kLedBtnRefresh, L"IDC_BTN_LED_REFRESH"}, {4084, L"IDC_STATIC_SERIPORT"},
                        {4085, L"IDC_STATIC_BRATE"}, {4183, L"IDC_STATIC_LED_SYSID"}, {4011, L"IDC_STATIC_ROW"},
                        {4013, L"IDC_STATIC_COL"}, {4182, L"IDC_STATIC_LEDTYPE"}, {4210, L"IDC_STATIC_RESOLUTION"},
                        {kLedBtnContinue, L"IDC_BTN_LED_CONTINUE"}, {kLedBtnOk, L"IDOK_LED_SAVEEXIT"},
                        {2, L"IDCANCEL"}});
    m_type->clear();
    for (const LedType &t : kTypes) {
        const std::wstring &text = Text(t.key);
        m_type->addItem(QString::fromStdWString(text.empty() ? t.key : text), t.code);
    }
    m_type->setCurrentIndex(-1);
    devdlg::FillLineSettings(m_setting, hostSymbol);
    ApplyConfig();
    return true;
}

void CLEDConfigDlg::ApplyConfig()
{
    const wchar_t *kind = m_config.dispModel.c_str();
    int code = 0;
    if (IsLedUsbType(kind))
        code = 3;
    else if (IsLedY6Type(kind))
        code = 4;
    else if (IsLedZadW5strModel(kind))
        code = 5;
    else if (IsLedNova4In1Type(kind))
        code = 6;
    else if (IsLedNova660Type(kind))
        code = 7;
    else if (IsLedNova1600Type(kind))
        code = 8;
    else if (IsLedNova1260Type(kind))
        code = 9;
    else if (QString::fromStdWString(m_config.ctrlType).toLower().contains(QStringLiteral("halvo")))
        code = 1;
    m_type->setCurrentIndex(m_type->findData(code));
    FillModelList();
    if (!m_config.model.empty())
        m_model->setCurrentIndex(devdlg::FindStringNoCase(m_model, m_config.model));
    OnModelChanged();
    UpdateControlStates();
    m_rows->setText(QString::number(m_config.rows));
    m_columns->setText(QString::number(m_config.columns));
    m_width->setText(QString::number(m_config.unitWidth));
    m_height->setText(QString::number(m_config.unitHeight));
    m_sysId->setText(QString::fromStdWString(m_config.sysId));
    // An existing entry shows its own serial-over-network host, so saving
    // does not move it to the local host; a new one shows 127.0.0.1.
    std::uint8_t ip[4] = {127, 0, 0, 1};
    if (!m_config.model.empty() && !devdlg::ParseIPv4(m_config.host, ip)) {
        ip[0] = 127;
        ip[1] = ip[2] = 0;
        ip[3] = 1;
    }
    if (!m_config.model.empty() && m_config.host == L"0.0.0.0")
        ip[0] = 127, ip[1] = 0, ip[2] = 0, ip[3] = 1;
    m_ip->SetAddress(ip[0], ip[1], ip[2], ip[3]);
    const bool serial = Serial(code);
    m_ip->setEnabled(serial);
    m_refresh->setEnabled(serial);
    if (serial) {
        if (!m_config.comPort.empty() && m_comPort->findText(QString::fromStdWString(m_config.comPort)) < 0)
            m_comPort->addItem(QString::fromStdWString(m_config.comPort));
        ShowSerialLine();
    }
}

void CLEDConfigDlg::FillModelList()
{
    m_model->clear();
    m_listed.clear();
    const int code = CtrlCode();
    if (code < 0)
        return;
    for (const SUPPORTED_MODEL &m : m_models) {
        const wchar_t *kind = ListedKind(m, code);
        if (!kind)
            continue;
        m_listed.push_back(m);
        if (*kind)
            m_listed.back().modeltype = kind;
        m_model->addItem(QString::fromStdWString(m.model), QVariant::fromValue<quintptr>(quintptr(&m_listed.back())));
    }
    m_model->model()->sort(0);
    m_model->setCurrentIndex(-1);
}

void CLEDConfigDlg::UpdateControlStates()
{
    const int code = CtrlCode();
    if (code < 0) {
        m_comPort->setEnabled(true);
        m_setting->setEnabled(true);
        return;
    }
    m_sysId->setEnabled(code != 1);
    m_comPort->setEnabled(Serial(code));
    m_setting->setEnabled(Serial(code));
}

void CLEDConfigDlg::ChooseType(int code)
{
    m_type->setCurrentIndex(m_type->findData(code));
    ResetForMode();
}

void CLEDConfigDlg::ResetForMode()
{
    const int code = CtrlCode();
    for (CSUIComboBox *c : {m_comPort, m_setting, m_model})
        c->setCurrentIndex(-1);
    m_setting->setEditText(QString());
    const QString size = OneUnitBlock(code) ? QStringLiteral("1") : QStringLiteral("0");
    m_rows->setText(size);
    m_columns->setText(size);
    m_ip->setEnabled(!OneUnitBlock(code));
    m_refresh->setEnabled(!OneUnitBlock(code));
    m_width->setText(QStringLiteral("0"));
    m_height->setText(QStringLiteral("0"));
    m_width->setEnabled(false);
    m_height->setEnabled(false);
    m_info->clear();
    FillModelList();
    UpdateControlStates();
}

void CLEDConfigDlg::AfterPortsListed() { m_refresh->setEnabled(!OneUnitBlock(CtrlCode())); }

bool CLEDConfigDlg::CheckInput()
{
    const int code = CtrlCode();
    if (code < 0) {
        Message(L"IDS_STR_SELECTCONTROLTYPE", m_type);
        return false;
    }
    if (code == 1) {
        if (!TakeSerialLine())
            return false;
    } else if (code == 0 || (code >= 3 && code <= 9)) {
        const std::wstring sysId = m_sysId->text().toStdWString();
        if (sysId.empty()) {
            Message(L"IDS_ERROR_SYSID_EMPTY");
            return false;
        }
        m_config.sysId = sysId;
        if (SerialRequired(code) && !TakeSerialLine())
            return false;
    } else {
        Message(L"IDS_ERROR_UNKNOWNCONTROLTYPE", m_type);
        return false;
    }
    const int rows = devdlg::LeadingNumber(m_rows->text()), columns = devdlg::LeadingNumber(m_columns->text());
    if (rows < 1 || columns < 1) {
        Message(L"IDS_ERROR_ROWCOLZERO");
        return false;
    }
    m_config.rows = rows;
    m_config.columns = columns;
    if (!TakeModelAndResolution())
        return false;
    m_config.ctrlType = SelectedModel()->controlmode;
    return true;
}

void CLEDConfigDlg::HandOver(std::function<void(bool)> stored)
{
    m_wall.ApplyCubeConfig(m_config, true, false, std::move(stored));
}

} // namespace wallmgr
