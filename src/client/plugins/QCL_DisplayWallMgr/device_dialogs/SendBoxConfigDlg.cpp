// The sending-box configuration dialog (see SendBoxConfigDlg.h).
#include "SendBoxConfigDlg.h"

#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace wallmgr {

namespace {

struct BoxKind {
    int code;
    const wchar_t *ledKind;
    const wchar_t *key;
};
const BoxKind kBoxes[] = {{7, L"LED-NOVA660", L"IDS_STR_NOVA660TYPE"},
                          {8, L"LED-NOVA1600", L"IDS_STR_NOVA1600TYPE"},
                          {9, L"LED-NOVA1260", L"IDS_STR_NOVA1260TYPE"}};

std::wstring BoxText(const BoxKind &b)
{
    const std::wstring &t = Text(b.key);
    return t.empty() ? b.ledKind : t;
}

const devdlg::CtrlRect kRects[] = {
    {4269, 4, 4, 261, 212},  {4237, 10, 12, 60, 12}, {kSbRadioNetwork, 74, 12, 60, 12},
    {kSbRadioSerial, 140, 12, 60, 12}, {4263, 10, 30, 60, 12}, {kSbCmbBox, 74, 28, 120, 14},
    {4239, 10, 48, 60, 12},  {kSbIp, 74, 46, 90, 14}, {4259, 170, 48, 22, 12}, {kSbEdPort, 194, 46, 40, 14},
    {4260, 10, 66, 60, 12},  {kSbCmbComPort, 74, 64, 90, 14}, {kSbBtnRefresh, 170, 64, 40, 14},
    {4247, 10, 84, 60, 12},  {kSbCmbSetting, 74, 82, 90, 14}, {4251, 10, 102, 60, 12},
    {kSbCmbModel, 74, 100, 120, 14}, {4252, 10, 120, 60, 12}, {kSbEdWidth, 74, 118, 40, 14},
    {4255, 118, 120, 10, 12}, {kSbEdHeight, 130, 118, 40, 14}, {kSbEdInfo, 10, 138, 250, 72},
    {kSbBtnContinue, 130, 222, 62, 14}, {kSbBtnOk, 198, 222, 62, 14},
};

} // namespace

CUBE_CONFIG CSendBoxConfigDlg::NewEntry()
{
    CUBE_CONFIG c;
    c.ctrlType = L"kandor";
    c.host = L"127.0.0.1";
    c.port = 5200;
    c.engineAddresses = L"0.0.0.0";
    return c;
}

CSendBoxConfigDlg::CSendBoxConfigDlg(CWallConfigDlg &wall, std::list<SUPPORTED_MODEL> models, CUBE_CONFIG config,
                                     QWidget *parent)
    : CLedDeviceDlgBase(wall, std::move(models), std::move(config), parent, L"sending box configuration")
{
    ui::SetCtrlId(this, kSendBoxTemplate);
    devdlg::Layout layout(Client(), kRects);
    layout.Put(new QGroupBox(Client()), 4269)->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout.Label(4237, L"控制方式");
    m_network = layout.Put(new QRadioButton(QStringLiteral("网络控制"), Client()), kSbRadioNetwork);
    m_serial = layout.Put(new QRadioButton(QStringLiteral("串口控制"), Client()), kSbRadioSerial);
    layout.Label(4263, L"发送盒型号");
    m_box = layout.Put(new CSUIComboBox(Client()), kSbCmbBox);
    layout.Label(4239, L"IP地址");
    m_ip = layout.Put(new CSUIIpAddress(Client()), kSbIp);
    layout.Label(4259, L"端口");
    m_port = layout.Put(devdlg::NumberEdit(Client(), 5), kSbEdPort);
    layout.Label(4260, L"串口号");
    m_comPort = layout.Put(new CSUIComboBox(Client()), kSbCmbComPort);
    m_refresh = layout.Button(kSbBtnRefresh, L"刷新");
    layout.Label(4247, L"波特率");
    m_setting = layout.Put(new CSUIComboBox(Client()), kSbCmbSetting);
    m_setting->setEditable(true);
    layout.Label(4251, L"Led产品型号");
    m_model = layout.Put(new CSUIComboBox(Client()), kSbCmbModel);
    layout.Label(4252, L"单元分辨率");
    m_width = layout.Put(devdlg::NumberEdit(Client(), 5), kSbEdWidth);
    layout.Label(4255, L"X");
    m_height = layout.Put(devdlg::NumberEdit(Client(), 5), kSbEdHeight);
    m_info = layout.Put(new QPlainTextEdit(Client()), kSbEdInfo);
    m_info->setReadOnly(true);
    auto *cont = layout.Button(kSbBtnContinue, L"应用");
    auto *ok = layout.Button(kSbBtnOk, L"确定");
    ok->setDefault(true);
    layout.ResizeDialog(this, 269, 243);
    connect(m_network, &QRadioButton::clicked, this, [this] { ChooseControlWay(0); });
    connect(m_serial, &QRadioButton::clicked, this, [this] { ChooseControlWay(1); });
    connect(static_cast<QPushButton *>(m_refresh), &QPushButton::clicked, this, [this] { RefreshSerialPorts(); });
    connect(m_box, &QComboBox::activated, this, [this] { OnBoxChosen(); });
    connect(m_model, &QComboBox::activated, this, [this] { OnModelChanged(); });
    connect(cont, &QPushButton::clicked, this, [this] { SaveAndContinue(); });
    connect(ok, &QPushButton::clicked, this, [this] { SaveAndExit(); });
    FollowTypedResolution();
}

