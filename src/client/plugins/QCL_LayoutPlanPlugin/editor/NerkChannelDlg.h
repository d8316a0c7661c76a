// The central-control channel functions of a mode ("中控主机"): for each
// central-control device of the mode its input or output channels and, per
// channel, the functions the mode names. The list shows one row per
// function of the chosen direction (output channels first); Add picks one
// device, channel and function in the add dialog (the same one twice only
// scrolls to its row); Delete removes the selected row's function, then an
// emptied channel entry, then an emptied device entry. A device missing
// from the local store keeps its entries without rows. A read-only dialog
// hides OK and disables Add and Delete. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QRadioButton;
class CSUIListCtrl;

namespace modeplugin {

// One device, channel and function of a central-control device: the device
// combo lists the cached devices, the channel combo the chosen device's
// input (direction 1) or output (0) channels, the function combo the chosen
// channel's functions. OK with all three chosen gives the device and one
// entry {device, type, one channel {number, key, direction} with one
// function {id}}; with one missing it closes as cancelled.
class CAddChannelFuncDlg : public CSUIDialog {
    Q_OBJECT
public:
    CAddChannelFuncDlg(int direction, int deviceType, QWidget *parent);
    QComboBox *Devices() const { return m_devices; }
    QComboBox *Channels() const { return m_channels; }
    QComboBox *Functions() const { return m_functions; }
    void OnOK();
    const std::shared_ptr<TVK_RESOURCE> &Device() const { return m_device; }
    const NERK_DEVICE_CHANNEL_PARAM &Entry() const { return m_entry; }

private:
    void OnDeviceChanged();
    void OnChannelChanged();
    const NERK_DEVICE_INFO *SelectedChannel() const;
    int m_direction = 0, m_deviceType = 0;
    QComboBox *m_devices = nullptr, *m_channels = nullptr, *m_functions = nullptr;
    std::vector<std::shared_ptr<TVK_RESOURCE>> m_deviceList;
    std::shared_ptr<NERK_RESOURCE> m_detail;
    std::shared_ptr<TVK_RESOURCE> m_device;
    NERK_DEVICE_CHANNEL_PARAM m_entry;
};

class CModeNERKChannelDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Control : unsigned {
        kInput = 1007,
        kOutput = 1006,
        kDelete = 1011,
        kAdd = 1010,
        kCancel = 2,
        kOk = 1,
        kList = 1002,
    };
    CModeNERKChannelDlg(const std::list<NERK_DEVICE_CHANNEL_PARAM> &entries, bool editable, QWidget *parent);

    const std::list<NERK_DEVICE_CHANNEL_PARAM> &Entries() const { return m_entries; }
    std::list<NERK_DEVICE_CHANNEL_PARAM> &Entries() { return m_entries; }
    CSUIListCtrl *List() const { return m_list; }
    QPushButton *Button(unsigned id) const;
    int Direction() const { return m_direction; }
    void SetDirection(int direction);
    void OnAdd();
    void OnDelete();
    void OnOK();
    // The add dialog (direction, device type): true with the device and its
    // entry, false when cancelled.
    std::function<bool(QWidget *, int, int, std::shared_ptr<TVK_RESOURCE> &, NERK_DEVICE_CHANNEL_PARAM &)> askChannel;

private:
    struct Row {
        NERK_DEVICE_CHANNEL_PARAM *device;
        NERK_CHANNEL_PARAM *channel;
        DEVICE_OPTION_VALUE *function;
    };
    void BuildRows();
    void AppendRows(NERK_DEVICE_CHANNEL_PARAM &device);
    void AppendRow(NERK_DEVICE_CHANNEL_PARAM &device, NERK_CHANNEL_PARAM &channel, DEVICE_OPTION_VALUE &function);
    std::list<NERK_DEVICE_CHANNEL_PARAM> m_entries;
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> m_devices;
    bool m_editable = false;
    int m_direction = 0;
    CSUIListCtrl *m_list = nullptr;
    QRadioButton *m_inputRadio = nullptr, *m_outputRadio = nullptr;
    std::vector<QPushButton *> m_buttons;
    std::vector<Row> m_rows;
};

// The device's channel of a direction with that number and key; null when
// the device lists none.
const NERK_DEVICE_INFO *FindNerkChannel(const NERK_RESOURCE &device, bool input, const std::wstring &number,
                                        const std::wstring &key);

} // namespace modeplugin
