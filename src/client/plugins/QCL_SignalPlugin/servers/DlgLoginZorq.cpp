// The outside resource server dialog (see DlgLoginZorq.h).
#include "servers/DlgLoginZorq.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace signalplugin {

namespace {

// Offers the kinds of outside server, fetches the chosen kind's settings from the master, shows
// them in a property grid and sends the edited record back. Filling or changing the kind list
// starts LoadDescription, which posts to the worker; the answer comes back to the dialog and fills
// the grid that OnOK later reads. Hold and Release bracket each request and share one pending
// count, which decides whether OK is enabled. Construction builds the fixed controls, and
// OnInitDialog must run before anything can be described, because the grid is created there.
constexpr int kServerType = 0x9001;
// Passed to the description request, and the base of the destructor's stop time, so a longer
// timeout lengthens both.
constexpr unsigned kTimeoutMs = 3000;

// The kinds, in the order the list offers them: display text and key (the
// server's model and the prefix of its resources' ids).
struct Kind {
    const wchar_t *text, *key;
};
constexpr Kind kKinds[] = {{L"ZORQ", L"ZORQ."}, {L"INTERTVK", L"INTERTVK."}};

// The match is exact, case included. SelectedKey passes on a key only if it is in the table, so
// OnOK cannot save a model from outside it.
bool IsKindKey(const std::wstring &key)
{
    for (const Kind &k : kKinds)
        if (key == k.key)
            return true;
    return false;
}

// The controls' places in dialog units of the template (209 x 234).
constexpr CtrlPlace kPlaces[] = {
    {CDlgLoginZorq::kNameLabel, 7, 9, 30, 10},   {CDlgLoginZorq::kNameEdit, 40, 7, 162, 14},
    {CDlgLoginZorq::kKindLabel, 7, 29, 30, 10},  {CDlgLoginZorq::kKindList, 40, 27, 162, 14},
    {CDlgLoginZorq::kGridFrame, 7, 47, 195, 160}, {CDlgLoginZorq::kOk, 96, 213, 50, 14},
    {CDlgLoginZorq::kCancel, 152, 213, 50, 14},
};

} // namespace

// The frame only reserves the grid's place. The kind list's handler ignores changes made while
// FillKinds runs and otherwise requests the description of the new choice.
CDlgLoginZorq::CDlgLoginZorq(int mode, std::wstring serverId, std::wstring groupId, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_serverId(std::move(serverId)), m_groupId(std::move(groupId))
{
    EnsureTexts();
    ui::SetCtrlId(this, kTemplate);
    setModal(true);
    QWidget *client = Client();
    auto place = [](QWidget *w, int id) { PlaceCtrl(w, id, kPlaces); };
    m_nameLabel = new QLabel(TextOr(L"IDC_STATIC_NAME", L"名称"), client);
    place(m_nameLabel, kNameLabel);
    m_name = new QLineEdit(client);
    place(m_name, kNameEdit);
    m_kindLabel = new QLabel(TextOr(L"IDC_STATIC_TYPE", L"类型"), client);
    place(m_kindLabel, kKindLabel);
    m_kind = new CSUIComboBox(client);
    place(m_kind, kKindList);
    m_frame = new QFrame(client);
    place(m_frame, kGridFrame);
    m_ok = new QPushButton(TextOr(L"IDOK", L"确定"), client);
    m_ok->setDefault(true);
    place(m_ok, kOk);
    m_cancel = new QPushButton(TextOr(L"IDCANCEL", L"取消"), client);
    place(m_cancel, kCancel);
    const QSize size = ui::DialogUnitsToPixels(209, 234);
    resize(size.width(), size.height());
    setWindowTitle(TextOr(L"ID_SIGNALTREE_3RD", L"第三方服务器"));
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"outside server dialog");
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_filling)
            LoadDescription();
    });
}

CDlgLoginZorq::~CDlgLoginZorq()
{
    // The worker gets 3000 + 1000 = 4000 ms, one second more than a description request may take,
    // so a request already under way can run into its own timeout first.
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(kTimeoutMs + 1000));
}

