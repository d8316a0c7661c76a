// The signal-polling properties dialog "信号轮询属性": views (mode 0,
// read-only), adds (1) or modifies (2) one polling list on a private copy:
// its name, its default interval and the ordered rows of polled signals,
// each with its own interval. Rows come from the stored items, from signals
// or signal groups dragged out of the signal plug-in (a group adds every
// signal of it and of its sub-groups, in the master's order), or from the
// add button and the name combo. OK sends one add or one modify and ends
// the dialog only when the master accepted it.
//
// Each row keeps the id of the signal it was made from (stored, dropped or
// chosen in the combo, whose entries carry ids), so two signals of one name
// keep their own ids and a row naming no signal refuses OK. The interval
// limits are the pane's (read and written in place): Ctrl + double click on
// the dialog shows their fields.
//
// Threads: GUI thread; the group expansion and the save run on the
// dialog's request worker, so the dialog never waits for the master.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CMFCPropertyGridCtrlEx;
class CMFCPropertyGridProperty;
class CSUIButton;
class CSUIEdit;
class CSUIStatic;
class QComboBox;

namespace pluginkit {
class RequestWorker;
} // namespace pluginkit

namespace pollplugin {

enum PollingDialogControl : int {
    kIdName = 10005, kIdDefault = 10007, kIdMin = 10009, kIdMax = 10010, kIdMinLabel = 10011, kIdMaxLabel = 10012,
    kIdRange = 10013, kIdAdd = 10014, kIdUp = 10003, kIdDown = 10002, kIdRemove = 10001, kIdOk = 1, kIdCancel = 2,
    kIdCombo = 666,
};

class CSignalPollingProperty : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultInterval = 180, kMaxNameChars = 128;

    // `minimum` and `maximum` are the pane's limits (they outlive the dialog).
    CSignalPollingProperty(int *minimum, int *maximum, int mode, std::wstring pollingId, bool readOnly,
                           QWidget *parent = nullptr);
    ~CSignalPollingProperty() override;

    const SIGNALPOLL_RESOURCE &Record() const { return *m_record; }
    int Mode() const { return m_mode; }

    // ---- Controls (tests) -------------------------------------------------------------------------
    CSUIEdit *NameEdit() const { return m_name; }
    CSUIEdit *DefaultEdit() const { return m_default; }
    CSUIEdit *MinEdit() const { return m_minEdit; }
    CSUIEdit *MaxEdit() const { return m_maxEdit; }
    CSUIStatic *RangeLabel() const { return m_range; }
    CMFCPropertyGridCtrlEx *Grid() const { return m_grid; }
    QComboBox *Combo() const { return m_combo; }
    CSUIButton *Button(int id) const;
    std::vector<CMFCPropertyGridProperty *> Rows() const;
    // The signal id a row keeps (empty: none).
    std::wstring RowSignal(const CMFCPropertyGridProperty *row) const;
    std::wstring RangeText() const;

    // ---- Commands ---------------------------------------------------------------------------------
    // Rows for dropped signals and groups (groups expanded on the worker).
    void DropResources(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped);
    // One row per signal with the default field's value, decimal digits only.
    void AddSignalRows(const std::vector<std::shared_ptr<TVK_RESOURCE>> &signalList);
    void OnAddRow();
    // The combo's choice for the row it is over (index into the combo).
    void ChooseComboSignal(int index);
    void MoveUp();
    void MoveDown();
    void RemoveRow();
    void OnOK();
    // The limits' fields shown (Ctrl + double click).
    void ShowLimits();
    // The requests running on the worker (tests).
    bool Busy() const;

    // ---- Replaceable answers (tests) --------------------------------------------------------------
    std::function<void(const std::wstring &text, const std::wstring &caption)> tell;

signals:
    // A save was answered (ok: accepted), or a dropped group was expanded.
    void SaveDone(bool ok);
    void DropDone();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Says text to the user under the caption "Information" (through tell).
    void Inform(const std::wstring &text);
    void BuildControls();
    void LoadPolling();
    void FillFromPolling();
    void FillSignalCombo();
    void SetReadOnly();
    void UpdateRange();
    void ClampDefault();
    void ClampRow(CMFCPropertyGridProperty *row);
    // The signal a row keeps: the signal's own record (its id read when
    // asked: a drop of a large group copied every id), or an id chosen in
    // the combo; neither: none.
    struct RowSignalRef {
        std::shared_ptr<const TVK_RESOURCE> record;
        std::wstring id;
    };
    // A row of this dialog, holding its signal itself: a look-up table
    // beside the grid cost an allocation and a hash per row of a drop.
    class Row;
    static Row *AsRow(const CMFCPropertyGridProperty *row);
    // `value` is the seconds' text (one shared text for a whole batch).
    CMFCPropertyGridProperty *AppendRow(const std::wstring &name, const QString &value, RowSignalRef signal,
                                        bool digitsOnly, bool layOut = true);
    void SendPolling();

    int *m_min = nullptr;
    int *m_max = nullptr;
    int m_mode = 0;
    std::wstring m_pollingId;
    bool m_readOnly = false;
    bool m_missing = false; // viewing or modifying a list the store no longer holds
    // Signals of the list the master could not be asked about: the list
    // shown is not whole, and a save would store it without them.
    bool m_unreadSignals = false;
    int m_defaultInterval = kDefaultInterval;
    std::shared_ptr<SIGNALPOLL_RESOURCE> m_record;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;

    CSUIEdit *m_name = nullptr, *m_default = nullptr, *m_minEdit = nullptr, *m_maxEdit = nullptr;
    CSUIStatic *m_minLabel = nullptr, *m_maxLabel = nullptr, *m_range = nullptr;
    CMFCPropertyGridCtrlEx *m_grid = nullptr;
    QComboBox *m_combo = nullptr;
    std::map<int, CSUIButton *> m_buttons;
};

} // namespace pollplugin
