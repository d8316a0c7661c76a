// The channel dialog (see DlgChnlProp.h).
#include "servers/DlgChnlProp.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCheckBox>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QXmlStreamWriter>

namespace signalplugin {

namespace {

// Applies to each key, not to the whole reveal: three password keys may take up to 15 seconds, all
// of it on the worker.
constexpr unsigned kRevealTimeoutMs = 5000;

// Decides only whether the reveal box can be ticked; each reveal request still returns a status of
// its own. An administrator passes without a lookup, and a user whose record is missing or of
// another type does not.
bool CurrentUserHoldsDeviceSecrets()
{
    if (IsAdmin())
        return true;
    std::shared_ptr<TVK_RESOURCE> me;
    if (!FindLocalResourceDetailByID(RT_USER, GetCurUerID(), me))
        return false;
    const auto user = std::dynamic_pointer_cast<BASE_USER_RESOURCE>(me);
    return user && user->permission.count(L"device-secrets") != 0;
}

} // namespace

// Builds the controls and sets the two function members; OnInitDialog fills in the values.
// Replacing holdsDeviceSecrets therefore has an effect only before OnInitDialog.
CDlgChnlProp::CDlgChnlProp(int mode, std::wstring signalId, std::wstring groupId, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_signalId(std::move(signalId)), m_groupId(std::move(groupId))
{
    EnsureTexts();
    ui::SetCtrlId(this, kTemplate);
    setModal(true);
    QWidget *client = Client();
    auto *nameLabel = new QLabel(TextOr(L"IDC_STATIC_CHNL_NAME", L"名称"), client);
    nameLabel->setGeometry(DialogUnitsRect(7, 9, 30, 10));
    m_name = new QLineEdit(client);
    m_name->setReadOnly(true);
    ui::SetCtrlId(m_name, kNameEdit);
    m_name->setGeometry(DialogUnitsRect(40, 7, 120, 14));
    auto *groupLabel = new QLabel(TextOr(L"IDC_STATIC_CHNL_GROUP", L"分组"), client);
    groupLabel->setGeometry(DialogUnitsRect(170, 9, 30, 10));
    m_group = new QLineEdit(client);
    m_group->setReadOnly(true);
    ui::SetCtrlId(m_group, kGroupEdit);
    m_group->setGeometry(DialogUnitsRect(200, 7, 120, 14));
    m_grid = new CXMLPropertyGridCtrl(nullptr, client);
    ui::SetCtrlId(m_grid, kGridId);
    m_grid->setGeometry(DialogUnitsRect(7, 27, 313, 190));
    m_saveContinue = new QPushButton(TextOr(L"IDC_BUTTON_CONITNUE", L"保存并继续"), client);
    m_saveContinue->setGeometry(DialogUnitsRect(150, 224, 55, 14));
    m_saveClose = new QPushButton(TextOr(L"ID_SIGNALGROUP_SAVE", L"保存并关闭"), client);
    m_saveClose->setDefault(true);
    m_saveClose->setGeometry(DialogUnitsRect(210, 224, 55, 14));
    m_cancel = new QPushButton(TextOr(L"IDCANCEL", L"取消"), client);
    m_cancel->setGeometry(DialogUnitsRect(270, 224, 50, 14));
    // The template's right part (the signal choice) lies beyond the
    // separator: the dialog is cut there.
    const QRect cut = DialogUnitsRect(0, 0, 327, 245);
    resize(cut.width(), cut.height());
    setWindowTitle(TextOr(L"IDD_DIALOG_CHNLPROP", L"通道属性"));
    connect(m_saveClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_reveal = new QCheckBox(TextOr(L"IDS_STR_REVEAL_PASSWORDS", L"Reveal passwords"), client);
    m_reveal->setGeometry(DialogUnitsRect(7, 224, 120, 14));
    // Stays hidden until OnInitDialog finds a password among the values.
    m_reveal->hide();
    m_revealStatus = new QLabel(client);
    m_revealStatus->setGeometry(DialogUnitsRect(7, 238, 313, 7));
    m_revealStatus->setWordWrap(true);
    // toggled also fires when code changes the box, not only on a click; OnReveal has to block it
    // when it takes the tick back.
    connect(m_reveal, &QCheckBox::toggled, this, &CDlgChnlProp::OnReveal);
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"channel dialog");
    // Called on the GUI thread, whereas revealSecret is called from the worker and must not touch
    // the dialog.
    holdsDeviceSecrets = &CurrentUserHoldsDeviceSecrets;
    revealSecret = [](const std::wstring &signalId, const std::wstring &key, std::wstring &value) {
        return RevealDeviceSecretSTL(RT_SIGNAL, signalId, key, value, kRevealTimeoutMs);
    };
}

// The worker's completion uses this dialog, so the worker is stopped before the members go.
CDlgChnlProp::~CDlgChnlProp() { m_worker->Stop(); }

bool CDlgChnlProp::Busy() const { return m_worker->Busy(); }

void CDlgChnlProp::ShowValues(const std::set<std::wstring> &shown)
{
    std::wstring description = BuildDescription(m_values, shown);
    // The grid is rebuilt from m_values each time: the old rows go first, and read-only is set
    // again once the new ones are in.
    m_grid->RemoveAllProperties();
    m_grid->UpdateXML(description);
    m_grid->SetReadOnly(1);
}

void CDlgChnlProp::OnReveal(bool reveal)
{
    // Removes the error of an earlier attempt, whichever way the box was turned.
    m_revealStatus->clear();
    if (!reveal) {
        // Masked again: the clear values leave the dialog.
        for (auto &[key, value] : m_values)
            if (IsPasswordKey(key))
                value = SecretMask();
        ShowValues({});
        return;
    }
    // The keys are collected here so that the worker never reads m_values, which belongs to the
    // GUI thread.
    std::vector<std::wstring> keys;
    for (const auto &[key, value] : m_values)
        if (IsPasswordKey(key))
            keys.push_back(key);
    struct Answer {
        std::uint64_t status = 0;
        std::map<std::wstring, std::wstring> values;
    };
    // Disabled until the answer arrives, so only one reveal runs at a time and the box cannot be
    // unticked halfway.
    m_reveal->setEnabled(false);
    const std::wstring id = m_signalId;
    auto ask = revealSecret;
    m_worker->Post<Answer>(
        [id, keys, ask] {
            Answer a;
            for (const auto &key : keys) {
                std::wstring value;
                // With no function set, the status 1 makes the reveal fail like any refused
                // request.
                const std::uint64_t r = ask ? ask(id, key, value) : 1;
                // Only the low 32 bits decide. 0x0000000500000000 passes as success, while
                // 0x0000000500000002 fails with status 2 and 5 as its second part.
                if (static_cast<std::uint32_t>(r) != 0) {
                    a.status = r;
                    // A reveal is all or nothing: values already fetched are dropped at the first
                    // failure, and the remaining keys are not asked for.
                    a.values.clear();
                    break;
                }
                a.values[key] = value;
            }
            return a;
        },
        [this](Answer a) {
            m_reveal->setEnabled(true);
            if (a.status != 0) {
                std::wstring text;
                // The low half is the status and the high half its second part, the same split the
                // worker tested.
                TVKStatus2StrEx(static_cast<unsigned>(a.status & 0xFFFFFFFFu), static_cast<unsigned>(a.status >> 32),
                                text);
                m_revealStatus->setText(QString::fromStdWString(text));
                // Without the blocker, setChecked(false) would call OnReveal again, and its first
                // step would clear the error text just set.
                const QSignalBlocker quiet(m_reveal);
                m_reveal->setChecked(false);
                return;
            }
            std::set<std::wstring> shown;
            for (auto &[key, value] : a.values) {
                // From here m_values holds the clear text, until the box is unticked and the mask
                // is put back.
                m_values[key] = value;
                shown.insert(key);
            }
            ShowValues(shown);
        });
}

// One rule for masking, for requesting and for display, so the three agree on which keys are
// secret. "password" may stand anywhere in the key and in any case, as in "RtspPassword2";
// "passwd" has to be the whole key.
bool CDlgChnlProp::IsPasswordKey(const std::wstring &key)
{
    return QString::fromStdWString(key).contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           QString::fromStdWString(key).compare(QStringLiteral("passwd"), Qt::CaseInsensitive) == 0;
}

// Produces one xml_ui element with a param holding an item for each value, in key order as the map
// keeps them. The writer escapes characters such as < or & in keys and values.
std::wstring CDlgChnlProp::BuildDescription(const std::map<std::wstring, std::wstring> &values,
                                            const std::set<std::wstring> &shown)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("xml_ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("param"));
    for (const auto &[key, value] : values) {
        const QString k = QString::fromStdWString(key);
        // The empty element stays open for the attributes that follow and is closed when the next
        // element starts or the parent ends.
        xml.writeEmptyElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("oid"), k);
        xml.writeAttribute(QStringLiteral("name"), k);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
        // This chooses only the kind of editor. The value is written as it stands in the map, so a
        // caller that wants it hidden must have put the mask there already.
        const bool masked = IsPasswordKey(key) && !shown.count(key);
        xml.writeAttribute(QStringLiteral("ui"), masked ? QStringLiteral("password") : QStringLiteral("edit"));
        xml.writeAttribute(QStringLiteral("value"), QString::fromStdWString(value));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    return text.toStdWString();
}

bool CDlgChnlProp::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // A manager set on the dialog takes precedence over the plugin's own.
    pluginkit::CVPluginResourceMgrBase *manager = m_manager ? m_manager : &ViewMgr();
    const std::shared_ptr<TVK_RESOURCE> group = manager->CloneResource(m_groupId);
    // Without the group the dialog opens empty, even if the signal itself exists. This return and
    // those below are true, so the dialog still opens.
    if (!group)
        return true;
    if (m_mode == 1)
        return true;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(3, m_signalId, found);
    // Gives null both for an unknown id and for a record that is not a signal; the fields then
    // stay empty.
    const auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(found);
    if (!signal)
        return true;
    if (m_mode == 0) {
        m_name->setText(QString::fromStdWString(signal->name));
        m_group->setText(QString::fromStdWString(group->name));
        // The store's copy of an administrator's session holds passwords
        // in the clear: the dialog keeps only the mask until a reveal.
        m_values = signal->extra;
        bool anyPassword = false;
        for (auto &[key, value] : m_values)
            if (IsPasswordKey(key)) {
                // m_values is the dialog's own copy, so writing the mask leaves the store's record
                // as it was.
                value = SecretMask();
                anyPassword = true;
            }
        ShowValues({});
        // Mode 0 only shows the channel, so both save buttons go and cancel remains.
        m_saveContinue->hide();
        m_saveClose->hide();
        m_reveal->setVisible(anyPassword);
        // The permission is looked up only if there is a password to reveal. Without it the box
        // stays visible but greyed out.
        m_reveal->setEnabled(anyPassword && holdsDeviceSecrets && holdsDeviceSecrets());
    }
    return true;
}

} // namespace signalplugin
