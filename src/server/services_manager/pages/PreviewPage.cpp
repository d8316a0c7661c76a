// The preview service page (see PreviewPage.h).
#include "pages/PreviewPage.h"

#include "settings/Settings.h"
#include "settings/Texts.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <pugixml.hpp>

#include <arpa/inet.h>

namespace svcmgr {

namespace {
constexpr const wchar_t *kPortKey = L"PREVIEW_SRV_PORT";
constexpr const wchar_t *kModelKey = L"PREVIEW_PROC_MODEL";
constexpr const wchar_t *kCardIpKey = L"PREVIEW_CARD_IP";
constexpr const wchar_t *kCardPortKey = L"PREVIEW_CARD_PORT";
constexpr const wchar_t *kDecoderIp1Key = L"DECODER_CARD_IP1";
constexpr const wchar_t *kDecoderIp2Key = L"DECODER_CARD_IP2";
constexpr const wchar_t *kDecoderPortKey = L"DECODER_CARD_PORT";

// Stored model words and the names the list shows.
struct Model {
    const wchar_t *stored;
    const std::wstring &shown;
};
const Model kModels[] = {
    {L"orv.600t", MORAVIK_ORV600_MODEL},
    {L"orv.300n", MORAVIK_ORV300N_MODEL},
    {L"q.series", MORAVIK_Q5_MODEL},
};

std::wstring Read(const wchar_t *key)
{
    std::wstring v;
    settings::ReadConfigValue(key, L"", settings::kSettingsFile, v);
    return v;
}
void Write(SaveReport &report, const wchar_t *key, const std::wstring &value)
{
    report.Write(settings::PathOf(settings::kSettingsFile),
                 [&] { return settings::WriteConfigValue(settings::kSettingsFile, key, value); });
}
} // namespace

CPreviewSvrMgrPage::CPreviewSvrMgrPage(QWidget *parent) : PageBase(parent, 1300, 328, 219)
{
    box_ = new CSUIBox(this);
    box_->CreateBox(Dlu(7, 6, 314, 208), this, kBox, L"回显服务", kChild);
    SetControlId(box_, kBox);
    const struct {
        unsigned id;
        const wchar_t *text;
        int y;
    } labels[] = {{1316, L"处理器型号", 27}, {1302, L"处理器型号", 51}, {1304, L"预监卡IP", 75},
                  {1306, L"预监卡端口", 99}, {1308, L"解码卡IP1", 123}, {1310, L"解码卡IP2", 147},
                  {1312, L"解码卡端口", 171}};
    for (int i = 0; i < 7; ++i) {
        labels_[i] = new CSUIStatic(this);
        labels_[i]->CreateStatic(Dlu(18, labels[i].y, 71, 10), this, labels[i].id, labels[i].text, kChild);
        SetControlId(labels_[i], labels[i].id);
    }
    auto portBox = [this](unsigned id, QRect rect) {
        auto *e = new CSUIMaskedEdit(this);
        e->setGeometry(rect);
        e->SetValidChars(L"0123456789");
        e->SetAlignText(4);
        SetControlId(e, id);
        return e;
    };
    auto address = [this](unsigned id, QRect rect) {
        auto *a = new CSUIIpAddress(this);
        a->setGeometry(rect);
        SetControlId(a, id);
        return a;
    };
    port_ = portBox(kPort, Dlu(101, 23, 203, 17));
    model_ = new CSUIComboBox(this);
    model_->CreateComboBox(Dlu(101, 47, 203, 30), this, kModel, kChild);
    model_->SetEditHeight(20);
    SetControlId(model_, kModel);
    cardIp_ = address(kCardIp, Dlu(101, 70, 203, 17));
    cardPort_ = portBox(kCardPort, Dlu(101, 94, 203, 17));
    decoderIp1_ = address(kDecoderIp1, Dlu(101, 118, 203, 17));
    decoderIp2_ = address(kDecoderIp2, Dlu(101, 142, 203, 17));
    decoderPort_ = portBox(kDecoderPort, Dlu(101, 166, 203, 17));
    save_ = new CSUIButton(this);
    save_->CreatePushButton(Dlu(206, 191, 53, 18), this, kSave, L"保存", kChild);
    SetControlId(save_, kSave);
    cancel_ = new CSUIButton(this);
    cancel_->CreatePushButton(Dlu(263, 191, 53, 18), this, kCancel, L"取消", kChild);
    SetControlId(cancel_, kCancel);
    QObject::connect(save_, &QAbstractButton::clicked, this, [this] { OnBtnSave(); });
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] { OnBtnCancel(); });
    QObject::connect(model_, qOverload<int>(&QComboBox::activated), this, [this](int) { UpdateDecoderControls(); });
}

