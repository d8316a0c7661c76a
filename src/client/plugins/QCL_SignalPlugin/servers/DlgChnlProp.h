// The channel dialog of a signal of an outside video platform (a signal in
// a "ZORQ." group): its name, its group and every stored value, read-only,
// in a property grid. It sends nothing. The description of the grid is
// written with an XML writer (values escaped); values whose key names a
// password show as masked password rows. GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <map>
#include <memory>
#include <string>

class CXMLPropertyGridCtrl;
class QLineEdit;
class QPushButton;
class TVK_RESOURCE;

namespace pluginkit {
class CVPluginResourceMgrBase;
}

namespace signalplugin {

class CDlgChnlProp : public CSUIDialog {
    Q_OBJECT
public:
    enum : int { kTemplate = 7006, kGridId = 7008, kNameEdit = 3011, kGroupEdit = 3013, kSaveClose = 3038, kSaveContinue = 3007 };
    CDlgChnlProp(int mode, std::wstring signalId, std::wstring groupId, QWidget *parent = nullptr);
    ~CDlgChnlProp() override;

    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }
    bool OnInitDialog() override;

    // The grid's description of a signal's stored values, keys in map order.
    static std::wstring BuildDescription(const std::map<std::wstring, std::wstring> &values);
    static bool IsPasswordKey(const std::wstring &key);

    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    QLineEdit *NameEdit() const { return m_name; }
    QLineEdit *GroupEdit() const { return m_group; }
    QPushButton *SaveClose() const { return m_saveClose; }

private:
    int m_mode;
    std::wstring m_signalId, m_groupId;
    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QLineEdit *m_name = nullptr, *m_group = nullptr;
    QPushButton *m_saveContinue = nullptr, *m_saveClose = nullptr, *m_cancel = nullptr;
};

} // namespace signalplugin
