// The channel list of one central-control host: one row per item (position,
// name, kind, remark), the screens first, then lights, volumes, air
// conditioners and curtains, with add, delete and modify. It works on the
// host copy the host dialog gave it: every change goes into the copy's
// lists at once and the rows are rebuilt from them, so row data always
// point into the current lists; Cancel leaves the host dialog's record as
// it was (the host dialog keeps the copy only after OK).
//
// Channels: a new item gets its kind's count + 1; a deletion numbers the
// kind's list by position again, so no two items of a kind share a channel
// (the master sends channel & 0xFFFF as the unit number).
//
// GUI thread only; no request is made here. Control ids stay as object
// names.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <memory>

class CSUIButton;
class CSUIListCtrl;

namespace centralctl {

inline constexpr int IDC_CHANNEL_LIST = 1006, IDC_CHANNEL_ADD = 1009, IDC_CHANNEL_DELETE = 1010,
                     IDC_CHANNEL_MODIFY = 1011;
inline constexpr int kIndexColumnWidth = 60, kNameColumnWidth = 150, kTypeColumnWidth = 90, kRowsWithoutBar = 13;

class CCentralConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    CCentralConfigDlg(std::shared_ptr<CENTRAL_RESOURCE> host, QWidget *parent = nullptr);
    ~CCentralConfigDlg() override;

    CSUIListCtrl *List() const { return m_list; }
    const std::shared_ptr<CENTRAL_RESOURCE> &Host() const { return m_host; }
    int LastColumnWidth() const { return m_lastColumnWidth; }

    void FillChannelList();
    void OnBnClickedChannelAdd();
    void OnBnClickedChannelDelete();
    void OnBnClickedChannelModify();
    // The item of a row (null for none).
    CENTRAL_BASE_INFO *RowItem(int row) const;

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    // The item editor: null item adds; the result item after OK, null after Cancel.
    std::function<std::shared_ptr<CENTRAL_BASE_INFO>(QWidget *owner, std::shared_ptr<CENTRAL_BASE_INFO> item)>
        editItem;
    std::function<bool(QWidget *owner)> askDelete; // true: Yes

private:
    void InsertChannelRow(int position, CENTRAL_BASE_INFO &item);

    std::shared_ptr<CENTRAL_RESOURCE> m_host;
    CSUIListCtrl *m_list = nullptr;
    int m_lastColumnWidth = 100;
};

} // namespace centralctl