CSUIComboBox *CSendBoxConfigDlg::Combo(int id) const
{
    switch (id) {
    case kSbCmbBox: return m_box;
    case kSbCmbComPort: return m_comPort;
    case kSbCmbSetting: return m_setting;
    case kSbCmbModel: return m_model;
    default: return nullptr;
    }
}

QLineEdit *CSendBoxConfigDlg::Edit(int id) const
{
    return id == kSbEdPort ? m_port : id == kSbEdWidth ? m_width : id == kSbEdHeight ? m_height : nullptr;
}

bool CSendBoxConfigDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    devdlg::ApplyTexts(this, L"IDD_SENDBOX_CONFIG",
                       {{4237, L"IDC_STATIC_SENDBOX_CONTROLTYPE"}, {kSbRadioNetwork, L"IDC_RADIO_SENDBOX_SOCKET"},
                        {kSbRadioSerial, L"IDC_RADIO_SENDBOX_SERIAL"}, {4263, L"IDC_STATIC_SENDBOX_DEVICETYPE"},
                        {4239, L"IDC_STATIC_SENDBOX_KANDOARIP"}, {4259, L"IDC_STATIC_SENDBOX_PORT"},
                        {4260, L"IDC_STATIC_SENDBOX_SERIPORT"}, {kSbBtnRefresh, L"IDC_BTN_SENDBOX_REFRESH"},
                        {4247, L"IDC_STATIC_SENDBOX_BRATE"}, {4251, L"IDC_STATIC_SENDBOX_TYPE"},
                        {4252, L"IDC_STATIC_SENDBOX_RESOLUTION"}, {kSbBtnContinue, L"IDC_BTN_SENDBOX_CONTINUE"},
                        {kSbBtnOk, L"IDOK_SENDBOX_SAVEEXIT"}});
    m_way = QString::fromStdWString(m_config.ctrlType).toLower().contains(QStringLiteral("halvo")) ? 1 : 0;
    (m_way == 1 ? m_serial : m_network)->setChecked(true);
    SetUpBoxes();
    devdlg::FillLineSettings(m_setting, hostSymbol);
    ApplyConfig();
    return true;
}

void CSendBoxConfigDlg::SetUpBoxes()
{
    m_box->clear();
    for (const BoxKind &b : kBoxes)
        m_box->addItem(QString::fromStdWString(BoxText(b)), b.code);
    m_box->setCurrentIndex(-1);
}

