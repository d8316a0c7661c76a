// The signal-path sheet: a skinned dialog with a tab control holding the
// processor page (first) and the matrix page. Each page lists its devices
// and shows the chosen one's inputs as rows of channel, format, connection
// type, connected device and connected channel; the connection is chosen in
// place (combos of columns 2 to 4) or with the resource picker (double
// click on column 3), one choice carried over the selected rows. OK stores
// every page with changes, Apply the page on the selected tab.
//
// Threads: every request (the device lists, the working copies, a
// processor's hardware report, the saves) runs on the sheet's request
// worker, one at a time; while one runs the sheet's buttons and pages are
// disabled and the wait cursor shows. The working store is touched by the
// worker only while the GUI thread waits for its answer. UI thread otherwise.
#pragma once

#include "core/BusyRunner.h"
#include "signal_paths/SPathMgr.h"
#include "signal_paths/SPathRows.h"

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIPropertySheet.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QPointer>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSUIButton;
class CSUIInplaceItem;
class CSUITabCtrlComplex;
class QLabel;
class QListWidget;
namespace pluginkit {
class CMultiSelListCtrl;
class RequestWorker;
} // namespace pluginkit

namespace wallmgr::spath {

class CSPathConfigSheet;

// What a page needs of the devices while it is shown: the working copies
// and the lists of possible upstream devices, fetched by the sheet's load.
struct DeviceCatalog {
    std::map<int, std::list<std::shared_ptr<TVK_RESOURCE>>> byType; // RT_SIGNAL, RT_MATRIX, RT_PROCESSOR
    // The input ports the master holds, by device id (what a change is
    // compared with).
    std::map<std::wstring, std::vector<SPATH_INPUT_DYNAMIC>> stored;
    // The types whose list the master could not answer, with the failure;
    // RT_USER: the logged-in user's wall right could not be read.
    std::map<int, std::uint64_t> unread;
    std::shared_ptr<TVK_RESOURCE> Find(int type, const std::wstring &id) const;
};

// A page of the sheet: its device list, the channel rows of the chosen
// device, and the rows written back into the device's working copy.
class CSPathPageBase : public CSUIPropertyPage {
    Q_OBJECT
public:
    enum Column { kColChannel = 0, kColFormat = 1, kColType = 2, kColDevice = 3, kColConnChannel = 4 };

    CSPathPageBase(CSPathConfigSheet *sheet, int deviceType, const wchar_t *titleKey, QWidget *parent = nullptr);
    ~CSPathPageBase() override;

    int DeviceType() const { return m_type; }
    QListWidget *DeviceList() const { return m_devices; }
    pluginkit::CMultiSelListCtrl *ChannelList() const { return m_list; }
    QLabel *HintLabel() const { return m_hint; }
    QLabel *StatusText() const { return m_status; }
    CChannelModel &Model() { return m_model; }
    // The shown device's id (empty for none).
    std::wstring CurrentId() const;
    // The devices with changes to store (ids), after the shown one was written back.
    std::vector<std::wstring> ChangedDevices();
    bool Modified() const { return m_modified; }
    void Saved();

    // Fills the device list from the sheet's catalogue and shows the first.
    void LoadDevices();
    // The hint's text: the page's read failure with its reason (devices or
    // signals the master could not list), else the usual hint.
    QString HintText() const;
    void SelectDevice(int index);
    // Rows -> the shown device's working copy; its changed entry kept or dropped.
    void WriteBack();
    // The rows of the device as the list shows them.
    CHANNEL_DATA *RowRecord(int row) const;
    // The connection types the type combo offers.
    virtual std::vector<int> ConnectTypes() const = 0;
    // Double click on a cell: the resource picker for column 3 (tests call it).
    void PickUpstream(int row, int column);
    // Applies a picker result to a row (one device: that device; several:
    // one connection per device on the row's channel).
    void ApplyPicked(int row, const std::list<std::shared_ptr<TVK_RESOURCE>> &picked);
    // The ports of the working copy this page shows.
    std::vector<SPATH_INPUT_DYNAMIC> *Ports(const std::wstring &id);

    // The picker (tests replace it): type, the row's formats and description,
    // multi-select; true with the chosen resources and the group shown.
    std::function<bool(int type, const std::set<int32_t> &formats, const std::wstring &desc, bool multi,
                       std::list<std::shared_ptr<TVK_RESOURCE>> &picked, std::wstring &group)>
        pick;

    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The device list's entries (processors: natural order, no virtual ones).
    virtual std::list<std::shared_ptr<TVK_RESOURCE>> ListedDevices() const;
    virtual void ShowDevice(const std::shared_ptr<TVK_RESOURCE> &device);
    virtual void AfterWriteBack(TVK_RESOURCE &) {}
    // The shown device was left for another one (after its write-back).
    virtual void LeftDevice(const std::wstring &) {}
    // A device was chosen for the rows (the picker): rules of the page.
    virtual void AfterDeviceChosen() {}
    void BuildRows(const std::wstring &id, const SPATH_INPUT_DYNAMIC &port, bool readOnly);
    void ClearRows();
    std::wstring ConnChannelText(int type, const std::wstring &device, int channel) const;
    void Relayout();