void CPreviewSvrMgrPage::OnInitDialog()
{
    if (const auto &t = Text(L"IDD_PREVIEW_SRV_PAGE"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const auto &t = Text(L"IDC_BOX_PREVIEW_SRV"); !t.empty())
        box_->SetText(t);
    const wchar_t *keys[7] = {L"IDC_LBL_PREVIEW_PORT",      L"IDC_LBL_PROC_MODEL",       L"IDC_LBL_PREVIEW_CARD_IP",
                              L"IDC_LBL_PREVIEW_CARD_PORT", L"IDC_LBL_DECODER_CARD_IP1", L"IDC_LBL_DECODER_CARD_IP2",
                              L"IDC_LBL_DECODER_CARD_PORT"};
    for (int i = 0; i < 7; ++i)
        if (const auto &t = Text(keys[i]); !t.empty())
            labels_[i]->SetWindowText(t);
    save_->setText(QText(L"IDC_STR_SAVE"));
    cancel_->setText(QText(L"IDC_STR_CANCEL"));
    LoadConfig();
    UpdateDecoderControls();
}

void CPreviewSvrMgrPage::ShowAddress(CSUIIpAddress *control, const std::wstring &text)
{
    in_addr addr{};
    if (::inet_pton(AF_INET, shared::UTF16ToUTF8(text).c_str(), &addr) == 1) {
        const auto *b = reinterpret_cast<const std::uint8_t *>(&addr.s_addr);
        control->SetAddress(b[0], b[1], b[2], b[3]);
    } else {
        control->SetAddress(255, 255, 255, 255);
    }
}

std::wstring CPreviewSvrMgrPage::AddressText(const CSUIIpAddress *control)
{
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    control->GetAddress(a, b, c, d);
    return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." + std::to_wstring(d);
}

void CPreviewSvrMgrPage::LoadConfig()
{
    port_->setText(QString::fromStdWString(Read(kPortKey)));

    model_->clear();
    std::wstring item;
    settings::ReadConfigItemXml(settings::kSettingsFile, kModelKey, item);
    pugi::xml_document doc;
    const std::string text = shared::UTF16ToUTF8(item);
    if (!item.empty() && doc.load_buffer(text.data(), text.size())) {
        for (pugi::xml_node n = doc.document_element().child("device").child("item"); n; n = n.next_sibling()) {
            const std::wstring word = shared::UTF8ToUTF16(std::string(n.attribute("value").value()));
            for (const Model &m : kModels)
                if (word == m.stored) // exactly: another case adds nothing
                    model_->addItem(QString::fromStdWString(m.shown));
        }
    }
    model_->setCurrentIndex(-1);
    const std::wstring stored = Read(kModelKey);
    for (const Model &m : kModels)
        if (stored == m.stored)
            model_->setCurrentIndex(
                model_->findText(QString::fromStdWString(m.shown), Qt::MatchStartsWith | Qt::MatchFixedString));

    ShowAddress(cardIp_, Read(kCardIpKey));
    cardPort_->setText(QString::fromStdWString(Read(kCardPortKey)));
    ShowAddress(decoderIp1_, Read(kDecoderIp1Key));
    ShowAddress(decoderIp2_, Read(kDecoderIp2Key));
    decoderPort_->setText(QString::fromStdWString(Read(kDecoderPortKey)));
}

void CPreviewSvrMgrPage::UpdateDecoderControls()
{
    const bool orv600 = IsOrv600(model_->currentText().toStdWString().c_str());
    decoderIp1_->setEnabled(orv600);
    decoderIp2_->setEnabled(orv600);
    decoderPort_->setEnabled(orv600);
}

void CPreviewSvrMgrPage::OnBtnSave()
{
    bool portError = false;
    SaveReport report(this);
    auto port = [&](CSUIMaskedEdit *edit, const wchar_t *key, long low) {
        const std::wstring typed = edit->text().toStdWString();
        const long n = PortNumber(typed);
        if (n >= low && n <= 65535)
            Write(report, key, typed); // as typed: leading zeros stay
        else
            portError = true;
    };
    port(port_, kPortKey, 1025);
    const std::wstring shown = model_->currentText().toStdWString();
    if (IsOrv600(shown.c_str()))
        Write(report, kModelKey, L"orv.600t");
    else if (IsOrv300N(shown.c_str()))
        Write(report, kModelKey, L"orv.300n");
    else if (IsQ5(shown.c_str()))
        Write(report, kModelKey, L"q.series");
    Write(report, kCardIpKey, AddressText(cardIp_));
    port(cardPort_, kCardPortKey, 1025);
    Write(report, kDecoderIp1Key, AddressText(decoderIp1_));
    Write(report, kDecoderIp2Key, AddressText(decoderIp2_));
    port(decoderPort_, kDecoderPortKey, 801);
    if (report.Tell() && portError)
        PageMessageBox(this, L"IDC_STR_PORT_UNREASONABLE", L"IDS_STR_INFORMATION", ui::MB_OK | ui::MB_ICONWARNING);
}

void CPreviewSvrMgrPage::OnBtnCancel()
{
    LoadConfig();
    UpdateDecoderControls();
}

} // namespace svcmgr
