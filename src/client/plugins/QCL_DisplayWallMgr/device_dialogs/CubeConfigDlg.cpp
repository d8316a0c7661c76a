// The display-unit configuration dialog (see CubeConfigDlg.h): controls,
// the control types and their rows, the model list and its information,
// the online systems, serial ports and detection, the configuration tool,
// and the checks and hand-over of an entry.
#include "CubeConfigDlg.h"

#include "DeviceDialogCommon.h"
#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/WindowUtils.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace wallmgr {

namespace {

// Passed to the model list, online system and detection requests. The destructor's wait of 4000 ms
// is longer than one of these limits, so keep the two in step when changing either.
constexpr unsigned kTimeoutMs = 3000;
const std::wstring kLangCHS = L"CHS";
// The entry ApplyConfig adds to the model list and selects. It is the display name; the model
// field of that entry holds a different text.
constexpr wchar_t kBuiltInModel[] = L"KXL-P3L5D";
// This model is reached at its own address, so choosing it brings up the kEngineRows controls and
// makes a system number unnecessary in CheckInput.
constexpr wchar_t kEngineModel[] = L"KXL-P3L5-L";

// An empty part counts as not contained, so a missing name cannot match every text.
bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return !part.empty() && __StrIStrW(text.c_str(), part.c_str()) != nullptr;
}

// Names the models whose unit size the operator may type; for others the size edits are disabled
// and hold the model's own values. The comparison is exact, including case, unlike the other model
// tests here.
bool CustomResolution(const std::wstring &model)
{
    for (const wchar_t *m : {L"Custom(N-DLP)", L"Custom(S-DLP)", L"Custom(N-LCD)", L"Custom(S-LCD)", L"RZ7561",
                             L"RZ8661", L"PARVO-Custom"})
        if (model == m)
            return true;
    return false;
}

// Each row is a control id, then x, y, width and height in layout units. Some places are shared on
// purpose because the controls there take turns: 4094 and 4101, the size edits and the resolution
// list, and the engine rows and the top of the information box.
const devdlg::CtrlRect kRects[] = {
    {4266, 4, 4, 257, 240},
    {4088, 10, 12, 60, 12},  {kCubeCmbCtrlType, 74, 10, 120, 14},
    {4086, 10, 30, 60, 12},  {kCubeCmbSystem, 74, 28, 80, 14}, {kCubeBtnRefreshSys, 158, 28, 36, 14},
    {kCubeBtnTool, 198, 28, 58, 14},
    {4094, 10, 48, 60, 12},  {4101, 10, 48, 60, 12}, {kCubeLineIp, 74, 46, 90, 14}, {4096, 170, 48, 22, 12},
    {kCubeEdLinePort, 194, 46, 30, 14}, {kCubeBtnRefreshPorts, 226, 46, 30, 14},
    {4084, 10, 66, 60, 12},  {kCubeCmbComPort, 74, 64, 90, 14},
    {4085, 10, 84, 60, 12},  {kCubeCmbSetting, 74, 82, 90, 14},
    {4011, 10, 114, 30, 12}, {kCubeEdRows, 74, 112, 30, 14}, {4013, 110, 114, 30, 12},
    {kCubeEdColumns, 144, 112, 30, 14},
    {4087, 10, 132, 60, 12}, {kCubeCmbModel, 74, 130, 120, 14}, {kCubeBtnDetect, 198, 130, 58, 14},
    {4217, 10, 150, 60, 12}, {kCubeEdWidth, 74, 148, 40, 14}, {4221, 118, 150, 10, 12},
    {kCubeEdHeight, 130, 148, 40, 14}, {kCubeCmbRes, 74, 148, 96, 14},
    {4089, 10, 168, 60, 12}, {kCubeEngineIp, 74, 166, 90, 14}, {4090, 170, 168, 22, 12},
    {kCubeEdEnginePort, 194, 166, 40, 14}, {4093, 10, 186, 60, 12}, {kCubeCmbTransport, 74, 184, 60, 14},
    {kCubeEdInfo, 10, 168, 246, 72},
    {kCubeBtnContinue, 52, 250, 66, 14}, {kCubeBtnOk, 122, 250, 66, 14}, {2, 192, 250, 66, 14},
};

// The serial rows show the port edit too: the serial-over-network server's
// port is the line's port, and only the operator knows it when the system
// names no default server.
const int kSerialRows[] = {4085, 4101, 4084, kCubeCmbComPort, kCubeCmbSetting, kCubeBtnRefreshPorts, 4096,
                           kCubeEdLinePort};
// The address field is in neither row table because both kinds of line need it. Label 4096 and the
// port edit are in kSerialRows, so ResetForMode hides them for the network kinds, yet the port
// text still goes into the line address and the saved entry.
const int kNetworkRows[] = {4094, 4086, kCubeCmbSystem, kCubeBtnRefreshSys, kCubeBtnTool};
// Shown and hidden by ShowModelInfo according to the model, not by ResetForMode according to the
// control type.
const int kEngineRows[] = {4089, kCubeEngineIp, 4090, kCubeEdEnginePort, 4093, kCubeCmbTransport};

} // namespace

// ---- Construction --------------------------------------------------------------------------------

