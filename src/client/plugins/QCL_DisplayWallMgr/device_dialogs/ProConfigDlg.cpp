// The processor configuration dialog (see ProConfigDlg.h): controls, the
// type list and the fields of a type, the online systems and their details,
// the logins, and the hand-over to the wall dialog.
#include "ProConfigDlg.h"

#include "DeviceDialogCommon.h"
#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PluginKit/ConfigItemWriter.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace wallmgr {

namespace {

// Loads the processor types when the dialog opens, then turns a chosen type, address and login
// into a query for online systems. The answers become PRO_CONFIG candidates in m_systems, whose
// index matches the line in the system list; ShowDetails and TakeSelected read them by that line.
// Saving puts the selected candidate first, adds the wall's other systems of the same processor
// and passes them to the wall dialog once it has confirmed the change. Both queries run on
// m_worker, and m_requests keeps the buttons disabled meanwhile. A type must be chosen before
// systems can be queried, and a system before anything is saved.
constexpr unsigned kTimeoutMs = 3000;
// The systems request: the master asks the processor with the driver's own
// time-outs (a log-in and a read of some seconds each) and answers what the
// processor did; a shorter wait would take the master's silence meanwhile
// for the master's fault.
constexpr unsigned kSystemsTimeoutMs = 20000;
// A named object, because ShowErrorSUIWnd is given its address.
const std::wstring kLangCHS = L"CHS";

bool NeedsLogin(const std::wstring &model) { return IsOrv620T(model.c_str()) || IsQ5(model.c_str()); }
// Seeded types get a default entry named after the host, so a successful query that finds no
// system still offers one line. They also have their sizes divided into units in
// OnGetOnlineSystems.
bool Seeded(const std::wstring &model)
{
    return IsOrv600(model.c_str()) || IsOrv300(model.c_str()) || IsOrv620T(model.c_str()) || IsQ5(model.c_str());
}
// A type whose driver reads each system's rows and columns from the
// processor (the Q Series reports its screens' mosaic and whole size); the
// others report a system's whole size only, which the typed rows and
// columns divide.
bool ReportsLayout(const std::wstring &model) { return IsQ5(model.c_str()); }
// The protocol version the dialog stores for a seeded type when the
// processor names none.
const wchar_t *const kSeedProtocolVersion = L"1.0";

// Each row is a control id with left, top, width and height. The frame ends at 7 + 289 = 296, as
// does the right button at 226 + 70, which leaves a margin of 7 in the dialog width of 303. A
// moved or added control needs its row here and the same id in BuildControls.
const devdlg::CtrlRect kRects[] = {
    {4267, 7, 7, 289, 285},  {4127, 14, 20, 60, 12},  {kProCmbType, 78, 18, 140, 14},
    {4281, 14, 40, 60, 12},  {kProEdUser, 78, 38, 140, 14}, {4280, 14, 58, 60, 12},
    {kProEdPassword, 78, 56, 140, 14}, {4011, 14, 76, 60, 12}, {kProEdRows, 78, 74, 40, 14},
    {4013, 124, 76, 40, 12}, {kProEdColumns, 168, 74, 50, 14}, {4126, 14, 94, 60, 12},
    {kProIp, 78, 92, 140, 14}, {4125, 14, 112, 60, 12}, {kProEdPort, 78, 110, 60, 14},
    {kProBtnGetSystems, 144, 110, 86, 14}, {4156, 14, 132, 60, 12}, {kProCmbSystem, 78, 130, 140, 14},
    {4120, 14, 152, 60, 12}, {kProEdDetails, 78, 150, 210, 130}, {kProBtnOk, 150, 302, 70, 16},
    {kProBtnApply, 226, 302, 70, 16},
};

} // namespace

// ---- Records -------------------------------------------------------------------------------------