    CSPathConfigSheet *m_sheet;
    int m_type;
    QListWidget *m_devices = nullptr;
    pluginkit::CMultiSelListCtrl *m_list = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_deviceLabel = nullptr;
    QLabel *m_rowsLabel = nullptr;
    // Under the inputs: how an input is tied to what feeds it (or that the
    // sheet is read-only), the table itself showing no editing.
    QLabel *m_hint = nullptr;
    CSUIInplaceItem *m_editors[3] = {};
    CChannelModel m_model;
    std::set<int> m_selection;
    std::vector<std::wstring> m_ids;
    std::set<std::wstring> m_changed;
    std::set<std::wstring> m_forced; // refreshed: stored whatever the comparison says
    std::wstring m_shown;
    int m_current = -1;
    bool m_modified = false;
    bool m_loading = false;
    std::wstring m_pickGroup;
    bool m_showCounts = false;

private:
    std::intptr_t OnBeginEdit(CSUIInplaceItem *editor);
    std::intptr_t OnCellChanged(CSUIInplaceItem *editor);
    void NoteDeviceChanged(const std::wstring &id, bool force);
};

class CSPathProcessorPage : public CSPathPageBase {
    Q_OBJECT
public:
    explicit CSPathProcessorPage(CSPathConfigSheet *sheet, QWidget *parent = nullptr);
    std::vector<int> ConnectTypes() const override { return {RT_PROCESSOR, RT_MATRIX, RT_SIGNAL}; }
    CSUIButton *RefreshButton() const { return m_refresh; }
    // The add-rows and delete-rows buttons: never shown; enabled for a
    // processor with network or mixed inputs (not read-only), and by every
    // sixteenth right click with Shift or Ctrl held.
    CSUIButton *AddRowsButton() const { return m_addRows; }
    CSUIButton *DeleteRowsButton() const { return m_delRows; }
    bool ShowsOutputCounts() const { return m_showCounts; }
    // A second row for each selected row that may carry several
    // connections (network, mixed or application inputs, or inputs of two
    // or more signal kinds), inserted above the row it copies.
    void OnAddRows();
    // Each such selected row loses its connection; the row goes when its
    // channel keeps another one.
    void OnDeleteRows();
    // "refresh hardware information": the shown processor's ports from the
    // processor (on the worker), then shown again.
    void OnRefresh();

protected:
    std::list<std::shared_ptr<TVK_RESOURCE>> ListedDevices() const override;
    void ShowDevice(const std::shared_ptr<TVK_RESOURCE> &device) override;
    void AfterWriteBack(TVK_RESOURCE &device) override;
    void LeftDevice(const std::wstring &id) override;
    void AfterDeviceChosen() override;
    void resizeEvent(QResizeEvent *event) override;
    // Ctrl + double click: the second turns the output counts on, once.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // 0 for a row that may not be split, else the split mark its rows take
    // (1 for network and mixed inputs, 2 for those of several signal kinds).
    static int RowSplit(const CHANNEL_DATA &row);
    CSUIButton *m_refresh = nullptr;
    CSUIButton *m_addRows = nullptr;
    CSUIButton *m_delRows = nullptr;
    int m_ctrlDoubleClicks = 0;
    int m_modifiedRightClicks = 0;
    std::vector<SPATH_INPUT_DYNAMIC> m_hidden;
};

class CSPathMatrixPage : public CSPathPageBase {
    Q_OBJECT
public:
    explicit CSPathMatrixPage(CSPathConfigSheet *sheet, QWidget *parent = nullptr);
    std::vector<int> ConnectTypes() const override { return {RT_MATRIX, RT_SIGNAL, RT_PROCESSOR}; }
};

class CSPathConfigSheet : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    static constexpr int kIdd = 4267, kTabId = 4268, kApplyId = 12321;

    CSPathConfigSheet(bool readOnly, QWidget *parent = nullptr);
    ~CSPathConfigSheet() override;

    CSPathMgr &GetSPathMgr();
    bool ReadOnly() const { return m_readOnly; }
    CSPathProcessorPage *ProcessorPage() const { return m_procPage; }
    CSPathMatrixPage *MatrixPage() const { return m_matrixPage; }
    CSUIButton *OkButton() const { return m_ok; }
    CSUIButton *ApplyButton() const { return m_apply; }
    const DeviceCatalog &Catalog() const { return m_catalog; }
    CSPathPageBase *SelectedPage() const;
    void SelectPage(int index);
    // True while a request runs (the sheet is disabled then).
    bool Busy() const { return m_runner->Held(); }
    bool Loading() const { return m_loadingCatalog; }

    void OnOK();
    void OnApply();
    // Saves the pages (Apply: the selected one; OK: every one with changes),
    // then done(ok) runs on the GUI thread.
    void SavePages(std::vector<CSPathPageBase *> pages, std::function<void(bool)> done);
    // Runs work on the request worker with the sheet disabled, then apply.
    void Run(std::function<void()> work, std::function<void()> apply);
    // The per-resource result window (tests replace it).
    std::function<void(const Outcome &)> showResult;

    void OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab) override;
    void OnButtonMenuClick(CSUITabCtrl *ctrl, const ui::CRect *rect, QPoint pt) override;

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;
    void reject() override;

private:
    void LoadCatalog();

    bool m_readOnly;
    std::shared_ptr<CSPathMgr> m_mgr;
    std::unique_ptr<CBusyRunner> m_runner;
    CSUITabCtrlComplex *m_tab = nullptr;
    CSPathProcessorPage *m_procPage = nullptr;
    CSPathMatrixPage *m_matrixPage = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_apply = nullptr;
    DeviceCatalog m_catalog;
    bool m_loadingCatalog = false;
};

// Runs the sheet modally (the wall manager's signal-path hook).
void RunSignalPathSheet(QWidget *parent, bool readOnly);

} // namespace wallmgr::spath
