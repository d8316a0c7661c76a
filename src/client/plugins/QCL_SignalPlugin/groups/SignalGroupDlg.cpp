// The signal group dialog (see SignalGroupDlg.h).
#include "groups/SignalGroupDlg.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace signalplugin {

namespace {

// The type of the saved record, which also supplies the type part of a new id, and the longest
// name in characters.
constexpr int kGroupType = 1, kNameLimit = 20;
constexpr unsigned kSaveTimeoutMs = 3000;

// A control's place in dialog units of the template (237 x 71).
constexpr CtrlPlace kPlaces[] = {
    {kGroupNameLabel, 7, 9, 40, 10},    {kGroupNameEdit, 50, 7, 180, 14},   {kGroupParentLabel, 7, 29, 40, 10},
    {kGroupParentEdit, 50, 27, 180, 14}, {kGroupSaveContinue, 50, 50, 60, 14}, {kGroupSaveClose, 115, 50, 60, 14},
    {kGroupCancel, 180, 50, 50, 14},
};

} // namespace

CSignalGroupDlg::CSignalGroupDlg(int mode, std::wstring parentId, std::wstring groupId, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_parentId(std::move(parentId)), m_groupId(std::move(groupId)),
      m_working(std::make_unique<TVK_RESOURCE>())
{
    EnsureTexts();
    ui::SetCtrlId(this, kGroupDlgTemplate);
    setModal(true);
    QWidget *client = Client();
    // Looks up the control's rectangle in kPlaces by its id, so a new control needs a row there
    // too.
    auto place = [](QWidget *w, int id) { PlaceCtrl(w, id, kPlaces); };
    m_nameLabel = new QLabel(TextOr(L"IDC_STATIC_GRPNAME", L"组  名:"), client);
    place(m_nameLabel, kGroupNameLabel);
    m_name = new QLineEdit(client);
    // QLineEdit applies the limit to text set from code as well, so a longer stored name appears
    // cut to 20 characters.
    m_name->setMaxLength(kNameLimit);
    place(m_name, kGroupNameEdit);
    m_parentLabel = new QLabel(TextOr(L"IDC_STATIC_PARENT", L"父  组:"), client);
    place(m_parentLabel, kGroupParentLabel);
    m_parentName = new QLineEdit(client);
    m_parentName->setReadOnly(true);
    place(m_parentName, kGroupParentEdit);
    m_continue = new QPushButton(TextOr(L"IDC_BUTTON_CONITNUE", L"保存并继续"), client);
    place(m_continue, kGroupSaveContinue);
    m_close = new QPushButton(TextOr(L"ID_SIGNALGROUP_SAVE", L"保存并关闭"), client);
    m_close->setDefault(true);
    place(m_close, kGroupSaveClose);
    m_cancel = new QPushButton(TextOr(L"IDCANCEL", L"取消"), client);
    place(m_cancel, kGroupCancel);
    const QSize size = ui::DialogUnitsToPixels(237, 71);
    resize(size.width(), size.height() + 30);
    setWindowTitle(TextOr(L"IDD_GROUP_PROPERRY", L"分组属性"));
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal group dialog");
    connect(m_continue, &QPushButton::clicked, this, [this] { OnSave(false); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnSave(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CSignalGroupDlg::~CSignalGroupDlg()
{
    // The answer to a save writes into the dialog, so the worker is stopped before the members go.
    // The stop is given 3000 + 1000 = 4000 ms for a save that is still running.
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(kSaveTimeoutMs + 1000));
}

QPushButton *CSignalGroupDlg::Button(int id) const
{
    switch (id) {
    case kGroupSaveContinue: return m_continue;
    case kGroupSaveClose: return m_close;
    case kGroupCancel: return m_cancel;
    default: return nullptr;
    }
}

bool CSignalGroupDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    Load();
    m_name->setFocus();
    return true;
}

// Starts from an empty record, which is what kAdd keeps; the other two modes fill it from the
// stored group.
void CSignalGroupDlg::Load()
{
    *m_working = TVK_RESOURCE();
    pluginkit::CVPluginResourceMgrBase *manager = m_manager ? m_manager : &ViewMgr();
    if (m_mode == kView) {
        m_close->setEnabled(false);
        m_name->setEnabled(false);
    }
    if (m_mode == kView || m_mode == kModify) {
        if (auto stored = manager->CloneResource(m_groupId)) {
            // Only the fields copied here reach the record that OnSave sends; the others keep
            // their default values. A field that must survive a rename has to be added to this
            // list.
            m_working->oid = stored->oid;
            m_working->type = stored->type;
            m_working->name = stored->name;
            m_working->Section = stored->Section;
            m_working->kvmID = stored->kvmID;
            m_working->order = stored->order;
        }
        m_continue->setEnabled(false);
    }
    m_parent = manager->CloneResource(m_parentId);
    // A parent that isn't found leaves its edit empty, and m_parent stays null, which the double
    // click checks for.
    if (m_parent)
        m_parentName->setText(QString::fromStdWString(m_parent->name));
    m_name->setText(QString::fromStdWString(m_working->name));
}

// The new id follows the parent's origin: under "ZORQ.RT_GROUP.x" it becomes "ZORQ.RT_GROUP." plus
// the UUID, under "RT_GROUP.x" just "RT_GROUP." plus the UUID. Each call yields a different id.
std::wstring CSignalGroupDlg::NewGroupId(const std::wstring &parentId)
{
    const std::wstring uuid = pluginkit::NewUuidText();
    if (BeginsWith(parentId, kOutsidePrefix))
        return std::wstring(kOutsidePrefix) + ResourceType2Str(kGroupType) + L"." + uuid;
    return std::wstring(ResourceType2Str(kGroupType)) + L"." + uuid;
}

// Enabling respects the mode, so the end of a save can't switch on a button the mode rules out.
// With on = true in kModify, close and cancel come back while continue stays off.
void CSignalGroupDlg::SetButtonsEnabled(bool on)
{
    m_close->setEnabled(on && m_mode != kView);
    m_continue->setEnabled(on && m_mode == kAdd);
    m_cancel->setEnabled(on);
}

void CSignalGroupDlg::OnSave(bool andClose)
{
    // The disabled buttons stop clicks only; this also stops a direct call while a save is under
    // way.
    if (m_saving)
        return;
    // Trimmed first, so a name made of blanks alone is refused as empty.
    const std::wstring name = Trimmed(m_name->text().toStdWString());
    if (name.empty()) {
        if (message)
            message(L"IDS_ERROR_GROUPNAMEISEMPTY");
        else
            CSUIMsgBox(this, Text(L"IDS_ERROR_GROUPNAMEISEMPTY").c_str(), Text(L"IDS_ERROR_TIPS").c_str(), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    m_working->type = kGroupType;
    m_working->name = name;
    if (m_mode == kAdd)
        m_working->oid = NewGroupId(m_parentId);
    if (m_mode == kView) {
        // Viewing sends nothing to the master; closing is all that is left to do.
        if (andClose)
            accept();
        return;
    }
    // The worker gets its own copy, so m_working can change on the GUI thread while the request
    // runs.
    auto record = std::make_shared<TVK_RESOURCE>(*m_working);
    const int mode = m_mode;
    const std::wstring parentId = m_parentId;
    m_saving = true;
    SetButtonsEnabled(false);
    const bool posted = PostResourceSave(
        *m_worker, mode, kGroupType, parentId, {record},
        [this, andClose](std::shared_ptr<ResourceErrors> errors) {
            // The dialog is released before the result is looked at, so after a refusal the
            // operator can correct the name and save again. m_saves counts refused saves too.
            m_saving = false;
            ++m_saves;
            SetButtonsEnabled(true);
            if (errors->Failures() > 0) {
                errors->Show();
                // Returns even for "save and close": the dialog stays open with the name still in
                // it.
                return;
            }
            if (andClose) {
                accept();
                return;
            }
            // Reached only when the dialog stays open after a successful save; the empty field is
            // ready for the next group.
            m_name->clear();
            m_name->setFocus();
        });
    // A job that wasn't posted brings no answer, so the lock and the buttons are restored here;
    // otherwise the dialog would stay disabled.
    if (!posted) {
        m_saving = false;
        SetButtonsEnabled(true);
    }
}

void CSignalGroupDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The labels' geometry is relative to the client widget, while the event's position is
    // relative to the dialog.
    const QPoint at = Client()->mapFrom(this, event->position().toPoint());
    // A double click with the right button asks for the name as well. Outside both labels, or on
    // the parent label when no parent was found, null is passed instead of a record.
    const bool withName = event->button() == Qt::RightButton;
    if (m_nameLabel->geometry().contains(at))
        CopyResToClipboard(this, m_working.get(), withName);
    else if (m_parent && m_parentLabel->geometry().contains(at))
        CopyResToClipboard(this, m_parent.get(), withName);
    else
        CopyResToClipboard(this, nullptr, withName);
    CSUIDialog::mouseDoubleClickEvent(event);
}

} // namespace signalplugin