void CSendBoxConfigDlg::ApplyConfig()
{
    std::wstring boxText;
    for (const BoxKind &b : kBoxes)
        if (m_config.dispModel == b.ledKind)
            boxText = BoxText(b);
    m_box->setCurrentIndex(boxText.empty() ? -1 : devdlg::FindStringNoCase(m_box, boxText));
    FillModelList();
    if (!m_config.model.empty())
        m_model->setCurrentIndex(devdlg::FindStringNoCase(m_model, m_config.model));
    OnModelChanged();
    m_width->setText(QString::number(m_config.unitWidth));
    m_height->setText(QString::number(m_config.unitHeight));
    std::uint8_t ip[4] = {0, 0, 0, 0};
    devdlg::ParseIPv4(m_config.host, ip);
    m_ip->SetAddress(ip[0], ip[1], ip[2], ip[3]);
    m_port->setText(QString::number(m_config.port));
    UpdateControlStates();
    if (m_way == 1 && m_comPort->count() == 0 && !m_config.comPort.empty())
        m_comPort->addItem(QString::fromStdWString(m_config.comPort));
    ShowSerialLine();
}

void CSendBoxConfigDlg::ChooseControlWay(int way)
{
    m_config.ctrlType = way == 1 ? L"halvo" : L"kandor";
    m_way = way;
    (way == 1 ? m_serial : m_network)->setChecked(true);
    m_comPort->setCurrentIndex(-1);
    m_setting->setCurrentIndex(-1);
    m_setting->setEditText(QString());
    const int position = m_box->currentIndex();
    SetUpBoxes();
    m_box->setCurrentIndex(position);
    FillModelList();
    UpdateControlStates();
}

void CSendBoxConfigDlg::UpdateControlStates()
{
    if (m_way != 0 && m_way != 1)
        return;
    const bool network = m_way == 0;
    m_ip->setEnabled(network);
    m_port->setEnabled(network);
    m_comPort->setEnabled(!network);
    m_refresh->setEnabled(!network);
    m_setting->setEnabled(!network);
}

void CSendBoxConfigDlg::OnBoxChosen()
{
    m_model->setCurrentIndex(-1);
    m_width->setText(QStringLiteral("0"));
    m_height->setText(QStringLiteral("0"));
    m_width->setEnabled(false);
    m_height->setEnabled(false);
    m_info->clear();
    FillModelList();
    UpdateControlStates();
}

void CSendBoxConfigDlg::FillModelList()
{
    m_model->clear();
    m_listed.clear();
    if (m_box->currentIndex() < 0)
        return;
    const int code = m_box->currentData().toInt();
    const wchar_t *kind = nullptr;
    for (const BoxKind &b : kBoxes)
        if (b.code == code)
            kind = b.ledKind;
    if (!kind)
        return;
    for (const SUPPORTED_MODEL &m : m_models) {
        if (!IsSameTextNoCase(m.modeltype, kind))
            continue;
        SUPPORTED_MODEL copy = m;
        copy.modeltype = kind;
        m_listed.push_back(std::move(copy));
        m_model->addItem(QString::fromStdWString(m.model), QVariant::fromValue<quintptr>(quintptr(&m_listed.back())));
    }
    m_model->model()->sort(0);
    m_model->setCurrentIndex(-1);
}

bool CSendBoxConfigDlg::CheckInput()
{
    if (m_box->currentIndex() < 0) {
        Message(L"IDS_STR_SELECTCONTROLTYPE", m_box);
        return false;
    }
    if (m_way == 0) {
        m_config.ctrlType = L"Kandor";
        m_config.comPort.clear();
        m_config.serialSetting.clear();
    } else if (m_way == 1) {
        if (!TakeSerialLine())
            return false;
        m_config.ctrlType = L"HAlvo";
    } else {
        Message(L"IDS_ERROR_UNKNOWNCONTROLTYPE", m_box);
        return false;
    }
    if (!TakeModelAndResolution())
        return false;
    m_config.port = m_port->text().toInt();
    return true;
}

void CSendBoxConfigDlg::HandOver(std::function<void(bool)> stored) { m_wall.ApplySendBoxConfig(m_config, std::move(stored)); }

} // namespace wallmgr
