// The outside resource server dialog: views, adds or modifies a server of an
// outside video platform ("ZORQ") or of another master system ("INTERTVK").
// The operator edits the name and, when adding, the kind; every other
// setting comes from the master's description of the kind, edited in a
// property grid. Adding offers only "INTERTVK" until the kind label is
// double-clicked. A new server's id is the kind's key, "HostIp." when the
// grid has a "HostIp" value, and a new UUID; a modified server keeps its id.
// The description and the save run on the dialog's worker with OK disabled
// until the master answers; a failed description shows the generic failure
// window, a refused save the per-resource result window, and the dialog
// stays. Modal, GUI thread.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CXMLPropertyGridCtrl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class V3RD_RESOURCE_SERVER;

namespace pluginkit {
class RequestWorker;
}

namespace signalplugin {

class CDlgLoginZorq : public CSUIDialog {
    Q_OBJECT
public:
    enum Mode { kView = 0, kAdd = 1, kModify = 2 };
    enum : int {
        kTemplate = 3029, kNameLabel = 3008, kNameEdit = 3011, kKindLabel = 3010, kKindList = 3042, kGridFrame = 3039,
        kOk = 1, kCancel = 2,
    };
    CDlgLoginZorq(int mode, std::wstring serverId, std::wstring groupId, QWidget *parent = nullptr);
    ~CDlgLoginZorq() override;

    // Messages (tests answer them); default the skinned box.
    std::function<void(const std::wstring &text)> message;
    // The generic failure window of a description request (tests answer it);
    // default ShowErrorSUIWnd.
    std::function<void(std::uint64_t result)> failure;

    bool OnInitDialog() override;
    void OnOK();
    // The kind label's double-click: reveals the outside platform's kind.
    void RevealPlatformKind();

    // The id of a new server of a kind (its key) with the grid's values.
    static std::wstring NewServerId(const std::wstring &kindKey, const std::map<std::wstring, std::wstring> &extra);

    QLineEdit *NameEdit() const { return m_name; }
    QComboBox *KindList() const { return m_kind; }
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    QPushButton *OkButton() const { return m_ok; }
    QLabel *KindLabel() const { return m_kindLabel; }
    QLabel *NameLabel() const { return m_nameLabel; }
    // Answers applied (tests wait on them).
    int Descriptions() const { return m_descriptions; }
    int Saves() const { return m_saves; }
    bool Busy() const { return m_pending > 0; }
    // The record last sent (tests).
    const V3RD_RESOURCE_SERVER *Sent() const { return m_sent.get(); }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void FillKinds(const std::wstring &model);
    void LoadDescription();
    // The selected kind's key, empty when none is selected.
    std::wstring SelectedKey() const;
    void Hold();
    void Release();

    int m_mode;
    std::wstring m_serverId, m_groupId;
    bool m_hidePlatform = true;
    std::shared_ptr<V3RD_RESOURCE_SERVER> m_stored, m_sent;
    QLabel *m_nameLabel = nullptr, *m_kindLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QWidget *m_frame = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    int m_pending = 0, m_describeSeq = 0, m_descriptions = 0, m_saves = 0;
    bool m_filling = false;
};

} // namespace signalplugin