CCubeConfigDlg::CCubeConfigDlg(CWallConfigDlg &wall, CUBE_CONFIG config, bool ravond, QWidget *parent)
    : CSUIDialog(parent ? parent : &wall), m_wall(wall), m_config(std::move(config)), m_ravond(ravond),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"display unit configuration"))
{
    EnsureTexts();
    toolFolder = plexa::os::ExecutableDir();
    // Looks up functions by name. It is handed to the serial line helpers and used for the
    // optional functions that StartKandorConfig calls.
    hostSymbol = devdlg::DefaultHostSymbol();
    ui::SetCtrlId(this, kCubeCfgTemplate);
    setModal(true);
    BuildControls();
}

CCubeConfigDlg::~CCubeConfigDlg()
{
    // The worker is stopped first, so that the count below is settled. Answers that were not
    // delivered leave their requests counted, and the application-wide wait cursor would stay on
    // after the dialog is gone; the loop ends them. It passes no button, because the control
    // states no longer matter.
    m_worker->Stop(std::chrono::milliseconds(4000));
    while (m_requests > 0)
        EndRequest(nullptr);
}

// Both parts are needed: m_requests stays up until the answer has been handled here, while the
// worker may already hold a job that has not been counted yet, as in RefreshSerialPorts.
bool CCubeConfigDlg::Busy() const { return m_requests > 0 || m_worker->Busy(); }

// Null for an id that BuildControls did not register. Most callers use the result unchecked, so an
// id added to a row table must also be created and kept there.
QWidget *CCubeConfigDlg::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}
CSUIComboBox *CCubeConfigDlg::Combo(int id) const { return qobject_cast<CSUIComboBox *>(Control(id)); }
QLineEdit *CCubeConfigDlg::Edit(int id) const { return qobject_cast<QLineEdit *>(Control(id)); }

void CCubeConfigDlg::BuildControls()
{
    devdlg::Layout layout(Client(), kRects);
    auto keep = [&](QWidget *w, int id) {
        // This map is the lookup behind Control(), which the row tables, the texts and the click
        // handlers go through.
        m_controls[id] = w;
        return w;
    };
    auto label = [&](int id, const wchar_t *text) { keep(layout.Label(id, text), id); };
    auto combo = [&](int id) {
        auto *c = layout.Put(new CSUIComboBox(Client()), id);
        keep(c, id);
        return c;
    };
    auto number = [&](int id, int chars) {
        auto *e = layout.Put(devdlg::NumberEdit(Client(), chars), id);
        keep(e, id);
        return e;
    };
    auto button = [&](int id, const wchar_t *text) {
        auto *b = layout.Button(id, text);
        keep(b, id);
        return b;
    };
    // The frame lies over the area of the other controls, so it must let mouse events through. It
    // is not registered, and Control(4266) is therefore null.
    auto *frame = layout.Put(new QGroupBox(Client()), 4266);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    label(4088, L"控制方式");
    m_ctrlType = combo(kCubeCmbCtrlType);
    label(4084, L"串口号");
    m_comPort = combo(kCubeCmbComPort);
    label(4085, L"波特率");
    m_setting = combo(kCubeCmbSetting);
    // Editable, so a line setting that is not in the list can be typed; CheckInput reads the text
    // and not the chosen row.
    m_setting->setEditable(true);
    label(4086, L"在线系统号");
    m_system = combo(kCubeCmbSystem);
    button(kCubeBtnRefreshSys, L"刷新");
    button(kCubeBtnTool, L"KandorConfig");
    label(4011, L"行数");
    label(4013, L"列数");
    m_rows = number(kCubeEdRows, 3);
    m_columns = number(kCubeEdColumns, 3);
    label(4087, L"显示单元型号");
    m_model = combo(kCubeCmbModel);
    button(kCubeBtnDetect, L"自动检测");
    label(4217, L"单元分辨率");
    m_width = number(kCubeEdWidth, 5);
    label(4221, L"X");
    m_height = number(kCubeEdHeight, 5);
    m_resolution = combo(kCubeCmbRes);
    label(4089, L"机芯IP地址");
    m_engineIp = layout.Put(new CSUIIpAddress(Client()), kCubeEngineIp);
    keep(m_engineIp, kCubeEngineIp);
    label(4090, L"端口");
    m_enginePort = number(kCubeEdEnginePort, 5);
    label(4093, L"TCP(UDP)");
    m_transport = combo(kCubeCmbTransport);
    button(kCubeBtnRefreshPorts, L"刷新");
    label(4094, L"Kandor IP");
    label(4101, L"HAlvo IP");
    m_lineIp = layout.Put(new CSUIIpAddress(Client()), kCubeLineIp);
    keep(m_lineIp, kCubeLineIp);
    label(4096, L"端口");
    m_linePort = number(kCubeEdLinePort, 5);
    m_info = layout.Put(new QPlainTextEdit(Client()), kCubeEdInfo);
    keep(m_info, kCubeEdInfo);
    m_info->setReadOnly(true);
    button(kCubeBtnContinue, L"保存并继续");
    static_cast<CSUIButton *>(button(kCubeBtnOk, L"保存并退出"))->setDefault(true);
    button(2, L"取消");
    // The line address controls start hidden and appear when ResetForMode has given them their
    // places for the control type.
    for (int id : {4094, 4101, int(kCubeLineIp), 4096, int(kCubeEdLinePort)})
        Control(id)->hide();
    layout.ResizeDialog(this, 265, 269);

    auto clicked = [&](int id, auto fn) {
        connect(static_cast<QPushButton *>(Control(id)), &QPushButton::clicked, this, fn);
    };
    clicked(kCubeBtnRefreshSys, [this] { RefreshOnlineSystems(); });
    clicked(kCubeBtnRefreshPorts, [this] { RefreshSerialPorts(); });
    clicked(kCubeBtnDetect, [this] { AutoDetectModel(); });
    clicked(kCubeBtnTool, [this] { StartKandorConfig(); });
    clicked(kCubeBtnOk, [this] { SaveAndExit(); });
    clicked(kCubeBtnContinue, [this] { SaveAndContinue(); });
    clicked(2, [this] { reject(); });
    // The activated signal comes only from the operator's choice, not from setCurrentIndex.
    // ApplyConfig and ResetForMode can therefore select rows without starting these handlers, and
    // must call OnModelChanged or OnSystemChosen themselves when they want the effect.
    connect(m_ctrlType, &QComboBox::activated, this, [this] { ResetForMode(); });
    connect(m_model, &QComboBox::activated, this, [this] { OnModelChanged(); });
    connect(m_system, &QComboBox::activated, this, [this] { OnSystemChosen(); });
    connect(m_resolution, &QComboBox::activated, this, [this] {
        int w = 0, h = 0;
        // Reads back the text OnModelChanged built: "1920*1080" gives 1920 and 1080. Anything that
        // does not yield two numbers leaves the size as it was.
        if (std::swscanf(m_resolution->currentText().toStdWString().c_str(), L"%d*%d", &w, &h) == 2) {
            m_width->setText(QString::number(w));
            m_height->setText(QString::number(h));
            ShowModelInfo(SelectedModel(), w, h);
        }
    });
    // The textEdited signal is not sent for setText, so code that sets the size calls
    // ShowModelInfo itself. An empty edit counts as 0.
    for (QLineEdit *e : {m_width, m_height})
        connect(e, &QLineEdit::textEdited, this,
                [this] { ShowModelInfo(SelectedModel(), m_width->text().toInt(), m_height->text().toInt()); });
}

