// The manual sender address dialog (CSenderConfigDlg): the operator enters
// the network address of one LED sender, or a range of consecutive
// addresses within one network. The network sending-box options dialog
// opens it and, on OK, takes the addresses as it takes a search result.
// It talks to no device. Modal, GUI thread.
#pragma once

#include <QDialog>

#include <set>
#include <string>

class CSUIIpAddress;
class QLabel;
class QRadioButton;

namespace wallview {

class CSenderConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSenderConfigDlg(QWidget *parent = nullptr);

    // The addresses confirmed, in character order (10.1.1.10 before
    // 10.1.1.9); empty until OK.
    const std::set<std::wstring> &Addresses() const { return m_addresses; }

    // What a confirmation makes of the two address texts ("" or "0.0.0.0":
    // none). On a refusal `errorKey` names the message and `focus` the field
    // (0 the first, 1 the last, -1 none); nothing is added.
    static bool CollectAddresses(bool single, const std::wstring &first, const std::wstring &last,
                                 std::set<std::wstring> &out, std::wstring &errorKey, int &focus);

    void OnSingleMode();
    void OnBatchMode();
    void OnConfirm();
    CSUIIpAddress *FirstField() const { return m_first; }
    CSUIIpAddress *LastField() const { return m_last; }
    QRadioButton *BatchButton() const { return m_batch; }

private:
    std::set<std::wstring> m_addresses;
    QRadioButton *m_single = nullptr, *m_batch = nullptr;
    QLabel *m_singleLabel = nullptr, *m_beginLabel = nullptr;
    CSUIIpAddress *m_first = nullptr, *m_last = nullptr;
};

} // namespace wallview
