// The host dialog (see CentralHostResDlg.h).
#include "config/CentralHostResDlg.h"
#include "config/CentralConfigDlg.h"
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_PluginKit/SerialSettings.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/WindowUtils.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace centralctl {

namespace {

constexpr unsigned kTimeoutMs = 3000, kInformation = 0x40;
const std::wstring kLanguage = L"CHS";

} // namespace

CCentralHostResDlg::CCentralHostResDlg(int mode, std::shared_ptr<CENTRAL_RESOURCE> host, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_host(std::move(host)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"central host dialog"))
{
    warn = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str());
        CSUIMsgBox(this, text.c_str(), L"", kInformation);
    };
    addressTaken = [this](const std::wstring &ctrlString, const std::set<std::wstring> &skip) {
        return TipCtrlIsSelected(ctrlString, this, skip);
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &kLanguage);
    };
    runChannels = [](QWidget *owner, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
        CCentralConfigDlg dialog(clone, owner);
        return dialog.exec() == QDialog::Accepted;
    };

    setWindowTitle(QString::fromStdWString(Text(L"IDD_DLG_CENTRAL_CONTROL_SETTING", L"中控设备")));
    resize(460, 520);
    QWidget *client = Client();
    m_nameLabel = Named(new QLabel(QString::fromStdWString(Text(L"IDC_STATIC_BASICDEVRESPAGE_NAME", L"设备名称")),
                                   client),
                        IDC_HOST_NAME_LABEL);
    m_nameLabel->setGeometry(16, 16, 90, 26);
    m_name = Named(new QLineEdit(client), IDC_HOST_NAME);
    m_name->setGeometry(110, 16, 330, 26);
    auto *modelLabel = Named(
        new QLabel(QString::fromStdWString(Text(L"IDC_STATIC_BASICDEVRESPAGE_MODEL", L"设备型号")), client),
        IDC_HOST_MODEL_LABEL);
    modelLabel->setGeometry(16, 52, 90, 26);
    m_model = Named(new CSUIComboBox(client), IDC_HOST_MODEL);
    m_model->setGeometry(110, 52, 330, 26);
    m_frame = Named(new CSUIBox(client), IDC_HOST_GRID_FRAME);
    m_frame->setGeometry(16, 90, 424, 330);
    const std::wstring channelsText = Text(L"ID_BTN_CENTRAL_CONFIG", L"中控配置");
    auto *channels = new CSUIButton(client);
    channels->CreateBtn(QRect(16, 432, 110, 30), client, IDC_HOST_CHANNELS, channelsText.c_str(), ui::BS_PUSHBUTTON);
    channels->setObjectName(QString::number(IDC_HOST_CHANNELS));
    const std::wstring okText = Text(L"IDOK", L"确定"), cancelText = Text(L"IDCANCEL", L"取消");
    auto *ok = new CSUIButton(client);
    ok->CreateBtn(QRect(240, 432, 95, 30), client, ui::IDOK, okText.c_str(), ui::BS_PUSHBUTTON);
    ok->setObjectName(QStringLiteral("1"));
    auto *cancel = new CSUIButton(client);
    cancel->CreateBtn(QRect(345, 432, 95, 30), client, ui::IDCANCEL, cancelText.c_str(), ui::BS_PUSHBUTTON);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(channels, &QPushButton::clicked, this, [this] { OnBnClickedCentralConfig(); });
    connect(m_model, &QComboBox::activated, this, [this](int) { LoadModelXmlUI(); });

    if (m_host) {
        m_host->type = RT_CREATOR;
        if (m_host->oid.empty())
            m_host->oid = MakeCentralItemID(RT_CREATOR);
        m_name->setText(QString::fromStdWString(m_host->name));
        CtrlStringToMapEx(RT_CREATOR, m_host->model, m_host->ctrlstring, m_host->extra);
    }
    m_grid = new CXMLPropertyGridCtrl(nullptr, client);
    m_grid->setGeometry(GridRect());
    m_grid->show();
    LoadModels();
}

CCentralHostResDlg::~CCentralHostResDlg() { m_worker->Stop(); }

bool CCentralHostResDlg::Busy() const { return m_worker->Busy(); }

QRect CCentralHostResDlg::GridRect() const { return m_frame->geometry().adjusted(1, 1, -1, -1); }

void CCentralHostResDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // The name, the model and the grid's frame stretch with the dialog.
    const int right = Client()->width() - 20;
    if (m_name && m_model && m_frame && right > 110) {
        m_name->setGeometry(110, m_name->y(), right - 110, m_name->height());
        m_model->setGeometry(110, m_model->y(), right - 110, m_model->height());
        m_frame->setGeometry(16, m_frame->y(), right - 16, std::max(40, Client()->height() - 60 - m_frame->y()));
        if (m_grid)
            m_grid->setGeometry(GridRect());
    }
}

// ---- Models and the grid ----------------------------------------------------------------------------

void CCentralHostResDlg::LoadModels()
{
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::list<DEVICE_MODEL_INFO>>>;
    m_worker->Post<Answer>(
        [] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::list<DEVICE_MODEL_INFO>>>();
            const TVK_RES_TYPE type = RT_CREATOR;
            std::wstring end;
            a->first = EnumTVKModelSTL(&type, a->second, kTimeoutMs, end);
            return a;
        },
        [this](Answer a) {
            if (static_cast<std::uint32_t>(a->first) == 0)
                FillModelCombo(a->second);
            LoadModelXmlUI();
            emit RequestDone();
        });
}