// ---- Requests and messages -----------------------------------------------------------------------

void CCubeConfigDlg::BeginRequest(QWidget *button)
{
    // The button is disabled so that the same request is not sent twice while one is running.
    if (button)
        button->setEnabled(false);
    // Override cursors stack in Qt, so only the first open request sets one. With two requests
    // running, the count goes 1, 2, 1, 0 and the cursor is set and restored once.
    if (m_requests++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void CCubeConfigDlg::EndRequest(QWidget *button)
{
    // An end without a begin is ignored; a negative count would keep the next request from setting
    // the cursor.
    if (m_requests <= 0)
        return;
    if (--m_requests == 0)
        QGuiApplication::restoreOverrideCursor();
    // The button is not simply enabled again: the control type may have changed while the request
    // ran, so its state is worked out anew.
    if (button)
        UpdateControlStates();
}

void CCubeConfigDlg::Message(const wchar_t *key, QWidget *focus)
{
    devdlg::ShowMessage(this, message, key, focus);
}

void CCubeConfigDlg::Failure(std::uint64_t code)
{
    // When set, this takes the place of the error window.
    if (showFailure) {
        showFailure(code);
        return;
    }
    ShowErrorSUIWnd(&code, false, &kLangCHS);
}

std::wstring CCubeConfigDlg::LineAddressText() const
{
    return m_lineIp->Text() + L":" + m_linePort->text().toStdWString();
}

int CCubeConfigDlg::CtrlCode() const
{
    // Without a choice the item data would convert to 0, which could pass for a real code; -1
    // keeps "nothing chosen" apart.
    return m_ctrlType->currentIndex() < 0 ? -1 : m_ctrlType->currentData().toInt();
}

void CCubeConfigDlg::SelectByText(CSUIComboBox *combo, const std::wstring &text)
{
    // Empty text clears the selection instead of being searched for.
    combo->setCurrentIndex(text.empty() ? -1 : devdlg::FindStringNoCase(combo, text));
}

// ---- Initialisation ------------------------------------------------------------------------------

bool CCubeConfigDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    devdlg::ApplyTexts(this, L"IDD_CUBECONFIG",
                       {{4088, L"IDC_STATIC_CONTROLTYPE"}, {4084, L"IDC_STATIC_SERIPORT"}, {4085, L"IDC_STATIC_BRATE"},
                        {4086, L"IDC_STATIC_SYSID"}, {kCubeBtnRefreshSys, L"IDC_BTN_RESHSYS"},
                        {4011, L"IDC_STATIC_ROW"}, {4013, L"IDC_STATIC_COL"}, {4087, L"IDC_STATIC_CUBETYPE"},
                        {kCubeBtnDetect, L"IDC_BTN_AUTOCHECKCUBEMODEL"}, {4089, L"IDC_STATIC_CUBETYPESCT"},
                        {4090, L"IDC_STATIC_PORTSCT"}, {kCubeBtnRefreshPorts, L"IDC_BTN_RESHCOML_LIST"},
                        {4101, L"IDC_STATIC_HALVOIP"}, {kCubeBtnContinue, L"IDC_BTN_CONTINUE"},
                        {kCubeBtnOk, L"IDOK_SAVEEXIT"}, {2, L"IDCANCEL"}});
    static_cast<QLabel *>(Control(4217))->setText(QString::fromStdWString(Text(L"IDC_STATIC_RESOLUTION")));
    static_cast<QLabel *>(Control(4096))->setText(QString::fromStdWString(Text(L"IDC_STATIC_PROPORT")));
    m_ctrlType->clear();
    for (auto [key, code] : {std::pair{L"IDS_STR_NETWORKTYPE", kCtrlNetwork}, std::pair{L"IDS_STR_RAVONDTYPE", kCtrlRavond},
                             std::pair{L"IDS_STR_COMTYPE", kCtrlSerial}}) {
        const std::wstring &t = Text(key);
        // The code travels as item data, so the order of the rows and their translated texts do
        // not matter. A missing text shows its key rather than an empty row.
        m_ctrlType->addItem(QString::fromStdWString(t.empty() ? key : t), code);
    }
    // A provisional choice until the model list arrives; ApplyConfig then derives the control type
    // from the entry.
    m_ctrlType->setCurrentIndex(m_ctrlType->findData(kCtrlSerial));
    m_transport->addItem(QStringLiteral("TCP"), 0);
    m_transport->addItem(QStringLiteral("UDP"), 1);
    // No transport is preselected, and CheckInput stores 255 if it stays that way.
    m_transport->setCurrentIndex(-1);
    m_enginePort->setText(QStringLiteral("4466"));
    m_engineIp->SetAddress(192, 168, 128, 128);
    for (int id : kEngineRows)
        Control(id)->hide();
    devdlg::FillLineSettings(m_setting, hostSymbol);
    m_resolution->hide();
    BeginRequest(nullptr);
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>>;
    // The first function runs on the worker and captures nothing of the dialog; the second updates
    // the widgets. The remaining setup waits for this answer, because the entry cannot be shown
    // before there is a model list to select from.
    m_worker->Post<Answer>(
        [] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>>();
            const TVK_RES_TYPE type = RT_CUBE;
            std::wstring end;
            a->first = EnumTVKModelSTL(&type, a->second, kTimeoutMs, end);
            return a;
        },
        [this](Answer a) {
            EndRequest(nullptr);
            // A failed read is reported but does not stop the setup: ApplyConfig still fills the
            // fields and adds the built-in model.
            if (devdlg::RequestFailed(a->first))
                Failure(a->first);
            // The rows of the model list hold addresses of elements in m_models, so it must be in
            // place before FillModelList runs, and the list must be refilled whenever it is
            // replaced.
            m_models = std::move(a->second);
            ApplyConfig();
            m_width->setText(QString::number(m_config.unitWidth));
            m_height->setText(QString::number(m_config.unitHeight));
            // An entry without a model is a new one: it starts from the defaults of its control
            // type instead of the values just shown.
            if (m_config.model.empty())
                ResetForMode();
        });
    return true;
}

