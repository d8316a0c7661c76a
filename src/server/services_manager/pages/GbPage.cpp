// The GB28181 platform service page (see GbPage.h).
#include "pages/GbPage.h"

#include "gb28181/PlatformParam.h"
#include "settings/Settings.h"
#include "settings/Texts.h"

#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/Types.h>

#include <set>

namespace svcmgr {

namespace {
constexpr const wchar_t *kSrvPortKey = L"GB28181_SRV_PORT";
constexpr const wchar_t *kSipPortKey = L"GB28181_SIP_PORT";

bool PortInRange(const std::wstring &text)
{
    const long n = PortNumber(text);
    return n >= 1025 && n <= 65535;
}

std::wstring Extra(const gb::PlatformPtr &r, const wchar_t *key)
{
    auto it = r->extra.find(key);
    return it == r->extra.end() ? std::wstring() : it->second;
}

template <typename T> T *Make(QWidget *parent, unsigned id)
{
    auto *w = new T(parent);
    SetControlId(w, id);
    return w;
}
} // namespace

CGB28181PlatformSvrMgrPage::CGB28181PlatformSvrMgrPage(QWidget *parent)
    : PageBase(parent, 1400, 328, 220), file_(settings::PathOf(settings::kPlatformFile))
{
    box_ = Make<CSUIBox>(this, kBox);
    box_->CreateBox(Dlu(5, 7, 316, 209), this, kBox, L"IPC平台服务", kChild);
    portLabel_ = Make<CSUIStatic>(this, kPortLabel);
    portLabel_->CreateStatic(Dlu(21, 28, 69, 10), this, kPortLabel, L"端口", kChild);
    port_ = Make<CSUIMaskedEdit>(this, kPort);
    port_->setGeometry(Dlu(99, 24, 205, 17));
    sipLabel_ = Make<CSUIStatic>(this, kSipLabel);
    sipLabel_->CreateStatic(Dlu(21, 52, 69, 10), this, kSipLabel, L"GB28181 SIP端口", kChild);
    sipPort_ = Make<CSUIMaskedEdit>(this, kSipPort);
    sipPort_->setGeometry(Dlu(99, 49, 205, 17));
    for (CSUIMaskedEdit *e : {port_, sipPort_}) {
        e->SetValidChars(L"0123456789");
        e->SetAlignText(4);
    }
    list_ = Make<CSUIListCtrl>(this, kList);
    list_->setGeometry(Dlu(7, 73, 282, 109));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    struct B {
        CSUIButton *&button;
        unsigned id;
        const wchar_t *text;
        QRect rect;
        void (CGB28181PlatformSvrMgrPage::*handler)();
    } buttons[] = {
        {add_, kAdd, L"Add", Dlu(291, 73, 28, 14), &CGB28181PlatformSvrMgrPage::OnBtnAdd},
        {modify_, kModify, L"Modify", Dlu(291, 96, 28, 14), &CGB28181PlatformSvrMgrPage::OnBtnModify},
        {delete_, kDelete, L"Delete", Dlu(291, 119, 28, 14), &CGB28181PlatformSvrMgrPage::OnBtnDelete},
        {save_, kSave, L"保存", Dlu(208, 189, 53, 19), &CGB28181PlatformSvrMgrPage::OnBtnSave},
        {cancel_, kCancel, L"取消", Dlu(263, 189, 53, 19), &CGB28181PlatformSvrMgrPage::OnBtnCancel},
    };
    for (auto &b : buttons) {
        b.button = Make<CSUIButton>(this, b.id);
        b.button->CreatePushButton(b.rect, this, b.id, b.text, kChild);
        auto handler = b.handler;
        QObject::connect(b.button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    runParam_ = [](gb::PlatformPtr record) -> gb::PlatformPtr {
        gb::CGB28181PlatformParam dlg(std::move(record), nullptr);
        if (dlg.exec() != QDialog::Accepted)
            return nullptr;
        return dlg.Record();
    };
}

CGB28181PlatformSvrMgrPage::~CGB28181PlatformSvrMgrPage() = default;

void CGB28181PlatformSvrMgrPage::OnInitDialog()
{
    if (const auto &t = Text(L"IDD_GB28181PLATFORM_SRV_PAGE"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    const struct {
        const wchar_t *key;
        std::function<void(const std::wstring &)> set;
    } texts[] = {
        {L"IDC_BOX_GB28181PLAT_SRV", [this](const std::wstring &t) { box_->SetText(t); }},
        {L"IDC_LBL_GB28181PLAT_GBPORT", [this](const std::wstring &t) { portLabel_->SetWindowText(t); }},
        {L"IDC_LBL_GB28181PLAT_GBSIPPORT", [this](const std::wstring &t) { sipLabel_->SetWindowText(t); }},
        {L"IDC_BTN_GB28181PLAT_SIP_ADD", [this](const std::wstring &t) { add_->setText(QString::fromStdWString(t)); }},
        {L"IDC_BTN_GB28181PLAT_SIP_MODIFY", [this](const std::wstring &t) { modify_->setText(QString::fromStdWString(t)); }},
        {L"IDC_BTN_GB28181PLAT_SIP_DELETE", [this](const std::wstring &t) { delete_->setText(QString::fromStdWString(t)); }},
    };
    for (const auto &t : texts)
        if (const auto &text = Text(t.key); !text.empty())
            t.set(text);
    save_->setText(QText(L"IDC_STR_SAVE"));
    cancel_->setText(QText(L"IDC_STR_CANCEL"));
    LoadPorts();
    InitDeviceList();
}

void CGB28181PlatformSvrMgrPage::LoadPorts()
{
    std::wstring value;
    settings::ReadConfigValue(kSrvPortKey, L"", settings::kSettingsFile, value);
    port_->setText(QString::fromStdWString(value));
    value.clear();
    settings::ReadConfigValue(kSipPortKey, L"", settings::kSettingsFile, value);
    sipPort_->setText(QString::fromStdWString(value));
}

void CGB28181PlatformSvrMgrPage::InitDeviceList()
{
    const struct {
        const wchar_t *key;
        int format, width;
    } columns[] = {
        {L"IDS_STR_NO", ui::LVCFMT_LEFT, 30},          {L"IDS_STR_NAME", ui::LVCFMT_CENTER, 120},
        {L"IDS_STR_DEVICE_IP", ui::LVCFMT_CENTER, 140}, {L"IDS_STR_DEVICE_DEV_ID", ui::LVCFMT_CENTER, 170},
        {L"IDS_STR_GB28181_PLAT_ID", ui::LVCFMT_CENTER, 170}, {L"IDS_STR_DEVICE_PORT", ui::LVCFMT_CENTER, 100},
        {L"IDS_STR_GB28181_CATALOGUE", ui::LVCFMT_CENTER, 140},
    };
    if (list_->GetColumnCounts() == 0) {
        int i = 0;
        for (const auto &c : columns)
            list_->InsertColumn(i++, Text(c.key).c_str(), c.format, c.width);
    }
    platforms_ = file_.Load();
    refused_ = gb::LoadRefusedBySubId(settings::PathOf(settings::kPlatformStateFile));
    FillRows();
}

void CGB28181PlatformSvrMgrPage::AddDeviceRow(const gb::PlatformPtr &record)
{
    const int row = list_->GetItemCount();
    list_->InsertItem(row, L"");
    list_->SetItemText(row, 0, std::to_wstring(row + 1).c_str());
    list_->SetItemText(row, 1, record->name.c_str());
    list_->SetItemText(row, 2, Extra(record, L"SubIP").c_str());
    list_->SetItemText(row, 3, Extra(record, L"SubID").c_str());
    list_->SetItemText(row, 4, Extra(record, L"GBID").c_str());
    list_->SetItemText(row, 5, Extra(record, L"SubPort").c_str());
    // What the master refused of its catalogue in the service's run (the
    // service's log names each refused camera).
    if (auto refused = refused_.find(Extra(record, L"SubID")); refused != refused_.end()) {
        std::wstring text = Text(L"IDS_STR_GB28181_REFUSED");
        if (const auto at = text.find(L"%1"); at != std::wstring::npos)
            text.replace(at, 2, std::to_wstring(refused->second));
        list_->SetItemText(row, 6, text.c_str());
    }
    list_->SetItemData(row, reinterpret_cast<std::uintptr_t>(record.get()));
}

void CGB28181PlatformSvrMgrPage::FillRows()
{
    list_->DeleteAllItems();
    for (const auto &r : platforms_)
        AddDeviceRow(r);
}

void CGB28181PlatformSvrMgrPage::OnBtnAdd()
{
    if (gb::PlatformPtr r = runParam_ ? runParam_(nullptr) : nullptr) {
        platforms_.push_back(std::move(r));
        FillRows();
    }
}

void CGB28181PlatformSvrMgrPage::OnBtnModify()
{
    const int row = list_->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    auto *shown = reinterpret_cast<V3RD_RESOURCE_SERVER *>(list_->GetItemData(row));
    if (!shown)
        return;
    auto copy = std::make_shared<V3RD_RESOURCE_SERVER>(*shown);
    gb::PlatformPtr result = runParam_ ? runParam_(copy) : nullptr;
    if (!result)
        return;
    for (auto &r : platforms_) {
        if (r->oid != result->oid)
            continue;
        r->oid = result->oid;
        r->type = result->type;
        r->name = result->name;
        r->Section = result->Section;
        r->kvmID = result->kvmID;
        r->order = result->order;
        r->model = result->model;
        r->extra = result->extra;
    }
    FillRows();
}

void CGB28181PlatformSvrMgrPage::OnBtnDelete()
{
    if (PageMessageBox(this, L"IDS_STR_ASK_DELETE", L"IDS_CONFIRM", ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
        return;
    std::set<std::uintptr_t> selected;
    for (int row = list_->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = list_->GetNextItem(row, ui::LVNI_SELECTED))
        selected.insert(list_->GetItemData(row));
    if (selected.empty())
        return;
    std::erase_if(platforms_, [&](const gb::PlatformPtr &r) {
        return selected.count(reinterpret_cast<std::uintptr_t>(r.get())) != 0;
    });
    FillRows();
}

void CGB28181PlatformSvrMgrPage::OnBtnSave()
{
    bool portError = false;
    const struct {
        CSUIMaskedEdit *edit;
        const wchar_t *key;
    } ports[] = {{port_, kSrvPortKey}, {sipPort_, kSipPortKey}};
    SaveReport report(this);
    const std::wstring settingsPath = settings::PathOf(settings::kSettingsFile);
    for (const auto &p : ports) {
        const std::wstring text = p.edit->text().toStdWString();
        if (PortInRange(text))
            report.Write(settingsPath,
                         [&] { return settings::WriteConfigValue(settings::kSettingsFile, p.key, text); });
        else
            portError = true;
    }
    if (portError)
        PageMessageBox(this, L"IDC_STR_PORT_UNREASONABLE", L"IDS_STR_INFORMATION", ui::MB_OK | ui::MB_ICONWARNING);
    std::vector<V3RD_RESOURCE_SERVER> values;
    for (const auto &r : platforms_)
        values.push_back(*r);
    report.Write(file_.Path(), [&] { return file_.Write(values); });
    report.Tell();
}

void CGB28181PlatformSvrMgrPage::OnBtnCancel()
{
    LoadPorts();
    platforms_ = file_.Load();
    refused_ = gb::LoadRefusedBySubId(settings::PathOf(settings::kPlatformStateFile));
    FillRows();
}

} // namespace svcmgr
