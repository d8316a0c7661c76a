// The switching dialog of one power-distribution box: one row per output
// (label and switch) with all on and all off, the red "querying" line until
// the box's states came, and two schedule sections (timed power-on and
// power-off, once at a date or weekly on chosen days) that the master runs.
//
// Every output of the record's `extra` gets its row, in key order, so row n
// is always output n + 1: a wall binding shows the kind label and the
// wall's name, any other binding the kind label and its text.
//
// Requests: the first state query (0x6008), switching (0x6007) and the
// schedule saves (0x2007 ex) run on the dialog's request worker, bounded at
// 30000 ms for the two power requests (the master's own unit time-out is
// 15000 ms) and 3000 ms for the save; answers are applied on the GUI
// thread. The requests name the box by its id (the master switches the
// address it stores for that box). Closing the dialog stops the worker: a query still waiting is
// abandoned and its answer dropped. After a switch the states are asked
// again when the single-shot 2000 ms timer fires. Questions are asked on
// the GUI thread before anything is sent.
//
// The dialog works on its own copy of the record; the store's record
// changes only by the master's push. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDateTime>
#include <QImage>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CSUIButton;
class CSUIComboBox;
class CSUIDateTiemCtrl;
class QLabel;
class QTimer;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class RequestWorker;
}

namespace dvsplugin {

inline constexpr int IDC_ONOFF_ALL_ON = 1006, IDC_ONOFF_ALL_OFF = 1007, IDC_ONOFF_QUERY_TIP = 1300,
                     IDC_ONOFF_ROW_LABEL0 = 1100, IDC_ONOFF_SWITCH0 = 1200;
inline constexpr unsigned kPowerTimeoutMs = 30000, kSaveTimeoutMs = 3000, kRequeryDelayMs = 2000;

class CDlgOnOff : public CSUIDialog {
    Q_OBJECT
public:
    // The two schedules: 0 timed power-on, 1 timed power-off.
    enum Section : int { kTimedOn = 0, kTimedOff = 1 };
    struct SectionControls {
        CSUIButton *toggle = nullptr;
        QLabel *typeLabel = nullptr;
        CSUIComboBox *type = nullptr;
        QLabel *timeLabel = nullptr;
        CSUIDateTiemCtrl *date = nullptr;
        CSUIDateTiemCtrl *time = nullptr;
        std::array<CSUIButton *, 7> days{}; // Monday first, Sunday last
        CSUIButton *set = nullptr;
        QRect area; // painted while the section shows
    };

    CDlgOnOff(std::shared_ptr<const DVS_RESOURCE> box, QWidget *parent = nullptr);
    ~CDlgOnOff() override;

    const DVS_RESOURCE &Record() const { return *m_box; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    QLabel *RowLabel(int row) const;
    CSUIButton *Switch(int row) const;
    CSUIButton *AllOn() const { return m_allOn; }
    CSUIButton *AllOff() const { return m_allOff; }
    QLabel *QueryTip() const { return m_queryTip; }
    // What the last "All on" or "All off" did.
    QLabel *AllResult() const { return m_allResult; }
    const SectionControls &Controls(Section s) const { return m_sections[s]; }
    QTimer *RequeryTimer() const { return m_requery; }
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    QRect OutputArea() const { return m_outputArea; }

    // ---- Switching -------------------------------------------------------------------------------
    // action 1 on, 2 off; output 0 all outputs, else the output's number.
    void SwitchPower(int action, int output);
    void OnSwitchClicked(int row);
    // The states of an answer: switch i shows on for 1; rows past the list
    // stay as they are, states past the last row are ignored.
    void ApplyStates(const std::list<std::int32_t> &states);
    // The timer's end: the states are asked again (public so tests can fire it).
    void OnRequery();

    // ---- Schedules -------------------------------------------------------------------------------
    void OnToggle(Section s);
    void OnExecTypeChanged(Section s);
    // Stores the section's schedule; false when refused (nothing sent).
    bool OnSet(Section s);
    // The local date and time the section's pickers show.
    QDateTime PickedTime(Section s) const;
    void SetPickedTime(Section s, const QDateTime &local);

    void Relayout();

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    std::function<bool(const std::wstring &key)> ask;                    // true: OK
    // By language key; a text that is no key (a read failure's sentence)
    // shows as it is.
    std::function<void(const std::wstring &key, const std::wstring &captionKey)> tell;
    std::function<void(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &)> showDeviceFailure;
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;
    // "Now" of the checks and the resets (tests fix it).
    std::function<QDateTime()> now;

signals:
    // A request's answer was applied (tests wait for it).
    void RequestDone();

private:
    struct Row {
        QLabel *label = nullptr;
        CSUIButton *button = nullptr;
    };
    void BuildRows();
    void BuildSection(Section s);
    void LoadSchedule(Section s, const TIMED_POWER &block);
    int LayoutSection(Section s, int top, int left);
    TIMED_POWER &Block(Section s) { return s == kTimedOn ? m_box->timedOn : m_box->timeOff; }
    void QueryStates(bool first);
    void SaveBlock(Section s, std::function<void(bool ok)> done);
    void SetSwitchesEnabled(bool on);

    std::shared_ptr<DVS_RESOURCE> m_box;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::vector<Row> m_rows;
    std::array<SectionControls, 2> m_sections{};
    std::array<bool, 2> m_savedActive{};
    CSUIButton *m_allOn = nullptr;
    CSUIButton *m_allOff = nullptr;
    QLabel *m_queryTip = nullptr;
    QLabel *m_allResult = nullptr;
    QTimer *m_requery = nullptr;
    QRect m_outputArea;
    QImage m_onImage, m_offImage; // attached to the all-on and all-off buttons
    friend class OnOffCanvas;
};

} // namespace dvsplugin