// Shows the entry being changed.
void CCubeConfigDlg::ApplyConfig()
{
    // The ravond flag decides first, then the stored control kind. "HAlvo" does not contain
    // "kandor" and gives serial; "KANDOR" and an empty kind give network.
    int code = kCtrlNetwork;
    if (m_ravond)
        code = kCtrlRavond;
    else if (!m_config.ctrlType.empty() && !ContainsNoCase(m_config.ctrlType, L"kandor"))
        code = kCtrlSerial;
    m_ctrlType->setCurrentIndex(m_ctrlType->findData(code));
    // The control type must be set before this, because the list is filtered by it. False leaves
    // out the model step, which follows once the entry's own model is selected.
    FillModelList(false);
    m_rows->setText(QString::number(m_config.rows));
    m_columns->setText(QString::number(m_config.columns));
    // The same fallback FillModelList uses for the row texts; with another one the entry's model
    // would not be found.
    SelectByText(m_model, m_config.dispModel.empty() ? m_config.model : m_config.dispModel);
    OnModelChanged();
    // OnModelChanged has just put the model's own size into the edits; the size saved with the
    // entry is put back.
    m_width->setText(QString::number(m_config.unitWidth));
    m_height->setText(QString::number(m_config.unitHeight));
    // Comes after OnModelChanged, which unlocks rows and columns and sets the tool buttons by
    // model alone; here the control type has the last word.
    UpdateControlStates();
    // Gaps in the entry are filled from the wall's default server of the same kind, with port 0
    // counting as not set. A ravond entry takes neither branch, so its host and port are shown as
    // stored.
    if (code == kCtrlNetwork) {
        const CCtrlString kandor(m_wall.KandorCtrlString());
        if (m_config.host.empty())
            kandor.GetHostName(m_config.host);
        if (m_config.port == 0)
            m_config.port = std::int32_t(kandor.GetPort(5800));
        SelectByText(m_system, m_config.sysId);
        OnSystemChosen();
    } else if (code == kCtrlSerial) {
        if (m_config.host.empty())
            CCtrlString(m_wall.HalvoCtrlString()).GetHostName(m_config.host);
        if (m_config.port == 0)
            m_config.port = 5962;
        SelectByText(m_comPort, m_config.comPort);
        SelectByText(m_setting, m_config.serialSetting);
    }
    // Zeroed first, so that the field gets defined bytes even when the host is no IPv4 address.
    std::uint8_t ip[4] = {0, 0, 0, 0};
    devdlg::ParseIPv4(m_config.host, ip);
    m_lineIp->SetAddress(ip[0], ip[1], ip[2], ip[3]);
    m_linePort->setText(QString::number(m_config.port));
    // The built-in entry, chosen while the entry is shown as it was.
    m_builtIn = std::make_unique<SUPPORTED_MODEL>();
    // The list row holds only the address of this object, so the member must own it for as long as
    // the row can be selected. The name shown is in dispModel and modeltype, while model is what
    // CheckInput stores as the entry's model.
    m_builtIn->model = L"DLP";
    m_builtIn->dispModel = kBuiltInModel;
    m_builtIn->modeltype = kBuiltInModel;
    // Matched without regard to case: once saved as the entry's control kind, it makes ApplyConfig
    // choose the network type.
    m_builtIn->controlmode = L"KANDOR";
    m_builtIn->width = 1920;
    m_builtIn->height = 1080;
    m_builtIn->poweron = 120000;
    m_builtIn->poweroff = 2000;
    m_builtIn->horRecvNum = 1;
    m_builtIn->verRecvNum = 1;
    m_builtIn->type = RT_CUBE;
    // Added after FillModelList and not part of m_models, so the row disappears the next time that
    // method clears the list.
    m_model->addItem(QString::fromWCharArray(kBuiltInModel), QVariant::fromValue<quintptr>(quintptr(m_builtIn.get())));
    m_model->model()->sort(0);
    // Sorting moves the rows, so the entry is looked up by its text afterwards. OnModelChanged is
    // not called, and the size and information on show stay as they are.
    m_model->setCurrentIndex(m_model->findText(QString::fromWCharArray(kBuiltInModel)));
}