void CCentralHostResDlg::FillModelCombo(const std::list<DEVICE_MODEL_INFO> &models)
{
    m_model->clear();
    std::set<std::wstring> seen;
    QStringList names;
    for (const DEVICE_MODEL_INFO &m : models) {
        if (m.model.empty() || m.model[0] == L'$' || !seen.insert(m.model).second)
            continue;
        names.push_back(QString::fromStdWString(m.model));
    }
    names.sort(Qt::CaseInsensitive);
    for (const QString &name : names)
        m_model->addItem(name);
    if (m_model->count() == 0)
        return;
    int at = 0;
    if (m_host && !m_host->model.empty()) {
        const QString wanted = QString::fromStdWString(m_host->model);
        for (int i = 0; i < m_model->count(); ++i)
            if (m_model->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
                at = i;
                break;
            }
    }
    m_model->setCurrentIndex(at);
}

void CCentralHostResDlg::LoadModelXmlUI()
{
    const std::wstring model = m_model->currentText().toStdWString();
    const int load = ++m_gridLoads;
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::wstring>>;
    m_worker->Post<Answer>(
        [model] {
            auto a = std::make_shared<std::pair<std::uint64_t, std::wstring>>();
            const TVK_RES_TYPE type = RT_CREATOR;
            std::wstring end;
            a->first = EnumResourceXmlUISTL(&type, model, a->second, kTimeoutMs, end);
            return a;
        },
        [this, load](Answer a) {
            // A failed or outdated answer leaves the grid as it was.
            if (load == m_gridLoads && static_cast<std::uint32_t>(a->first) == 0 && m_grid) {
                m_grid->UpdateXML(a->second);
                if (m_host)
                    m_grid->SetValue(m_host->extra);
            }
            emit RequestDone();
        });
}

// ---- OK and the channels ----------------------------------------------------------------------------

bool CCentralHostResDlg::OnBnClickedOk()
{
    if (!m_host || Busy())
        return false;
    if (m_grid)
        m_grid->FinalUpdate();
    const std::wstring name = m_name->text().trimmed().toStdWString();
    if (name.empty()) {
        if (warn)
            warn(L"IDS_ERROR_NAMEISEMPTY");
        m_name->setFocus();
        return false;
    }
    m_host->name = name;
    if (m_model->currentIndex() >= 0)
        m_host->model = m_model->currentText().toStdWString();
    std::map<std::wstring, std::wstring> values;
    if (m_grid && m_grid->GetData(values) != 0) {
        m_host->extra = values;
        const auto baud = m_host->extra.find(L"M.BauRate");
        if (baud != m_host->extra.end() && !pluginkit::IsValidSerialSettings(baud->second)) {
            if (warn)
                warn(L"IDS_ERROR_COMBAUDRATE_INVALID");
            return false;
        }
        MapToCtrlStringEx(RT_CREATOR, m_host->model, m_host->extra, true, m_host->ctrlstring);
        if (addressTaken && addressTaken(m_host->ctrlstring, {m_host->oid}))
            return false;
    } else {
        m_host->extra.clear();
    }
    // The master gets its own copy: the dialog's record stays editable.
    auto sent = std::make_shared<CENTRAL_RESOURCE>(*m_host);
    const bool add = m_mode == 1;
    return pluginkit::PostResourceRequest(
        *m_worker,
        [sent, add](std::wstring &stamp) {
            const TVK_RES_TYPE type = sent->type;
            const std::list<TVK_RESOURCE *> list{sent.get()};
            return add ? AddResourceSTL(&type, L"", list, stamp, kTimeoutMs)
                       : ModifyResourceSTL(&type, list, stamp, kTimeoutMs);
        },
        [this](const pluginkit::ResourceOutcome &o) {
            emit RequestDone();
            if (o.Ok()) {
                accept();
                return;
            }
            if (showResourceFailure)
                showResourceFailure(o.code, o.errors);
        },
        kTimeoutMs);
}

void CCentralHostResDlg::OnBnClickedCentralConfig()
{
    if (!m_host || !runChannels)
        return;
    pluginkit::CCentralCtrlFactory factory(L"", false);
    auto clone = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(factory.CloneResource(m_host.get()));
    if (!clone)
        return;
    if (!runChannels(this, clone))
        return;
    m_host->screen = clone->screen;
    m_host->light = clone->light;
    m_host->volume = clone->volume;
    m_host->AC = clone->AC;
    m_host->curtain = clone->curtain;
}

void CCentralHostResDlg::CopyHostToClipboard(QPoint dialogPoint, bool withName)
{
    if (!m_host || !m_nameLabel)
        return;
    const QRect label(m_nameLabel->mapTo(this, QPoint(0, 0)), m_nameLabel->size());
    CopyResToClipboard(this, label.contains(dialogPoint) ? m_host.get() : nullptr, withName);
}

void CCentralHostResDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CopyHostToClipboard(event->position().toPoint(), event->button() == Qt::RightButton);
    CSUIDialog::mouseDoubleClickEvent(event);
}

} // namespace centralctl