bool ProcessorLoginKeys(const std::wstring &model, std::wstring &userKey, std::wstring &passwordKey)
{
    // For a type without a login both keys stay untouched, so callers must check the result before
    // using them. Past this point the type is one of exactly two, which is why a single test for
    // the Q type picks the names.
    if (!NeedsLogin(model))
        return false;
    const bool q = IsQ5(model.c_str());
    userKey = q ? L"Q_SERIES_USERNAME" : L"ORV620T_USERNAME";
    passwordKey = q ? L"Q_SERIES_PASSWORD" : L"ORV620T_PASSWORD";
    return true;
}

std::vector<PRO_CONFIG> ProConfigsOfSystems(const PRO_CONFIG &base, const std::list<PRO_ONLINESYS> &systems)
{
    std::vector<PRO_CONFIG> out;
    // Turns display channels into devices. A channel without a processor address falls back to the
    // host that was asked, and one without a display address to the device's host, so with both
    // empty the two fields hold the same address. Row goes to y and column to x.
    auto devices = [&](const std::list<PRO_DISPLAY_CHANNEL> &list) {
        std::list<PRO_DEVICE> result;
        for (const PRO_DISPLAY_CHANNEL &c : list) {
            PRO_DEVICE d;
            d.host = c.processor.empty() ? base.host : c.processor;
            d.ip = c.display.empty() ? d.host : c.display;
            d.y = std::int32_t(c.row);
            d.x = std::int32_t(c.column);
            d.channel = std::int32_t(c.channel);
            result.push_back(std::move(d));
        }
        return result;
    };
    for (const PRO_ONLINESYS &s : systems) {
        // Each system starts as a copy of base, so model, display model, host and port are those
        // of the query, and only the fields a system reports are replaced.
        PRO_CONFIG c = base;
        c.sysId = s.sysid;
        c.commVersion = s.protocolVer;
        c.rows = std::int32_t(s.row);
        c.columns = std::int32_t(s.column);
        c.unitWidth = std::int32_t(s.width);
        c.unitHeight = std::int32_t(s.height);
        c.devices = devices(s.display);
        c.otherDevices = devices(s.displaybackup);
        out.push_back(std::move(c));
    }
    return out;
}

PRO_CONFIG ProConfigOnFirstHost(const PRO_CONFIG &candidate)
{
    // Without devices there is no first host to reduce to, so the candidate is returned whole.
    if (candidate.devices.empty())
        return candidate;
    // The result is built field by field from an empty record, so a field added to PRO_CONFIG is
    // lost here unless it is copied as well.
    PRO_CONFIG c;
    c.model = candidate.model;
    c.dispModel = candidate.dispModel;
    c.port = candidate.port;
    c.sysId = candidate.sysId;
    c.commVersion = candidate.commVersion;
    c.note = candidate.note;
    c.unitWidth = candidate.unitWidth;
    c.unitHeight = candidate.unitHeight;
    c.rows = candidate.rows;
    c.columns = candidate.columns;
    c.beginX = candidate.beginX;
    c.beginY = candidate.beginY;
    c.endX = candidate.endX;
    c.endY = candidate.endY;
    c.extra = candidate.extra;
    // The filters below compare with the device's own host text, even when it is empty and c.host
    // falls back to the candidate's. With devices on hosts A, B, A, the result has host A and two
    // devices; backup devices on B are dropped too.
    const std::wstring &first = candidate.devices.front().host;
    c.host = first.empty() ? candidate.host : first;
    c.echoIp.clear();
    c.echoPort = 0;
    for (const PRO_DEVICE &d : candidate.devices)
        if (d.host == first)
            c.devices.push_back(d);
    for (const PRO_DEVICE &d : candidate.otherDevices)
        if (d.host == first)
            c.otherDevices.push_back(d);
    return c;
}

// ---- Construction --------------------------------------------------------------------------------

CProConfigDlg::CProConfigDlg(CWallConfigDlg &wall, PRO_CONFIG edited, QWidget *parent)
    : CSUIDialog(parent ? parent : &wall), m_wall(wall), m_edited(std::move(edited)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"processor configuration"))
{
    EnsureTexts();
    configFile = plexa::os::ExecutableDir() / "ServiceMgrConfig.xml";
    keyFile = devdlg::ClientKeyFile();
    ui::SetCtrlId(this, kProCfgTemplate);
    setModal(true);
    BuildControls();
}

