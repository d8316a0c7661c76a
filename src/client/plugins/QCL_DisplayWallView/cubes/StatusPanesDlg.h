// The two-pane status and version dialog that cubes and processor boards
// share, and its grid CKeepSelHighLightList.
//
// Each pane has a device selector, a status/version tab control and a
// two-column grid (item, value). Only the left pane shows at first; the
// toggle button widens the window to the right pane so two devices can be
// compared row by row: while both panes show the same tab, a row selection
// in one grid is mirrored in the other. Answers are cached per (tab, device)
// until the operator refreshes. The subclasses say which devices are listed,
// how one is asked and which failures are reported.
//
// Queries run on the dialog's worker while a local event loop keeps the
// window painting; the dialog's inputs are disabled and the wait cursor shows
// meanwhile. Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace wallview::cubes {

// A skinned report list whose selected rows keep the highlight colour and
// white text when the list loses the focus.
class CKeepSelHighLightList : public CSUIListCtrl {
    Q_OBJECT
public:
    explicit CKeepSelHighLightList(QWidget *parent = nullptr);
    // The colours a selected row is painted with.
    static QColor SelectedBack();
    static QColor SelectedText() { return Qt::white; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What one query brought back.
struct StatusAnswer {
    std::uint64_t result = 0;
    std::list<DEVICE_OPTION_ITEM> devices;
    std::wstring reply; // the detail stamp of a failure
    std::list<OPERATION_ERROR_INFO> details; // what the master keeps for the stamp, when asked
    QString why; // why the device was not read, shown under "not read"
};

// ---- One device's status read (0x5008), shared by the status windows -------------------------
// The master answers 0x5008 with the first failure among the processors it
// asked (a driver's time-out, a driver that has no status read, a wall it
// does not hold, a gone session), the driver's words kept in the detail of
// the answer's stamp; a device it does not ask fails the answer with its
// own step: a cube (no status read) "not supported", a processor the wall
// does not hold "not part of this wall".

// The client's own time-out of a request (the master did not answer).
inline constexpr std::uint64_t kStatusReadTimedOut = (std::uint64_t{0x50001} << 32) | 0x1004;
// The wait for one read: longer than the master's answer to it, whose
// driver ends its reads within 3 s (the 600 family's bound), so a silent
// processor is answered by the master in words, not by this wait.
inline constexpr unsigned kStatusReadWaitMs = 6000;
// Reads the status (or version) of one device within kStatusReadWaitMs; a
// failure the master answered comes with the detail it keeps for the stamp.
// Worker thread.
StatusAnswer ReadDeviceStatus(const std::wstring &wallId, const std::wstring &deviceId, int type,
                              const std::wstring &address, bool status);
// Why a failed read was not read, in the user's language: the master did
// not answer within the wait; else the first words the failure's detail
// gives; else the text of the answer's status (a driver without a status
// read answers its status alone). GUI thread.
QString WhyNotRead(const StatusAnswer &answer);

// The line over an empty grid that says why it is empty (empty text: hidden):
// in the colour of the grid's rows on the grid's own ground, so the grid's
// row and column lines never run through its words, wrapped to its width and
// as high as its words. GUI thread.
void ShowGridNote(QLabel *note, CKeepSelHighLightList *grid, const QString &text);

class CStatusPanesDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    enum Pane { Left = 0, Right = 1 };
    struct Entry {
        QString label;
        std::wstring cacheKey;
    };

    ~CStatusPanesDlg() override;

    QComboBox *Selector(Pane p) const { return m_pane[p].selector; }
    CSUITabCtrlComplex *Tabs(Pane p) const { return m_pane[p].tabs; }
    CKeepSelHighLightList *Grid(Pane p) const { return m_pane[p].grid; }
    QPushButton *ToggleButton() const { return m_toggle; }
    QPushButton *RefreshButton() const { return m_refresh; }
    // The line over a pane's empty grid that says why it is empty (hidden
    // while the grid shows rows or nothing was asked).
    QLabel *EmptyNote(Pane p) const { return m_pane[p].note; }
    bool Collapsed() const { return m_collapsed; }
    // Selects the tab (0 status, 1 version) as a click would.
    void SelectTab(Pane p, int index);
    int TabIndex(Pane p) const;
    // Clicks of the buttons.
    void OnToggleCompare();
    void OnRefresh();

protected:
    CStatusPanesDlg(QWidget *parent, const QString &caption);
    // Fills both selectors with the entries (in the given order) and
    // preselects the left one; call from the subclass's constructor.
    void SetEntries(std::vector<Entry> entries, int leftSelection);
    const std::vector<Entry> &Entries() const { return m_entries; }
    int Selected(Pane p) const;
    // The query of entry `index` (run on the worker).
    virtual std::function<StatusAnswer()> MakeQuery(int index, bool status) = 0;
    // Called on the GUI thread with the answer; returns the rows to cache
    // and show (empty: nothing shown, nothing cached). A failure's `why`
    // set here is shown under the pane's "not read".
    virtual std::list<DEVICE_OPTION_VALUE> TakeAnswer(StatusAnswer &answer, bool status) = 0;
    // Shows the cached rows in the grid (default: key and value as they are).
    virtual void ShowRows(CKeepSelHighLightList *grid, const std::list<DEVICE_OPTION_VALUE> &rows);
    // The window's placement when it changes between its two widths.
    virtual QRect ToggledGeometry(const QRect &now, const QSize &target) const;
    void FillPane(Pane p);
    bool OnInitDialog() override;
    void OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab) override;
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    QWidget *ButtonRow() const { return m_buttons; }

private:
    struct PaneWidgets {
        QLabel *label = nullptr;
        QComboBox *selector = nullptr;
        CSUITabCtrlComplex *tabs = nullptr;
        CKeepSelHighLightList *grid = nullptr;
        QLabel *note = nullptr;
    };
    void ShowNote(Pane p, const QString &text);
    void OnSelectorChanged(Pane p);
    void OnSelectionChanged(Pane p);

    PaneWidgets m_pane[2];
    QWidget *m_buttons = nullptr;
    QPushButton *m_toggle = nullptr, *m_refresh = nullptr;
    std::vector<Entry> m_entries;
    std::map<std::wstring, std::list<DEVICE_OPTION_VALUE>> m_cache[2]; // status, version
    bool m_collapsed = true, m_mirroring = false;
    QSize m_expanded, m_collapsedSize;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
