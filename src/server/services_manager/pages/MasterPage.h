// The master service page (template 1200): the master's listening port (the
// shared "SERVERIP" list) and the login the other services use with the
// master (user name shown read-only, password masked and stored encrypted).
// Loaded at start and by "Cancel", written by "Save". GUI thread only.
#pragma once

#include "widgets/PageCommon.h"

class CSUIBox;
class CSUIButton;
class CSUIEdit;
class CSUIMaskedEdit;
class CSUIStatic;

namespace svcmgr {

class CMasterSvrMgrPage : public PageBase {
public:
    enum Id : unsigned {
        kBox = 1201, kPortLabel = 1202, kPort = 1203, kUserLabel = 1204, kUser = 1205, kPasswordLabel = 1206,
        kPassword = 1207, kSave = 1210, kCancel = 1211,
    };
    explicit CMasterSvrMgrPage(QWidget *parent);

    void OnInitDialog();
    void LoadConfig();
    void OnBtnSave();
    void OnBtnCancel() { LoadConfig(); }

    // The port a SERVERIP item shows: its entries ("value" of each
    // serverip/item, or the entry's text in the master's own form) in text
    // order, the first one's port, 8989 when it has none; -1 without entries.
    static int PortOfServerIpItem(const std::wstring &itemXml);

    CSUIMaskedEdit *PortEdit() const { return port_; }
    CSUIEdit *UserEdit() const { return user_; }
    CSUIEdit *PasswordEdit() const { return password_; }

private:
    CSUIBox *box_ = nullptr;
    CSUIStatic *labels_[3] = {};
    CSUIMaskedEdit *port_ = nullptr;
    CSUIEdit *user_ = nullptr;
    CSUIEdit *password_ = nullptr;
    CSUIButton *save_ = nullptr, *cancel_ = nullptr;
};

} // namespace svcmgr