void CCubeConfigDlg::FillModelList(bool modelStep)
{
    m_model->clear();
    // A model that names its control kind is offered only where the two agree: "halvo" for serial,
    // anything else for the network kinds. With serial chosen, "KANDOR" gives false against true
    // and is skipped.
    const bool serial = CtrlCode() == kCtrlSerial;
    for (const SUPPORTED_MODEL &m : m_models) {
        // The master names the control kind of LED-cell models only; a
        // display-unit model without one may be driven over either kind of
        // line, so it is offered for every control type.
        if (!m.controlmode.empty() && IsSameTextNoCase(m.controlmode, L"halvo") != serial)
            continue;
        // Models with this mark are left out, except the one the entry already uses, which must
        // stay selectable when the entry is changed.
        if (m.model.find(L"L-MT") != std::wstring::npos && !IsSameTextNoCase(m.model, m_config.model))
            continue;
        const std::wstring &shown = m.dispModel.empty() ? m.model : m.dispModel;
        // The element's address is the row's data, so sorting cannot separate a row from its
        // model. It stays good only while m_models is unchanged.
        m_model->addItem(QString::fromStdWString(shown), QVariant::fromValue<quintptr>(quintptr(&m)));
    }
    m_model->model()->sort(0);
    // Qt selects the first row added to an empty list by itself; this takes that choice back.
    m_model->setCurrentIndex(-1);
    if (modelStep)
        OnModelChanged();
}

// Null when no row is selected, which OnModelChanged and CheckInput both handle.
const SUPPORTED_MODEL *CCubeConfigDlg::SelectedModel() const { return devdlg::ModelAt(m_model); }

void CCubeConfigDlg::UpdateControlStates()
{
    const int code = CtrlCode();
    // With no control type chosen, the controls of both kinds are left usable apart from rows and
    // columns, which are open for serial only.
    const bool none = code < 0, serial = code == kCtrlSerial;
    m_comPort->setEnabled(none || serial);
    m_setting->setEnabled(none || serial);
    m_rows->setReadOnly(!serial);
    m_columns->setReadOnly(!serial);
    m_system->setEnabled(!serial);
    const bool network = none || !serial;
    // Judged by the model stored in the entry, not by the row now selected; ShowModelInfo applies
    // the same lock for the selected one.
    const bool engine = IsSameTextNoCase(m_config.model, kEngineModel);
    for (int id : {int(kCubeBtnRefreshSys), int(kCubeBtnTool), int(kCubeBtnDetect)})
        Control(id)->setEnabled(!engine && network);
    // Also what gives the button back after a port request, since BeginRequest disabled it.
    Control(kCubeBtnRefreshPorts)->setEnabled(true);
    // Must follow the loop above, which may just have enabled the tool; a ravond line does not use
    // it.
    if (m_ravond)
        Control(kCubeBtnTool)->setEnabled(false);
}

