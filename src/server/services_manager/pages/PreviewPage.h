// The preview service page (template 1300): the preview service's command
// port, the processor model it takes echo video from (offered from the
// model item's "device" list), the echo card's address and port and the
// 600-series decoder cards (enabled for that model only). Loaded at start
// and by "Cancel", written by "Save". GUI thread only.
#pragma once

#include "widgets/PageCommon.h"

class CSUIBox;
class CSUIButton;
class CSUIComboBox;
class CSUIIpAddress;
class CSUIMaskedEdit;
class CSUIStatic;

namespace svcmgr {

class CPreviewSvrMgrPage : public PageBase {
public:
    enum Id : unsigned {
        kBox = 1301, kModel = 1303, kCardIp = 1305, kCardPort = 1307, kDecoderIp1 = 1309, kDecoderIp2 = 1311,
        kDecoderPort = 1313, kSave = 1314, kCancel = 1315, kPort = 1317,
    };
    explicit CPreviewSvrMgrPage(QWidget *parent);

    void OnInitDialog();
    void LoadConfig();
    void UpdateDecoderControls();
    void OnBtnSave();
    void OnBtnCancel();

    // A dotted IPv4 text as its four bytes; anything else (empty included)
    // is 255.255.255.255.
    static void ShowAddress(CSUIIpAddress *control, const std::wstring &text);
    // The control's address as dotted text, blank fields as 0.
    static std::wstring AddressText(const CSUIIpAddress *control);

    CSUIMaskedEdit *PortEdit() const { return port_; }
    CSUIComboBox *ModelList() const { return model_; }
    CSUIIpAddress *CardIp() const { return cardIp_; }
    CSUIMaskedEdit *CardPortEdit() const { return cardPort_; }
    CSUIIpAddress *DecoderIp(int i) const { return i == 0 ? decoderIp1_ : decoderIp2_; }
    CSUIMaskedEdit *DecoderPortEdit() const { return decoderPort_; }

private:
    CSUIBox *box_ = nullptr;
    CSUIStatic *labels_[7] = {};
    CSUIMaskedEdit *port_ = nullptr, *cardPort_ = nullptr, *decoderPort_ = nullptr;
    CSUIComboBox *model_ = nullptr;
    CSUIIpAddress *cardIp_ = nullptr, *decoderIp1_ = nullptr, *decoderIp2_ = nullptr;
    CSUIButton *save_ = nullptr, *cancel_ = nullptr;
};

} // namespace svcmgr
