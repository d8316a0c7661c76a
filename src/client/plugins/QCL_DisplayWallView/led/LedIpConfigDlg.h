// The LED card address dialog (CDlgLedIpConfig): the network addresses of
// an LED wall's multifunction cards (left: address, port, device addresses)
// and sending cards (right: address, port). They live as control strings in
// the extra map of the wall's first display unit; every add or delete
// writes the whole unit back to the master at once. The sending-card half
// is hidden for a USB or network sending-box controller.
//
// GUI thread; the writes run on the dialog's worker while a local loop
// keeps the dialog painting.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <QDialog>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSUIIpAddress;
class CSUIListCtrl;
class QGroupBox;
class QLineEdit;
class TVK_RESOURCE;
class CUBE_RESOURCE;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

// The rows of the two lists from a unit's extra map: cards ("M-host:port",
// device addresses, "1" shown for an empty value) and senders
// ("S-host:port"); keys of neither kind are dropped from `kept`.
struct LedCardRows {
    std::vector<std::pair<std::wstring, std::wstring>> cards;
    std::vector<std::wstring> senders;
    StringMap kept;
};
LedCardRows ReadLedCardAddresses(const StringMap &extra);

class CDlgLedIpConfig : public QDialog {
    Q_OBJECT
public:
    CDlgLedIpConfig(const std::wstring &wallId, QWidget *parent = nullptr);
    ~CDlgLedIpConfig() override;
    // False when the wall has no display unit in the store: the opener does
    // not show the dialog.
    bool Loaded() const { return m_unit != nullptr; }

    void OnAddCard();
    void OnAddSender();
    void OnDeleteCard();
    void OnDeleteSender();
    // Button 5060: the outside configuration program beside the client.
    void OnConfigTool();

    CSUIIpAddress *CardAddress() const { return m_cardIp; }
    CSUIIpAddress *SenderAddress() const { return m_senderIp; }
    QLineEdit *CardPort() const { return m_cardPort; }
    QLineEdit *DeviceAddress() const { return m_device; }
    QLineEdit *SenderPort() const { return m_senderPort; }
    CSUIListCtrl *Cards() const { return m_cards; }
    CSUIListCtrl *Senders() const { return m_senders; }
    QGroupBox *SenderGroup() const { return m_senderGroup; }
    const StringMap &AddressMap() const { return m_map; }

private:
    void Load();
    void FillLists();
    void Save();
    // The selected row's key erased and the unit written; nothing without a row.
    void DeleteSelected(CSUIListCtrl *list, const wchar_t *type);
    void CopyRow(CSUIListCtrl *list, CSUIIpAddress *ip, QLineEdit *port, QLineEdit *device);
    // False (with the message) for 0.0.0.0 or an empty text.
    bool Refuse(const std::wstring &address, const std::wstring &port, const std::wstring *device);

    std::wstring m_wallId;
    std::shared_ptr<TVK_RESOURCE> m_unit; // the store's first display unit
    std::wstring m_firstUnitId;
    StringMap m_map;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUIIpAddress *m_cardIp = nullptr, *m_senderIp = nullptr;
    QLineEdit *m_cardPort = nullptr, *m_device = nullptr, *m_senderPort = nullptr;
    CSUIListCtrl *m_cards = nullptr, *m_senders = nullptr;
    QGroupBox *m_senderGroup = nullptr;
};

} // namespace wallview