void CCubeConfigDlg::ResetForMode()
{
    const int code = CtrlCode();
    for (CSUIComboBox *c : {m_system, m_comPort, m_setting, m_model})
        c->setCurrentIndex(-1);
    m_rows->setText(QStringLiteral("0"));
    m_columns->setText(QStringLiteral("0"));
    // Set before the model list is refilled, because OnModelChanged and UpdateControlStates read
    // it.
    m_ravond = code == kCtrlRavond;
    m_rows->setEnabled(code == kCtrlSerial);
    m_columns->setEnabled(code == kCtrlSerial);
    for (int id : kSerialRows)
        Control(id)->setVisible(code == kCtrlSerial);
    for (int id : kNetworkRows)
        Control(id)->setVisible(code != kCtrlSerial);
    m_lineIp->show();
    // The serial rows take the places under the control type; the network
    // rows keep theirs, with the service's address below the system row.
    const int h = Control(4088)->height();
    // Positions are taken from the real geometry of the first label, after the layout has placed
    // it. With top 12 and height 12, the serial rows land at 40, 68 and 96, and the network
    // address at 54, below the system row.
    const int top = Control(4088)->y();
    auto place = [](QWidget *w, int x, int y) { w->move(x, y); };
    const int labelX = Control(4088)->x(), listX = m_ctrlType->x();
    if (code == kCtrlSerial) {
        place(Control(4101), labelX, top + 2 * h + 4);
        place(m_lineIp, listX, top + 2 * h + 4);
        // Each control starts at the right edge of the one before, so this chain must be placed
        // from left to right.
        place(Control(4096), m_lineIp->geometry().right() + 8, top + 2 * h + 4);
        place(m_linePort, Control(4096)->geometry().right() + 4, top + 2 * h + 4);
        place(Control(kCubeBtnRefreshPorts), m_linePort->geometry().right() + 5, top + 2 * h + 4);
        place(Control(4084), labelX, top + 2 * (2 * h + 4));
        place(m_comPort, listX, top + 2 * (2 * h + 4));
        place(Control(4085), labelX, top + 3 * (2 * h + 4));
        place(m_setting, listX, top + 3 * (2 * h + 4));
    } else {
        place(Control(4094), labelX, top + 3 * h + 6);
        place(m_lineIp, listX, top + 3 * h + 6);
        place(Control(4096), m_lineIp->geometry().right() + 8, top + 3 * h + 6);
        place(m_linePort, Control(4096)->geometry().right() + 4, top + 3 * h + 6);
    }
    m_width->setText(QStringLiteral("0"));
    m_height->setText(QStringLiteral("0"));
    // Locked until a model with a free resolution is chosen; OnModelChanged unlocks them.
    m_width->setEnabled(false);
    m_height->setEnabled(false);
    m_info->clear();
    // True runs the model step with nothing selected, which hides the engine rows and enables the
    // tool buttons. UpdateControlStates must therefore come after it to apply the control type
    // again.
    FillModelList(true);
    UpdateControlStates();
    if (code == kCtrlRavond) {
        m_lineIp->SetAddress(172, 16, 129, 152);
        Control(kCubeBtnTool)->setEnabled(false);
    } else {
        m_lineIp->SetAddress(127, 0, 0, 1);
    }
    // The line's port: the default server's of the chosen kind.
    const int port = code == kCtrlSerial ? int(CCtrlString(m_wall.HalvoCtrlString()).GetPort(5962))
                                         : int(CCtrlString(m_wall.KandorCtrlString()).GetPort(5800));
    // Ravond, like no choice at all, takes its port from the network server's control string; only
    // serial uses the other one.
    m_linePort->setText(QString::number(port));
}

void CCubeConfigDlg::ShowModelInfo(const SUPPORTED_MODEL *model, int width, int height)
{
    std::wstring info;
    if (model)
        info = devdlg::ModelInfoText(model->model, width, height, model->controlmode);
    // Either the information text or the model name can identify the engine model, so both are
    // tested.
    const bool engine = ContainsNoCase(info, kEngineModel) || (model && IsSameTextNoCase(model->model, kEngineModel));
    if (engine) {
        for (int id : {int(kCubeBtnRefreshSys), int(kCubeBtnTool), int(kCubeBtnDetect)})
            Control(id)->setEnabled(false);
        // Tells CheckInput which fields count: the engine's address, port and transport when true,
        // the online system when false.
        m_engineRows = true;
        for (int id : kEngineRows)
            Control(id)->show();
        QRect r = m_info->geometry();
        // Moving the top of a QRect keeps its bottom, so the box shrinks to make room for the
        // engine rows; the other branch stretches it back up over their place.
        r.setTop(m_transport->geometry().bottom() + 8);
        m_info->setGeometry(r);
    } else {
        // A model on the serial line has no online system to list, configure or detect. Without a
        // model the three buttons are enabled.
        const bool halvo = model && IsSameTextNoCase(model->controlmode, L"HAlvo");
        for (int id : {int(kCubeBtnRefreshSys), int(kCubeBtnTool), int(kCubeBtnDetect)})
            Control(id)->setEnabled(!halvo);
        m_engineRows = false;
        for (int id : kEngineRows)
            Control(id)->hide();
        QRect r = m_info->geometry();
        r.setTop(m_engineIp->y());
        m_info->setGeometry(r);
    }
    // Unlocks both fields whatever the control type is; a caller that needs the lock runs
    // UpdateControlStates afterwards.
    m_rows->setReadOnly(false);
    m_columns->setReadOnly(false);
    m_info->setPlainText(QString::fromStdWString(info));
}

void CCubeConfigDlg::OnModelChanged()
{
    const SUPPORTED_MODEL *model = SelectedModel();
    if (!model) {
        ShowModelInfo(nullptr, 0, 0);
    } else {
        const bool custom = CustomResolution(model->model);
        m_width->setEnabled(custom);
        m_height->setEnabled(custom);
        // Replaces whatever size was typed, so a caller that wants to keep another size must set
        // it after this method.
        m_width->setText(QString::number(model->width));
        m_height->setText(QString::number(model->height));
        const bool listed = IsSameTextNoCase(model->model, L"PARVO345-Protocol") ||
                            IsSameTextNoCase(model->model, L"PARVO740-Protocol");
        // The edits are hidden but still in use: CheckInput reads the size from them for these
        // models too, so every choice in the resolution list is copied into them.
        for (QWidget *w : {static_cast<QWidget *>(m_width), static_cast<QWidget *>(m_height), Control(4221)})
            w->setVisible(!listed);
        m_resolution->clear();
        m_resolution->setVisible(listed);
        if (listed) {
            // The model's supported resolutions; the first is taken at once.
            for (const CUBE_RESOLUTION &r : model->CubeResolutionLst)
                m_resolution->addItem(QString::fromStdWString(fmt::format(L"{}*{}", r.width, r.height)));
            if (m_resolution->count() > 0) {
                m_resolution->setCurrentIndex(0);
                // Row 0 is the front element because this list is filled in order and not sorted.
                // If the model lists no resolutions, the edits keep the model's own size.
                const CUBE_RESOLUTION &r = model->CubeResolutionLst.front();
                m_width->setText(QString::number(r.width));
                m_height->setText(QString::number(r.height));
            }
        }
        ShowModelInfo(model, m_width->text().toInt(), m_height->text().toInt());
    }
    // ShowModelInfo may have enabled the tool again, so the ravond lock is repeated here.
    if (m_ravond)
        Control(kCubeBtnTool)->setEnabled(false);
}

