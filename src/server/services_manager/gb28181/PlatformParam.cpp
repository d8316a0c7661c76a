// The lower-platform parameter dialog (see PlatformParam.h).
#include "gb28181/PlatformParam.h"

#include "widgets/PageCommon.h"
#include "settings/Texts.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Response.h>

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <plexa_os/Uuid.h>

#include <map>

namespace svcmgr::gb {

namespace {

// Describes a platform's parameters as XML for a property grid and turns the edited values back
// into a platform record. kItems drives the XML, and its oids double as the keys of the record's
// extra map. The dialog's constructor creates the controls, OnInitDialog fills the grid from the
// given record or the new-platform values, and OK lays the grid's values over a copy of the old
// extra map. The result replaces record_ and the given record is only read, so Cancel has nothing
// to undo.
struct ParamItem {
    const wchar_t *oid;
    const wchar_t *type;
    const wchar_t *ui;
    // Shown only when there is no record; an existing platform shows its own value, even an empty
    // one.
    const wchar_t *newValue;
    // Goes into the default element for new and existing platforms alike, and may differ from
    // newValue, as it does for GBID and SubID.
    const wchar_t *defaultValue;
};
// Renaming an oid cuts it off from stored records: the old value would show as empty and the new
// one be saved under another key. Some oids are also spelled out in BuildParamXml and
// OnBnClickedOk.
const ParamItem kItems[] = {
    {L"DeviceName", L"string", L"edit", L"Name", L"Name"},
    {L"ProtocolType", L"string", L"combox", L"GB28181", L"GB28181"},
    {L"GBID", L"string", L"edit", L"51810000002000000001", L"34020000002000000001"},
    {L"SubID", L"string", L"edit", L"51810000001320000001", L"34020000001320000001"},
    {L"InviteType", L"string", L"combox", L"UDP", L"UDP"},
    {L"SubIP", L"string", L"ipedit", L"192.168.14.200", L"192.168.14.200"},
    {L"SubPort", L"int", L"edit", L"5060", L"5060"},
};

// The choices go in unescaped, so they must not contain XML special characters. "UDP" becomes an
// item whose oid, name and content are all "UDP".
std::wstring Options(std::initializer_list<const wchar_t *> choices)
{
    // The choice's text both as "name" (what the grid shows) and as content.
    std::wstring out = L"<option>";
    for (const wchar_t *c : choices)
        out += std::wstring(L"<item oid=\"") + c + L"\" name=\"" + c + L"\">" + c + L"</item>";
    return out + L"</option>";
}

} // namespace

bool CreateGuidString(std::wstring &text)
{
    // 36 characters are 32 hex digits and 4 hyphens. With any other length the caller's text is
    // left untouched.
    const std::wstring s = plexa::os::GuidToWString(plexa::os::GenerateGuid());
    if (s.size() != 36)
        return false;
    text = s;
    return true;
}

std::wstring BuildParamXml(const V3RD_RESOURCE_SERVER *record)
{
    std::wstring xml = L"<xml_ui version=\"1\">\t<param>";
    for (const ParamItem &item : kItems) {
        std::wstring value = item.newValue;
        if (record) {
            if (std::wstring(item.oid) == L"DeviceName") {
                // The name comes from the record's own field, not from the extra map, which need
                // not hold a DeviceName.
                value = record->name;
            } else {
                auto it = record->extra.find(item.oid);
                value = it == record->extra.end() ? std::wstring() : it->second;
            }
        }
        // Only the value is escaped, since it can hold whatever was typed; the other parts are
        // constants from kItems.
        xml += std::wstring(L"\t\t<item oid=\"") + item.oid + L"\" name=\"" + item.oid + L"\" type=\"" + item.type +
               L"\" ui=\"" + item.ui + L"\" value=\"" + XmlEscape(value) + L"\">";
        xml += std::wstring(L"<default>") + item.defaultValue + L"</default>";
        // The single choice equals kModel. OK copies it into the record's model, which is what
        // PlatformFile::Load matches on.
        if (std::wstring(item.oid) == L"ProtocolType")
            xml += Options({L"GB28181"});
        else if (std::wstring(item.oid) == L"InviteType")
            xml += Options({L"UDP", L"TCP"});
        else if (std::wstring(item.oid) == L"SubPort")
            xml += L"<min>1</min><max>65535</max>";
        xml += L"</item>";
    }
    return xml + L"\t</param></xml_ui>";
}

CGB28181PlatformParam::CGB28181PlatformParam(PlatformPtr record, QWidget *parent)
    : CSUIDialog(parent), record_(std::move(record))
{
    SetControlId(this, 1500);
    setWindowTitle(QStringLiteral("Dialog"));
    QWidget *client = Client();
    const QSize size = Dlu(0, 0, 261, 241).size();
    // The template's size covers the client area only, so the caption's height is added on top.
    setFixedSize(size.width(), size.height() + GetCaptionSize().height());
    // Kept as a member because the grid is placed later, in OnInitDialog.
    frame_ = Dlu(7, 7, 249, 198);
    grid_ = new CXMLPropertyGridCtrl(nullptr, client);
    SetControlId(grid_, kGrid);
    ui::SetCtrlId(grid_, kGrid);
    ok_ = new CSUIButton(client);
    ok_->CreatePushButton(Dlu(151, 214, 52, 17), client, kOk, L"OK", ui::WS_CHILD | ui::WS_VISIBLE);
    SetControlId(ok_, kOk);
    ok_->setDefault(true);
    cancel_ = new CSUIButton(client);
    cancel_->CreatePushButton(Dlu(206, 214, 52, 17), client, kCancel, L"Cancel", ui::WS_CHILD | ui::WS_VISIBLE);
    SetControlId(cancel_, kCancel);
    // OK goes through the handler instead of straight to accept, so the new record is built before
    // the dialog closes.
    connect(ok_, &QAbstractButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

CGB28181PlatformParam::~CGB28181PlatformParam() = default;

bool CGB28181PlatformParam::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // Each text is replaced only when the language file has one; otherwise the caption set in the
    // constructor stays.
    if (const auto &t = Text(L"IDD_DLG_GB28181PLATFORM_PARAM"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDOK"); !t.empty())
        ok_->setText(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDCANCEL"); !t.empty())
        cancel_->setText(QString::fromStdWString(t));
    grid_->setGeometry(frame_);
    grid_->EnableHeaderCtrl(false, L"Property", L"Value");
    grid_->EnableDescriptionArea(true);
    grid_->MarkModifiedProperties(true);
    grid_->RemoveAllProperties();
    std::wstring xml = BuildParamXml(record_.get());
    grid_->UpdateXML(xml);
    grid_->AdjustLayout();
    grid_->update();
    return false;
}

void CGB28181PlatformParam::OnBnClickedOk()
{
    // A fresh object, because the caller may still hold the old record through its shared pointer
    // and must not see it change.
    auto result = std::make_shared<V3RD_RESOURCE_SERVER>();
    // Keys the grid does not show stay as the platform had them.
    if (record_)
        result->extra = record_->extra;
    grid_->FinalUpdate();
    std::map<std::wstring, std::wstring> values;
    grid_->GetData(values);
    // Grid values overwrite the copied keys of the same name.
    for (const auto &[key, value] : values)
        result->extra[key] = value;
    // Name and model are stored twice, in their own fields and in the extra map, and are set from
    // the map here so that both agree.
    result->name = result->extra[L"DeviceName"];
    result->model = result->extra[L"ProtocolType"];
    result->type = RT_3RDRESOURCESERVER;
    if (record_) {
        // The oid stays the same across an edit, so the platform keeps its identity.
        result->oid = record_->oid;
    } else {
        std::wstring guid;
        CreateGuidString(guid);
        // The prefix has 15 characters and the UUID 36, so a new oid has 51.
        result->oid = kOidPrefix + guid;
    }
    // Replaced before accept, so that Record already gives the new one to code that reacts to the
    // dialog closing.
    record_ = std::move(result);
    accept();
}

} // namespace svcmgr::gb
