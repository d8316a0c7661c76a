// The master service page (see MasterPage.h).
#include "pages/MasterPage.h"

#include "settings/Settings.h"
#include "settings/Texts.h"

#include <QSV_CommonHelper/CtrlString.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <pugixml.hpp>

#include <set>
#include <sstream>

namespace svcmgr {

CMasterSvrMgrPage::CMasterSvrMgrPage(QWidget *parent) : PageBase(parent, 1200, 328, 202)
{
    box_ = new CSUIBox(this);
    box_->CreateBox(Dlu(7, 7, 314, 188), this, kBox, L"主服务", kChild);
    SetControlId(box_, kBox);
    const struct {
        unsigned id;
        const wchar_t *text;
        int y;
    } labels[] = {{kPortLabel, L"端口", 26}, {kUserLabel, L"用户名称", 55}, {kPasswordLabel, L"登录密码", 84}};
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new CSUIStatic(this);
        labels_[i]->CreateStatic(Dlu(25, labels[i].y, 60, 10), this, labels[i].id, labels[i].text, kChild);
        SetControlId(labels_[i], labels[i].id);
    }
    port_ = new CSUIMaskedEdit(this);
    port_->setGeometry(Dlu(95, 23, 209, 18));
    port_->SetValidChars(L"0123456789");
    SetControlId(port_, kPort);
    user_ = new CSUIEdit(this);
    user_->setGeometry(Dlu(95, 51, 209, 18));
    user_->setReadOnly(true);
    SetControlId(user_, kUser);
    password_ = new CSUIEdit(this);
    password_->setGeometry(Dlu(95, 79, 209, 18));
    password_->setEchoMode(QLineEdit::Password);
    SetControlId(password_, kPassword);
    for (CSUIEdit *e : {static_cast<CSUIEdit *>(port_), user_, password_})
        e->SetAlignText(4);
    save_ = new CSUIButton(this);
    save_->CreatePushButton(Dlu(205, 171, 54, 18), this, kSave, L"保存", kChild);
    SetControlId(save_, kSave);
    cancel_ = new CSUIButton(this);
    cancel_->CreatePushButton(Dlu(263, 171, 54, 18), this, kCancel, L"取消", kChild);
    SetControlId(cancel_, kCancel);
    QObject::connect(save_, &QAbstractButton::clicked, this, [this] { OnBtnSave(); });
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] { OnBtnCancel(); });
}

void CMasterSvrMgrPage::OnInitDialog()
{
    if (const auto &t = Text(L"IDD_MASTER_SRV_PAGE"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDC_BOX_MASTER_SRV"); !t.empty())
        box_->SetText(t);
    const wchar_t *labelKeys[3] = {L"IDC_LBL_MASTER_SRV_PORT", L"IDC_LBL_MASTER_USERNAME", L"IDC_LBL_MASTER_PASSWORD"};
    for (int i = 0; i < 3; ++i)
        if (const auto &t = Text(labelKeys[i]); !t.empty())
            labels_[i]->SetWindowText(t);
    save_->setText(QText(L"IDC_STR_SAVE"));
    cancel_->setText(QText(L"IDC_STR_CANCEL"));
    LoadConfig();
}

int CMasterSvrMgrPage::PortOfServerIpItem(const std::wstring &itemXml)
{
    pugi::xml_document doc;
    const std::string text = shared::UTF16ToUTF8(itemXml);
    if (!doc.load_buffer(text.data(), text.size()))
        return -1;
    const pugi::xml_node list = doc.document_element().child("serverip");
    if (!list.first_child())
        return -1;
    std::set<std::wstring> entries; // in text order, duplicates merged
    bool any = false;
    for (pugi::xml_node n = list.child("item"); n; n = n.next_sibling()) {
        any = true;
        // The page's own form keeps the address in "value"; the master's
        // shipped file keeps it as the entry's text.
        const pugi::xml_attribute value = n.attribute("value");
        entries.insert(shared::UTF8ToUTF16(std::string(value ? value.value() : n.text().get())));
    }
    if (!any)
        entries.insert(std::wstring());
    return static_cast<int>(CCtrlString(*entries.begin()).GetPort(8989));
}

void CMasterSvrMgrPage::LoadConfig()
{
    std::wstring item;
    settings::ReadConfigItemXml(settings::kSettingsFile, settings::kServerIp, item);
    if (const int port = PortOfServerIpItem(item); port >= 0)
        port_->setText(QString::number(port));
    std::wstring user;
    settings::ReadConfigValue(settings::kMasterUser, L"", settings::kSettingsFile, user);
    user_->setText(QString::fromStdWString(user));
    password_->setText(QString::fromStdWString(settings::ReadMasterPassword()));
}

void CMasterSvrMgrPage::OnBtnSave()
{
    SaveReport report(this);
    const std::wstring settingsPath = settings::PathOf(settings::kSettingsFile);
    report.Write(settingsPath, [&] {
        return settings::WriteConfigValue(settings::kSettingsFile, settings::kMasterUser, user_->text().toStdWString());
    });
    report.Write(settingsPath, [&] { return settings::WriteMasterPassword(password_->text().toStdWString()); });
    const long port = PortNumber(port_->text().toStdWString());
    if (port < 1025 || port > 65535) {
        if (report.Tell())
            PageMessageBox(this, L"IDC_STR_PORT_UNREASONABLE", L"IDS_STR_INFORMATION",
                           ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version").set_value(1);
    root.append_child("serverip").append_child("item").append_attribute("value").set_value(
        ("0.0.0.0:" + std::to_string(port)).c_str());
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    report.Write(settingsPath, [&] {
        return settings::WriteConfigItemXml(settings::kServerIp, settings::kSettingsFile,
                                            shared::UTF8ToUTF16(os.str()));
    });
    report.Tell();
}

} // namespace svcmgr