// ---- Online systems, serial ports, detection -----------------------------------------------------

void CCubeConfigDlg::FillSystems()
{
    m_system->clear();
    // The data is the index into m_systems. The rows are sorted as text, with 10 before 2, so a
    // row number must not be used as that index.
    for (std::size_t i = 0; i < m_systems.size(); ++i)
        m_system->addItem(QString::number(m_systems[i].sysid), QVariant::fromValue<qulonglong>(i));
    m_system->model()->sort(0);
    m_system->setCurrentIndex(-1);
}

void CCubeConfigDlg::RefreshOnlineSystems()
{
    // The rows and the systems they point to go together, so no old row can be chosen while the
    // request runs.
    m_system->clear();
    m_systems.clear();
    // Read here because the request runs on the worker, which must not touch the widgets.
    const std::wstring address = LineAddressText();
    QWidget *button = Control(kCubeBtnRefreshSys);
    BeginRequest(button);
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::vector<ONLINE_SYSTEM>>>;
    m_worker->Post<Answer>(
        [address] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::vector<ONLINE_SYSTEM>>>();
            std::wstring end;
            a->first = EnumKXLOnlineSystem(address.c_str(), a->second, kTimeoutMs, end);
            return a;
        },
        [this, button](Answer a) {
            EndRequest(button);
            if (devdlg::RequestFailed(a->first))
                Failure(a->first);
            // Taken over after a failure as well: the list then shows whatever the answer holds.
            m_systems = std::move(a->second);
            FillSystems();
        });
}

void CCubeConfigDlg::RefreshSerialPorts()
{
    m_comPort->clear();
    const std::wstring address = m_lineIp->Text();
    QWidget *button = Control(kCubeBtnRefreshPorts);
    // The answer must not run inside this call: its EndRequest would find nothing to end, and the
    // BeginRequest below would then leave the wait cursor on.
    const bool asked = devdlg::AskSerialPorts(*m_worker, hostSymbol, address,
                                              [this, button](std::shared_ptr<std::list<std::wstring>> ports) {
                                                  EndRequest(button);
                                                  for (const auto &p : *ports)
                                                      m_comPort->addItem(QString::fromStdWString(p));
                                                  m_comPort->setCurrentIndex(-1);
                                              });
    // Nothing was asked, so there will be no answer to end a request; the wait cursor is not set
    // and the stored host stays.
    if (!asked)
        return;
    m_config.host = address;
    BeginRequest(button);
}

void CCubeConfigDlg::OnSystemChosen()
{
    const int line = m_system->currentIndex();
    if (line < 0)
        return;
    const std::size_t i = m_system->currentData().toULongLong();
    // Guards against a row whose index no longer fits m_systems.
    if (i >= m_systems.size())
        return;
    m_columns->setText(QString::number(m_systems[i].column));
    m_rows->setText(QString::number(m_systems[i].row));
    // Choosing a system starts detection at once, so the model follows without a second click.
    AutoDetectModel();
}

void CCubeConfigDlg::AutoDetectModel()
{
    // Detection asks about one system on the line, so it needs a chosen one.
    if (m_system->currentIndex() < 0) {
        Message(L"IDS_STR_SELECTONLINESYSTEM", m_system);
        return;
    }
    const std::size_t i = m_system->currentData().toULongLong();
    if (i >= m_systems.size())
        return;
    const std::wstring address = LineAddressText();
    const int sysId = int(m_systems[i].sysid);
    QWidget *button = Control(kCubeBtnDetect);
    BeginRequest(button);
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::wstring>>;
    m_worker->Post<Answer>(
        [address, sysId] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::wstring>>();
            std::wstring end;
            a->first = AutoGetKXLCubeType(address.c_str(), sysId, &a->second, kTimeoutMs, &end);
            return a;
        },
        [this, button](Answer a) {
            EndRequest(button);
            if (devdlg::RequestFailed(a->first))
                Failure(a->first);
            // An empty answer clears the model, and OnModelChanged then empties the information
            // too, so a failed detection does not leave the previous model selected.
            SelectByText(m_model, a->second);
            OnModelChanged();
        });
}

// The network service's configuration tool: an outside program looked up
// only beside the client, started with an argument list (no shell, no
// inherited descriptors) and not waited for.
void CCubeConfigDlg::StartKandorConfig()
{
    const std::filesystem::path program = toolFolder / "KandorConfig";
    // With the error code, a folder that cannot be read counts as "not installed" instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) {
        qWarning("display unit configuration: the network service's configuration tool is not installed beside the "
                 "client (%s)",
                 program.string().c_str());
    } else {
        std::vector<std::string> args{program.string()};
        // Both host functions are optional; if one is not found, its argument is left out.
        if (auto isStelk = reinterpret_cast<IsStelkFn>(hostSymbol("IsStelk")); isStelk && isStelk())
            args.push_back("--Stelk");
        if (auto rect = reinterpret_cast<GetMainWindowRectFn>(hostSymbol("GetMainWindowRect"))) {
            QRect r(0, 0, 0, 0);
            rect(&r);
            // Computed as x plus width because QRect::right() is one less. A window at 100,50 of
            // 800 by 600 gives --pos=100,50,900,650.
            const int right = r.isNull() ? 0 : r.x() + r.width(), bottom = r.isNull() ? 0 : r.y() + r.height();
            args.push_back(fmt::format("--pos={},{},{},{}", r.x(), r.y(), right, bottom));
        }
        const int devNull[3] = {-1, -1, -1};
        int error = 0;
        const long pid = plexa::os::SpawnProcess(program.string(), false, args, devNull, {}, &error);
        if (pid > 0)
            plexa::os::ReapProcessLater(pid);
        else
            qWarning("display unit configuration: the configuration tool did not start (%d)", error);
    }
    // Runs at once, whether or not the tool started; systems changed in the tool later need
    // another refresh.
    RefreshOnlineSystems();
}

