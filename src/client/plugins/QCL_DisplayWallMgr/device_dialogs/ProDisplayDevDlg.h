// The display devices (outputs) of one processor system in a small modeless
// window beside the wall configuration dialog; each row drags onto a cell of
// the wall dialog's grid, which binds the output there.
//
// The drag carries a payload object of this plug-in holding copies of the
// processor id, the output and the system id, under the MIME type of the
// format registered for the display-device drag; no address crosses the
// drag, so nothing dangles when the window is refilled or the drag ends.
// GUI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QMimeData>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BASE_PROCESSOR_RESOURCE;
class CSUIButton;
class CSUIListCtrl;

namespace wallmgr {

enum ProDevCtrl : int { kProDevTemplate = 4066, kProDevList = 4044 };

// The format of the display-device drag (registered once per process).
std::uint32_t ProOutputDragFormat();

class ProOutputDragData : public QMimeData {
    Q_OBJECT
public:
    ProOutputDragData(std::wstring processorId, PRO_DISPLAY_DEVICE device, std::wstring sysId);
    // The payload of a drag offered by this plug-in; null for any other.
    static const ProOutputDragData *From(const QMimeData *data);

    const std::wstring processorId;
    const PRO_DISPLAY_DEVICE device;
    const std::wstring sysId;
};

class CProDisplayDevDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CProDisplayDevDlg(QWidget *owner);
    ~CProDisplayDevDlg() override;

    // Lists the outputs of the processor's system `sysId` (see the .cpp);
    // a null processor empties the list and forgets the processor. The
    // address column names `address` (the processor's host and port) for
    // the outputs on the processor's own host.
    void Fill(const BASE_PROCESSOR_RESOURCE *processor, const std::wstring &sysId, const std::wstring &address = {});
    CSUIListCtrl *List() const { return m_list; }
    // The output of a row as listed.
    const PRO_DISPLAY_DEVICE *Row(int row) const;
    // The payload a drag of the row carries (null for no row).
    ProOutputDragData *MakeDragData(int row) const;
    // Hides the window and forgets the processor (it stays for the next use).
    void HideAndForget();
    // The end of a row's drag: a drag no window took (`result` IgnoreAction)
    // is handed with the place of its release to `releasedUntaken`, which
    // binds the output when that place is a cell of the owner's wall; an
    // administrator's release over a cell binds whether or not the
    // platform's drag and drop delivered the drop there.
    void DragEnded(Qt::DropAction result, const ProOutputDragData &payload, const QPoint &globalPos);
    std::function<void(const ProOutputDragData &payload, const QPoint &globalPos)> releasedUntaken;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StartDrag(int row);
    // The list fills the window; each column is as wide as its heading or
    // its widest text, the last one takes the rest of the row.
    void FitList();

    std::wstring m_processorId;
    bool m_hasProcessor = false;
    std::wstring m_sysId;
    std::vector<PRO_DISPLAY_DEVICE> m_rows;
    // The list's columns, and for each the first row of its longest text
    // (-1: none), noted by Fill for FitList.
    static constexpr int kColumns = 5;
    std::array<int, kColumns> m_longestRow{-1, -1, -1, -1, -1};
    CSUIListCtrl *m_list = nullptr;
    CSUIButton *m_close = nullptr;
    QPoint m_press{-1, -1};
};

} // namespace wallmgr