bool CDlgLoginZorq::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    if (m_grid)
        return true; // once, whether called or shown first
    m_grid = new CXMLPropertyGridCtrl(nullptr, Client());
    ui::SetCtrlId(m_grid, kGridFrame + 1);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setGeometry(m_frame->geometry());
    m_grid->setFocusPolicy(Qt::TabFocus);
    m_grid->EnableHeaderCtrl(false);
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    m_grid->show();
    m_frame->hide();
    // A record that is absent locally, or is of another class, leaves m_stored null after the
    // cast. Both cases end in the same disabled dialog.
    if (m_mode != kAdd) {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(kServerType, m_serverId, found);
        m_stored = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(found);
        if (!m_stored) {
            // Nothing to show: empty controls, no kinds, OK does nothing.
            m_kind->setEnabled(false);
            m_ok->setEnabled(false);
            return true;
        }
        m_name->setText(QString::fromStdWString(m_stored->name));
    }
    FillKinds(m_stored ? m_stored->model : std::wstring());
    m_kind->setEnabled(m_mode == kAdd);
    m_name->setEnabled(m_mode != kView);
    // FillKinds has usually just posted a description request, so Busy() must be tested here;
    // otherwise this line would enable OK again while that request is still out.
    m_ok->setEnabled(m_mode != kView && !Busy());
    m_name->setFocus();
    return true;
}

void CDlgLoginZorq::FillKinds(const std::wstring &model)
{
    // Clearing the list, adding the first item and setting the index each can emit
    // currentIndexChanged. The flag suppresses the handler meanwhile, so one refill leads to the
    // single LoadDescription call at the end.
    m_filling = true;
    m_kind->clear();
    int noted = -1;
    for (const Kind &k : kKinds) {
        // The test is on the display text, not the key, so changing the "ZORQ" text in the table
        // would also stop this kind from being hidden. Viewing and modifying list both kinds,
        // since the stored server may be of either.
        if (m_mode == kAdd && m_hidePlatform &&
            QString::fromWCharArray(k.text).compare(QStringLiteral("ZORQ"), Qt::CaseInsensitive) == 0)
            continue;
        m_kind->addItem(QString::fromWCharArray(k.text), QString::fromWCharArray(k.key));
        // Case is ignored here, unlike in IsKindKey. A stored model "zorq." selects the "ZORQ."
        // entry, and saving then writes the table's spelling.
        if (m_mode != kAdd && QString::fromWCharArray(k.key).compare(QString::fromStdWString(model), Qt::CaseInsensitive) == 0)
            noted = m_kind->count() - 1;
    }
    m_kind->setCurrentIndex(noted >= 0 ? noted : 0);
    m_filling = false;
    LoadDescription();
}

std::wstring CDlgLoginZorq::SelectedKey() const
{
    if (m_kind->currentIndex() < 0)
        return {};
    const std::wstring key = m_kind->currentData().toString().toStdWString();
    return IsKindKey(key) ? key : std::wstring();
}

void CDlgLoginZorq::Hold()
{
    // A count rather than a flag, because the kind can be changed while an earlier description is
    // still out. With two requests pending the first answer lowers the count to 1 and OK stays
    // disabled until the second.
    ++m_pending;
    m_ok->setEnabled(false);
}

void CDlgLoginZorq::Release()
{
    --m_pending;
    // The mode and the stored record are tested again here, so a finished request cannot enable OK
    // in a view or for a modification whose record was not found.
    m_ok->setEnabled(m_pending == 0 && m_mode != kView && (m_mode == kAdd || m_stored));
}

void CDlgLoginZorq::LoadDescription()
{
    if (!m_grid)
        return;
    // The old kind's rows go at once, so they are not shown under the new kind while the request
    // runs.
    m_grid->RemoveAllProperties();
    const std::wstring key = SelectedKey();
    if (key.empty())
        return;
    // Only the answer for the latest choice is shown.
    const int seq = ++m_describeSeq;
    using Answer = std::shared_ptr<std::pair<std::uint64_t, std::wstring>>;
    // Every path after this must call Release once: the answer does it, or the failed post below.
    Hold();
    const bool posted = m_worker->Post<Answer>(
        [key] {
            // This part runs on the worker, so it touches no control and works on its own copy of
            // the key. Result code and description travel back together in one shared pair.
            auto a = std::make_shared<std::pair<std::uint64_t, std::wstring>>();
            const TVK_RES_TYPE type = kServerType;
            std::wstring end;
            a->first = EnumResourceXmlUISTL(&type, key, a->second, kTimeoutMs, end);
            return a;
        },
        [this, seq](Answer a) {
            // Release and the counter come before the sequence test, since an outdated answer ends
            // its request too. If kind A is asked with sequence 1 and kind B with 2, answer 1
            // lowers the pending count but leaves the grid alone, and answer 2 fills it.
            Release();
            ++m_descriptions;
            if (seq != m_describeSeq)
                return;
            m_grid->RemoveAllProperties();
            // Only the low 32 bits decide failure; the failure window still gets the whole 64-bit
            // result.
            if (static_cast<std::uint32_t>(a->first) != 0) {
                if (failure) {
                    failure(a->first);
                } else {
                    const std::wstring language = L"CHS";
                    ShowErrorSUIWnd(&a->first, false, &language);
                }
            } else {
                m_grid->UpdateXML(a->second);
            }
            if (m_mode != kAdd && m_stored)
                m_grid->SetValue(m_stored->extra);
        });
    if (!posted)
        Release();
}