// ---- Saving --------------------------------------------------------------------------------------

bool CCubeConfigDlg::CheckInput()
{
    // The checks write into m_config as they go, so a refused input leaves the fields before it
    // changed. The wall gets the entry only after everything has passed.
    const int code = CtrlCode();
    if (code < 0) {
        Message(L"IDS_STR_SELECTCONTROLTYPE", m_ctrlType);
        return false;
    }
    if (code == kCtrlNetwork || code == kCtrlRavond) {
        m_config.port = m_linePort->text().toInt();
        m_config.host = m_lineIp->Text();
        if (m_engineRows) {
            // The engine model is addressed directly, so a system number left from an earlier
            // choice must not stay in the entry.
            m_config.sysId.clear();
            // 255 stands for no transport chosen; otherwise 0 is TCP and 1 is UDP, as filled in
            // OnInitDialog.
            m_config.engineTransport =
                m_transport->currentIndex() < 0 ? std::uint8_t(255) : std::uint8_t(m_transport->currentData().toInt());
            m_config.engineAddresses = m_engineIp->Text();
            m_config.enginePort = m_enginePort->text().toUInt();
        } else {
            const std::wstring sys = m_system->currentText().toStdWString();
            if (sys.empty()) {
                Message(L"IDS_STR_SELECTONLINESYSTEM", m_system);
                return false;
            }
            m_config.sysId = sys;
        }
    } else if (code == kCtrlSerial) {
        m_config.host = m_lineIp->Text();
        // Empty, unreadable and zero ports all fall back to 5962. The network kinds have no such
        // fallback.
        m_config.port = m_linePort->text().toInt() > 0 ? m_linePort->text().toInt() : 5962;
        const std::wstring port = m_comPort->currentText().toStdWString();
        const std::wstring setting = m_setting->currentText().toStdWString();
        if (const wchar_t *refusal = devdlg::SerialLineRefusal(port, setting)) {
            // The refusal is a text key, compared as a string and not as a pointer, and decides
            // whether the port or the setting gets the focus.
            Message(refusal, std::wstring(refusal) == L"IDS_STR_SELECTCOMPORT" ? static_cast<QWidget *>(m_comPort)
                                                                                : m_setting);
            return false;
        }
        m_config.comPort = port;
        m_config.serialSetting = setting;
    } else {
        Message(L"IDS_ERROR_UNKNOWNCONTROLTYPE", m_ctrlType);
        return false;
    }
    // One entry always stands for one display unit.
    m_config.rows = 1;
    m_config.columns = 1;
    m_rows->setText(QStringLiteral("1"));
    m_columns->setText(QStringLiteral("1"));
    const SUPPORTED_MODEL *model = SelectedModel();
    if (!model) {
        Message(L"IDS_ERROR_SELECTCUBETYPE", m_model);
        return false;
    }
    m_config.modelAlias = model->modeltype;
    m_config.model = model->model;
    // The master names display-unit models without their control kind: such
    // a model is driven over the line the operator chose, so the control
    // string is built for that line instead of coming out empty.
    m_config.ctrlType = !model->controlmode.empty() ? model->controlmode
                        : code == kCtrlSerial       ? std::wstring(L"HAlvo")
                                                    : std::wstring(L"Kandor");
    m_config.dispModel = model->dispModel;
    m_config.modelExtra = model->controlflag;
    m_config.unitWidth = m_width->text().toInt();
    m_config.unitHeight = m_height->text().toInt();
    std::wstring ctrl;
    if (m_ravond)
        m_config.MakeRavondCtrlStr(ctrl);
    else
        m_config.MakeCtrlStr(ctrl);
    // With one row and one column, the key at 0,0 covers the whole entry. It and the control
    // string are built from m_config, so this check must stay behind all the assignments above.
    const std::set<std::wstring> keys{m_config.MakeCubeKey(0, 0)};
    const bool refused = conflictRefused ? conflictRefused(ctrl, keys) : TipCtrlIsSelected(ctrl, this, keys);
    return !refused;
}

bool CCubeConfigDlg::SaveAndExit()
{
    if (!devdlg::CheckUnderWaitCursor([this] { return CheckInput(); }))
        return false;
    // The entry is handed over before the dialog closes; a refused one leaves the dialog open with
    // the input in place.
    m_wall.ApplyCubeConfig(m_config, false, m_ravond);
    accept();
    return true;
}

bool CCubeConfigDlg::SaveAndContinue()
{
    if (!devdlg::CheckUnderWaitCursor([this] { return CheckInput(); }))
        return false;
    m_wall.ApplyCubeConfig(m_config, false, m_ravond);
    // The control type stays chosen for the next unit, while address, port, size and model go back
    // to its defaults. m_config is not cleared; the next CheckInput overwrites it.
    ResetForMode();
    return true;
}

} // namespace wallmgr