CProConfigDlg::~CProConfigDlg()
{
    // Stopping the worker comes first, so no answer runs on a dialog being destroyed. EndRequest
    // may still enable the buttons afterwards, since Qt deletes child widgets only in the base
    // destructor, after this body.
    m_worker->Stop(std::chrono::milliseconds(4000));
    // Unwinds requests whose answers never came; otherwise the wait cursor would stay on for the
    // whole application.
    while (m_requests > 0)
        EndRequest();
}

bool CProConfigDlg::Busy() const { return m_requests > 0 || m_worker->Busy(); }

void CProConfigDlg::BuildControls()
{
    devdlg::Layout layout(Client(), kRects);
    auto *frame = layout.Put(new QGroupBox(Client()), 4267);
    // The frame covers the area of the fields, so it must let mouse events through to them.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout.Label(4127, L"处理器类型");
    m_type = layout.Put(new CSUIComboBox(Client()), kProCmbType);
    m_type->SetEditHeight(28);
    // The skin's edits (its dark field, as the address beside them and the
    // other skinned dialogs have), not the platform's white or, disabled,
    // light-grey ones.
    layout.Label(4281, L"用户名");
    m_user = layout.Put(new CSUIEdit(Client()), kProEdUser);
    layout.Label(4280, L"密码");
    m_password = layout.Put(new CSUIEdit(Client()), kProEdPassword);
    m_password->setEchoMode(QLineEdit::Password);
    layout.Label(4011, L"行数");
    m_rows = layout.Put(devdlg::NumberEdit(new CSUIEdit(Client()), 2), kProEdRows);
    layout.Label(4013, L"列数");
    // Two digits limit rows and columns to 99 each.
    m_columns = layout.Put(devdlg::NumberEdit(new CSUIEdit(Client()), 2), kProEdColumns);
    layout.Label(4126, L"处理器IP");
    m_ip = layout.Put(new CSUIIpAddress(Client()), kProIp);
    layout.Label(4125, L"端口");
    // Five digits: a processor may listen above 9999, and a shorter edit
    // would cut a stored port when the entry is opened and saved again.
    m_port = layout.Put(devdlg::NumberEdit(new CSUIEdit(Client()), 5), kProEdPort);
    m_getSystems = layout.Button(kProBtnGetSystems, L"获取在线系统");
    layout.Label(4156, L"在线系统");
    m_system = layout.Put(new CSUIComboBox(Client()), kProCmbSystem);
    m_system->SetEditHeight(28);
    layout.Label(4120, L"详细信息");
    m_details = layout.Put(new QPlainTextEdit(Client()), kProEdDetails);
    m_details->setReadOnly(true);
    // The read-only text takes the skin's box colours, as the lists beside it,
    // not the platform's white base.
    {
        QPalette pal = m_details->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, ui::SkinColor(L"clr_bk_box"));
            pal.setColor(group, QPalette::Text, ui::SkinColor(L"clr_txt_noraml"));
        }
        m_details->setPalette(pal);
        m_details->viewport()->setAutoFillBackground(true);
    }
    m_ok = layout.Button(kProBtnOk, L"保存并退出");
    m_ok->setDefault(true);
    m_apply = layout.Button(kProBtnApply, L"保存并继续");
    for (QLineEdit *e : {m_user, m_password, m_rows, m_columns, m_port})
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout.ResizeDialog(this, 303, 325);

    connect(m_getSystems, &QPushButton::clicked, this, [this] { OnGetOnlineSystems(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    // activated fires on a user's choice and not on setCurrentIndex. Code that selects a line
    // itself therefore calls ShowDetails or FillFieldsForType afterwards.
    connect(m_system, &QComboBox::activated, this, [this] { ShowDetails(); });
    connect(m_type, &QComboBox::activated, this, [this] { OnTypeChanged(); });
}

void CProConfigDlg::ApplyTexts()
{
    devdlg::ApplyTexts(this, L"IDD_PROCONFIG",
                       {{4127, L"IDC_STATIC_PROTYPE"}, {4281, L"IDC_STATIC_PROUSENAME"},
                        {4280, L"IDC_STATIC_PROPASSWORD"}, {4011, L"IDC_STATIC_ROW"}, {4013, L"IDC_STATIC_COL"},
                        {4126, L"IDC_STATIC_PROIP"}, {4125, L"IDC_STATIC_PROPORT"},
                        {kProBtnGetSystems, L"IDC_BTN_RPOGETONLINESYS"}, {4156, L"IDC_STATIC_ONLINESYSTEM"},
                        {4120, L"IDC_STATIC_PRODETAIL"}, {kProBtnOk, L"IDOK_SAVEANDEXIT"},
                        {kProBtnApply, L"IDC_BTN_CONTINUE"}});
}

// ---- Requests ------------------------------------------------------------------------------------

void CProConfigDlg::BeginRequest()
{
    // Requests are counted, so the cursor and buttons change only with the first one to start and
    // the last one to end. Each BeginRequest needs exactly one EndRequest, on the failure path as
    // well.
    if (m_requests++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        for (QWidget *w : {static_cast<QWidget *>(m_getSystems), static_cast<QWidget *>(m_ok),
                           static_cast<QWidget *>(m_apply)})
            w->setEnabled(false);
    }
}

void CProConfigDlg::EndRequest()
{
    // An extra call does nothing, which keeps the count from going negative and the cursor from
    // being restored twice.
    if (m_requests <= 0)
        return;
    if (--m_requests == 0) {
        QGuiApplication::restoreOverrideCursor();
        for (QWidget *w : {static_cast<QWidget *>(m_getSystems), static_cast<QWidget *>(m_ok),
                           static_cast<QWidget *>(m_apply)})
            w->setEnabled(true);
    }
}

void CProConfigDlg::Message(const wchar_t *key)
{
    // A key without a text is shown as the key itself, so the box is never blank. The hook gets
    // the key, not the text, and replaces the box.
    const std::wstring &text = Text(key);
    const std::wstring shown = text.empty() ? key : text;
    if (message) {
        message(key);
        return;
    }
    CSUIMsgBox(this, shown.c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
}

void CProConfigDlg::Failure(std::uint64_t code, const std::wstring &text)
{
    // Kept before the hook is tried, so the heading is recorded whichever way the failure is
    // shown.
    m_failureText = text;
    if (showFailure) {
        showFailure(code);
        return;
    }
    if (text.empty()) {
        ShowErrorSUIWnd(&code, false, &kLangCHS);
        return;
    }
    // The heading (the processor asked) and what the answer's code says.
    std::wstring described;
    // The 64-bit code carries two 32-bit values: the low half goes first, the high half second.
    // For example, 0x0000000500000003 is passed as 3 and 5.
    TVKStatus2StrEx(static_cast<unsigned>(code), static_cast<unsigned>(code >> 32), described);
    auto *shown = new CMsgBoxDlg(this);
    // Captioned as the dialog's other notices, not with the dialog's name.
    shown->SetTheTitle(Text(L"IDS_INFORMATION"));
    shown->SetTheContent(text + L" " + described);
    shown->SetType(ui::MB_OK | ui::MB_ICONERROR);
    // The box is opened with show, which returns at once, so it must outlive this method and
    // delete itself when closed.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->show();
}

// ---- Initialisation and the type list ------------------------------------------------------------

bool CProConfigDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    ApplyTexts();
    BeginRequest();
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>>;
    // The first function does the blocking call and touches no widget; the second receives its
    // result and updates the dialog. The shared pointer passes the list on without copying it.
    m_worker->Post<Answer>(
        [] {
            auto answer = std::make_shared<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>>();
            const TVK_RES_TYPE type = RT_PROCESSOR;
            std::wstring end;
            answer->first = EnumTVKModelSTL(&type, answer->second, kTimeoutMs, end);
            return answer;
        },
        [this](Answer answer) {
            EndRequest();
            FillTypes(std::move(answer));
        });
    return true;
}

void CProConfigDlg::FillTypes(std::shared_ptr<std::pair<std::uint64_t, std::list<SUPPORTED_MODEL>>> answer)
{
    // The combo items hold addresses of entries in m_types, so both are cleared together. An item
    // that outlived its entry would give SelectedType a dangling pointer.
    m_type->clear();
    m_types.clear();
    if (devdlg::RequestFailed(answer->first)) {
        Failure(answer->first);
        return;
    }
    m_types = std::move(answer->second);
    // A type the answer names twice is offered once.
    for (auto it = m_types.begin(); it != m_types.end(); ++it)
        for (auto later = std::next(it); later != m_types.end();)
            later = later->model == it->model && later->dispModel == it->dispModel ? m_types.erase(later)
                                                                                  : std::next(later);
    // The last Q type is offered a second time under another display name. Both lines then share
    // one model and differ only in dispModel, which is why the selection below prefers the display
    // name. This runs after duplicates are removed and before items are added, so the new entry
    // gets its own line.
    const SUPPORTED_MODEL *lastQ = nullptr;
    for (const auto &t : m_types)
        if (IsQ5(t.model.c_str()))
            lastQ = &t;
    if (lastQ) {
        SUPPORTED_MODEL extra = *lastQ;
        extra.dispModel = MORAVIK_ORV300N_MODEL;
        m_types.push_back(std::move(extra));
    }
    int selected = -1, line = 0;
    for (const auto &t : m_types) {
        const std::wstring &shown = t.dispModel.empty() ? t.model : t.dispModel;
        // The address stays valid because m_types is a std::list that is not changed after this
        // loop starts. With a vector, a later insertion could move the entries.
        m_type->addItem(QString::fromStdWString(shown), QVariant::fromValue<quintptr>(quintptr(&t)));
        // If either side has a display name, the display names must match; the models are compared
        // only when both are empty. An edited entry with a model but no display name therefore
        // does not match a type that has one. The first match wins, and without one the first line
        // is selected.
        const bool byDisplay = !t.dispModel.empty() || !m_edited.dispModel.empty();
        if (selected < 0 && (byDisplay ? t.dispModel == m_edited.dispModel : t.model == m_edited.model))
            selected = line;
        ++line;
    }
    if (m_type->count() > 0)
        m_type->setCurrentIndex(selected < 0 ? 0 : selected);
    FillFieldsForType();
}

const SUPPORTED_MODEL *CProConfigDlg::SelectedType() const
{
    // Null when the list is empty or nothing is chosen, for instance after a failed type request;
    // callers must check for it.
    if (m_type->currentIndex() < 0)
        return nullptr;
    return reinterpret_cast<const SUPPORTED_MODEL *>(m_type->currentData().value<quintptr>());
}

void CProConfigDlg::FillFieldsForType()
{
    int rows = 2, columns = 2;
    unsigned port = 0;
    std::uint8_t ip[4] = {0, 0, 0, 0};
    const SUPPORTED_MODEL *type = SelectedType();
    // The edited entry's values are shown only for its own model. Any other type starts with 2
    // rows, 2 columns, port 0 and an address of all zeros, which OnGetOnlineSystems refuses until
    // the user enters one.
    if (type && type->model == m_edited.model) {
        // A stored host that is not an IPv4 address shows as four times 255, which sets it apart
        // from an empty host, shown as zeros.
        if (!m_edited.host.empty() && !devdlg::ParseIPv4(m_edited.host, ip))
            ip[0] = ip[1] = ip[2] = ip[3] = 255;
        rows = m_edited.rows;
        columns = m_edited.columns;
        port = m_edited.port;
    }
    std::wstring userKey, passwordKey;
    const bool login = type && ProcessorLoginKeys(type->model, userKey, passwordKey);
    m_user->setEnabled(login);
    m_password->setEnabled(login);
    if (login) {
        std::wstring user;
        configitems::ReadConfigItemAt(configFile.wstring(), userKey, L"", user);
        m_user->setText(QString::fromStdWString(user));
        m_password->setText(QString::fromStdWString(ReadLoginPassword(passwordKey)));
    } else {
        // Clearing the fields keeps the login of the type chosen before from showing under a type
        // that takes none.
        m_user->clear();
        m_password->clear();
    }
    m_rows->setText(QString::number(rows));
    m_columns->setText(QString::number(columns));
    m_port->setText(QString::number(port));
    m_ip->SetAddress(ip[0], ip[1], ip[2], ip[3]);
}

void CProConfigDlg::OnTypeChanged()
{
    // The candidates belong to the former type, so they go together with the lines that index
    // them. A save is then refused until systems have been queried again.
    m_systems.clear();
    m_system->clear();
    m_details->clear();
    FillFieldsForType();
}

// ---- Logins --------------------------------------------------------------------------------------

std::wstring CProConfigDlg::ReadLoginPassword(const std::wstring &key) const
{
    std::string value;
    const auto how = configitems::ReadSecretItemAt(configFile.wstring(), key, keyFile.wstring(), value);
    // Only a secret-box text is taken: a plain or altered value reads as empty.
    if (how != configitems::SecretItem::Decrypted)
        return {};
    return QString::fromStdString(value).toStdWString();
}

void CProConfigDlg::WriteLogin(const std::wstring &model) const
{
    std::wstring userKey, passwordKey;
    if (!ProcessorLoginKeys(model, userKey, passwordKey))
        return;
    // The user name is stored as plain text, the password only in sealed form. If the key file
    // cannot be opened, a warning is logged and the stored password item is left unchanged.
    pluginkit::SetConfigItemValueAt(configFile.wstring(), userKey, m_user->text().toStdWString());
    std::string error;
    const auto box = plexa::os::SecretBox::Open(keyFile, &error);
    if (!box) {
        qWarning("processor configuration: the login password is not kept: %s", error.c_str());
        return;
    }
    const std::string sealed = box->Protect(m_password->text().toStdString());
    pluginkit::SetConfigItemValueAt(configFile.wstring(), passwordKey, QString::fromStdString(sealed).toStdWString());
}

// ---- Online systems ------------------------------------------------------------------------------

void CProConfigDlg::OnGetOnlineSystems()
{
    const SUPPORTED_MODEL *type = SelectedType();
    if (!type) {
        Message(L"IDS_ERROR_SELECTPROCESSORTYPE");
        m_type->setFocus();
        return;
    }
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    m_ip->GetAddress(a, b, c, d);
    if ((a | b | c | d) == 0) {
        // 0.0.0.0 names no processor: nothing is asked.
        Message(L"IDS_ERROR_PROCESSORADDRESS");
        m_ip->setFocus();
        return;
    }
    const std::wstring host = fmt::format(L"{}.{}.{}.{}", a, b, c, d);
    const unsigned port = m_port->text().toUInt();
    std::wstring ctrl;
    std::wstring userKey, passwordKey;
    if (ProcessorLoginKeys(type->model, userKey, passwordKey)) {
        const std::wstring user = m_user->text().toStdWString(), password = m_password->text().toStdWString();
        // A login that would add keys is not built; the raw text then meets
        // the library's own check, which refuses it before anything is sent.
        if (!MakeProcessorLoginString(type->model, host, port, user, password, ctrl))
            ctrl = type->model + L"://" + host + L":" + std::to_wstring(port) + L"&Username=" + user +
                   L"&Password=" + password;
    } else {
        ctrl = fmt::format(L"{}://{}:{}", type->model, host, port);
    }
    // Lines of an earlier query go before the new one starts, so none can be chosen while it runs.
    m_system->clear();
    const bool seeded = Seeded(type->model);
    const bool reportsLayout = ReportsLayout(type->model);
    // The edits are read here, on the GUI thread, and the worker gets plain copies, because Qt
    // widgets must not be used from another thread.
    const int rows = m_rows->text().toInt(), columns = m_columns->text().toInt();
    // The answer uses this copy of what was asked, so editing the address or port meanwhile does
    // not alter the candidates.
    PRO_CONFIG base;
    base.model = type->model;
    base.dispModel = type->dispModel;
    base.host = host;
    base.port = port;
    struct Answer {
        std::uint64_t code = 0;
        std::list<PRO_ONLINESYS> systems;
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Answer>>(
        [ctrl, seeded, reportsLayout, host, rows, columns] {
            auto answer = std::make_shared<Answer>();
            if (seeded) {
                PRO_ONLINESYS seed;
                seed.sysid = host;
                seed.name = host;
                seed.protocolVer = kSeedProtocolVersion;
                answer->systems.push_back(seed);
            }
            std::list<PRO_ONLINESYS> found;
            std::wstring end;
            answer->code = EnumProOnlineSystem(ctrl, &found, kSystemsTimeoutMs, &end);
            // Systems that were found replace the seed entry rather than joining it, so the host
            // line appears only when none were reported.
            if (!found.empty())
                answer->systems = std::move(found);
            if (seeded)
                for (PRO_ONLINESYS &s : answer->systems) {
                    if (s.protocolVer.empty())
                        s.protocolVer = kSeedProtocolVersion;
                    // The processor's own rows and columns, where it told them.
                    const bool reported = reportsLayout && s.row > 0 && s.column > 0;
                    // A reported layout counts only when both numbers are above 0; otherwise the
                    // typed ones replace both, with a negative number read as 0.
                    if (!reported) {
                        s.row = std::uint32_t(std::max(rows, 0));
                        s.column = std::uint32_t(std::max(columns, 0));
                    }
                    // Changes the whole size into that of one unit. A system of 5760 x 2160 with 2
                    // rows and 3 columns becomes 5760 / 3 = 1920 by 2160 / 2 = 1080. With 0 rows
                    // or columns that side is not divided, which avoids a division by zero.
                    if (s.column > 0)
                        s.width /= s.column;
                    if (s.row > 0)
                        s.height /= s.row;
                }
            return answer;
        },
        [this, base](std::shared_ptr<Answer> answer) {
            // Ends the request before the result is looked at, so the buttons come back after a
            // failure too.
            EndRequest();
            if (devdlg::RequestFailed(answer->code)) {
                Failure(answer->code, ui::FormatLangText(Text(L"IDS_STR_PROCESSORSYSTEMSFAILED"),
                                                         {base.host + L":" + std::to_wstring(base.port)}));
                return;
            }
            // List and combo are refilled from the same vector in the same order, so a line number
            // is also an index into m_systems.
            m_systems = ProConfigsOfSystems(base, answer->systems);
            m_system->clear();
            for (std::size_t i = 0; i < m_systems.size(); ++i)
                m_system->addItem(QString::fromStdWString(m_systems[i].sysId), QVariant::fromValue<qulonglong>(i));
            int line = m_system->count() > 0 ? 0 : -1;
            // For the edited entry's own model, its system is looked up and replaces the default
            // first line; for another model the first system is chosen. setCurrentIndex does not
            // fire activated, hence the direct call to ShowDetails.
            if (base.model == m_edited.model)
                line = devdlg::FindStringNoCase(m_system, m_edited.sysId);
            m_system->setCurrentIndex(line);
            ShowDetails();
        });
}

void CProConfigDlg::ShowDetails()
{
    const int line = m_system->currentIndex();
    // Covers an empty list and no selection, and clears the text so that it never describes a
    // system no longer chosen.
    if (line < 0 || std::size_t(line) >= m_systems.size()) {
        m_details->clear();
        return;
    }
    const PRO_CONFIG &c = m_systems[std::size_t(line)];
    std::wstring text;
    text += ui::FormatLangText(Text(L"IDS_STR_PROCESSORSYSTEMID"), {c.sysId}) + L"\r\n";
    text += ui::FormatLangText(Text(L"IDS_STR_PROCESSORRESOLUTION"), {(long long)c.unitWidth, (long long)c.unitHeight}) +
            L"\r\n";
    text += ui::FormatLangText(Text(L"IDS_STR_PROCESSORSIZE"), {(long long)c.rows, (long long)c.columns}) + L"\r\n";
    text += Text(L"IDS_STR_VERSION") + L": " + c.commVersion + L"\r\n";
    m_details->setPlainText(QString::fromStdWString(text));
}

// ---- Hand-over -----------------------------------------------------------------------------------

bool CProConfigDlg::TakeSelected(PRO_CONFIG &out, bool writeLogin)
{
    // Copies the chosen candidate and adds the login as it stands in the edits now, so a password
    // typed after the query is the one saved. Each refusal shows a message, sets the focus to the
    // list concerned and leaves out unchanged.
    const SUPPORTED_MODEL *type = SelectedType();
    if (!type) {
        Message(L"IDS_ERROR_SELECTPROCESSORTYPE");
        m_type->setFocus();
        return false;
    }
    const int line = m_system->currentIndex();
    if (line < 0 || std::size_t(line) >= m_systems.size()) {
        Message(L"IDS_STR_SELECTONLINESYSTEM");
        m_system->setFocus();
        return false;
    }
    out = m_systems[std::size_t(line)];
    if (NeedsLogin(type->model)) {
        out.extra[L"Username"] = m_user->text().toStdWString();
        out.extra[L"Password"] = m_password->text().toStdWString();
        // The master sends a stored password masked; without a password
        // typed again the masked value goes back, so the master keeps it.
        if (auto it = m_edited.extra.find(L"Password");
            m_password->text().isEmpty() && it != m_edited.extra.end() && IsSameTextNoCase(m_edited.model, type->model))
            out.extra[L"Password"] = it->second;
        if (writeLogin)
            WriteLogin(type->model);
    }
    return true;
}

void CProConfigDlg::OnApply() { Apply(); }

bool CProConfigDlg::Apply()
{
    PRO_CONFIG selected;
    if (!TakeSelected(selected, false))
        return false;
    // The selected system goes first, and like those added below it is reduced to the devices of
    // its first host.
    std::list<PRO_CONFIG> out{ProConfigOnFirstHost(selected)};
    // The text has the form model-host and is compared with the first id of each stored entry to
    // find systems of the same processor.
    const std::wstring processorText = selected.model + L"-" + selected.host;
    for (const auto &[key, entry] : m_wall.ProConfigs()) {
        // Skips entries without ids, entries of other processors, and the stored entry with the
        // selected SysID, since its new state is already in front. If a processor has systems 1, 2
        // and 3 stored and 2 is selected, the list becomes 2 and then 1 and 3 in stored order.
        if (entry.ids.empty() || !IsSameTextNoCase(*entry.ids.begin(), processorText) ||
            IsSameTextNoCase(entry.config.sysId, selected.sysId))
            continue;
        out.push_back(ProConfigOnFirstHost(entry.config));
    }
    // The wall dialog must agree before it is given the list; after a refusal nothing is applied.
    if (!m_wall.ConfirmChangeAt(out, m_edited))
        return false; // the processor dialog stays open with what was entered
    m_wall.ApplyProConfigs(out);
    return true;
}

void CProConfigDlg::OnOK()
{
    PRO_CONFIG selected;
    // This first pass checks the input and writes the login to the configuration file. Apply then
    // selects again with writeLogin false, so the login is written once per save, and not at all
    // by the save-and-continue button, which calls Apply alone.
    if (!TakeSelected(selected, true))
        return;
    // The dialog closes only if Apply went through; a refused confirmation keeps it open.
    if (Apply())
        accept();
}

} // namespace wallmgr