// For key "INTERTVK." the id is "INTERTVK.HostIp." plus the UUID if the grid has a HostIp entry,
// otherwise "INTERTVK." plus the UUID. Only the presence of the entry counts, so an empty HostIp
// value adds the part as well.
std::wstring CDlgLoginZorq::NewServerId(const std::wstring &kindKey, const std::map<std::wstring, std::wstring> &extra)
{
    std::wstring id = kindKey;
    if (extra.count(L"HostIp"))
        id += L"HostIp.";
    return id + pluginkit::NewUuidText();
}

void CDlgLoginZorq::OnOK()
{
    // OnOK is public and can be called without the button, so the disabled state of OK is not
    // enough to keep a second save from starting.
    if (Busy())
        return;
    const std::wstring key = SelectedKey();
    if (key.empty())
        return;
    const std::wstring name = Trimmed(m_name->text().toStdWString());
    if (name.empty()) {
        const std::wstring text = TextOr(L"7007", L"目标名不能为空！").toStdWString();
        if (message)
            message(text);
        else
            CSUIMsgBox(this, text.c_str(), Text(L"IDS_ERROR_TIPS").c_str(), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    if (m_mode == kView) {
        accept();
        return;
    }
    // A new record: what the dialog does not edit keeps a new record's
    // defaults, when modifying too.
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->name = name;
    record->model = key;
    m_grid->FinalUpdate();
    m_grid->GetData(record->extra);
    record->type = kServerType;
    if (m_mode == kAdd)
        record->oid = NewServerId(key, record->extra);
    else if (m_stored)
        record->oid = m_stored->oid;
    else
        return;
    // Set before posting, so Sent() gives the record of the latest attempt even if the save is
    // refused or never posted.
    m_sent = record;
    Hold();
    // Cancel is disabled along with OK until the answer arrives. A refused save enables both
    // again, and the operator can correct the values and retry.
    m_cancel->setEnabled(false);
    const bool posted = PostResourceSave(*m_worker, m_mode, kServerType, m_groupId, {record},
                                         [this](std::shared_ptr<ResourceErrors> errors) {
                                             Release();
                                             m_cancel->setEnabled(true);
                                             ++m_saves;
                                             if (errors->Failures() > 0) {
                                                 errors->Show();
                                                 return;
                                             }
                                             accept();
                                         });
    // When the save was not posted no answer will undo the hold, so it is undone here.
    if (!posted) {
        Release();
        m_cancel->setEnabled(true);
    }
}

void CDlgLoginZorq::RevealPlatformKind()
{
    if (!m_hidePlatform || m_mode != kAdd)
        return;
    // The flag is not set back, so the kind stays listed for the rest of the dialog's life. The
    // refill puts "ZORQ" at index 0 and selects it, which also replaces the rows and values
    // entered for the kind chosen before.
    m_hidePlatform = false;
    FillKinds(std::wstring());
}

void CDlgLoginZorq::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The labels' geometry is relative to the client widget, so the point has to be mapped there
    // before the hit tests.
    const QPoint at = Client()->mapFrom(this, event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_kindLabel->geometry().contains(at))
        RevealPlatformKind();
    // m_stored is set only when viewing or modifying, so adding never copies anything. The record
    // itself is passed only for a hit on the name label, null for any other place; the right
    // button asks for the name as well.
    if (m_stored) {
        const bool withName = event->button() == Qt::RightButton;
        if (event->button() == Qt::LeftButton || withName)
            CopyResToClipboard(this, m_nameLabel->geometry().contains(at) ? m_stored.get() : nullptr, withName);
    }
    CSUIDialog::mouseDoubleClickEvent(event);
}

} // namespace signalplugin
