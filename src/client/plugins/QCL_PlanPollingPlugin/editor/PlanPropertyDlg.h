// The plan editor "预案属性": views (kind 0, read-only), adds (1) or
// modifies (2) one plan on a private copy. Name, group, number, the wall
// filter ("AnyWall" and every wall: a chosen wall offers only its modes and
// its optics modes), the operation grid (apply mode, delay, power on and
// off, optics mode; up, down, remove), the execution type (by hand,
// automatic at a date and time plus further run times, weekly at a time of
// day on ticked weekdays) and OK, which sends one add or one modify and
// closes only when the master accepted it.
//
// Rows keep the id of their target: a row whose target is not in the store
// shows the id and is saved back unchanged, and a target renamed meanwhile
// keeps its row; a name is looked up only for a row whose choice the
// operator changed. Times are shown in local time and stored in UTC.
//
// Threads: GUI thread; the save and the optics-name queries run on the
// dialog's request worker (an answer for a wall no longer chosen is
// dropped), so the dialog never waits for the master.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_CommonHelper/SystemTime.h>

#include <array>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CMFCPropertyGridCtrlEx;
class CMFCPropertyGridProperty;
class CSUIButton;
class CSUIComboBox;
class CSUIDateTiemCtrl;
class CSUIEdit;
class CSUIListCtrl;
class CSUIStatic;
class QCheckBox;

namespace pluginkit {
class RequestWorker;
} // namespace pluginkit

namespace planplugin {

class CPlanPropertyDlg : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kNameChars = 20, kNumberChars = 9, kMaxSavedNameChars = 128;
    static constexpr wchar_t kAnyWall[] = L"AnyWall";

    CPlanPropertyDlg(int kind, std::wstring groupId, std::wstring planId, QWidget *parent = nullptr);
    ~CPlanPropertyDlg() override;

    void SetReadOnly(bool on);
    const PLAN_RESOURCE &Plan() const { return *m_plan; }

    // ---- Controls (tests) -------------------------------------------------------------------------
    CSUIEdit *NameEdit() const { return m_name; }
    CSUIEdit *GroupEdit() const { return m_group; }
    CSUIEdit *NumberEdit() const { return m_number; }
    CSUIComboBox *WallFilter() const { return m_walls; }
    CSUIComboBox *ExecuteTypeList() const { return m_type; }
    CMFCPropertyGridCtrlEx *Grid() const { return m_grid; }
    CSUIDateTiemCtrl *DatePicker() const { return m_date; }
    CSUIDateTiemCtrl *TimePicker() const { return m_time; }
    CSUIListCtrl *TimeList() const { return m_timeList; }
    CSUIButton *Button(unsigned id) const;
    QCheckBox *WeekdayBox(int index) const { return m_weekdays[static_cast<std::size_t>(index)]; }
    CSUIStatic *NameLabel() const { return m_nameLabel; }

    // ---- Commands ---------------------------------------------------------------------------------
    // Adds a row of a kind (1 .. 5) and selects it; false for another kind.
    bool AddOperation(int kind);
    void MoveUp();
    void MoveDown();
    void RemoveOperation();
    void SelectWall(int index);
    void ApplyExecuteType(int type);
    void AddTime();
    void DeleteTime(); // the list's marked row
    // Validates, rebuilds the plan and sends it; the dialog ends on success.
    void OnOK();
    // Builds the plan from the controls as OK would (no request); false and
    // the refusal's text key when something is refused.
    bool BuildPlan(std::wstring &refusalKey);
    void CopyPlanIdAt(QPoint dialogPoint, bool withName);

    // The row's value and kind (tests).
    static std::wstring RowValue(const CMFCPropertyGridProperty *row);
    static int RowKind(const CMFCPropertyGridProperty *row);
    std::vector<CMFCPropertyGridProperty *> Rows() const;
    // The requests running on the worker (tests).
    bool Busy() const;
    // The optics answers applied (tests wait for them).
    int OpticsAnswers() const { return m_opticsAnswers; }

    // ---- Replaceable answers (tests) --------------------------------------------------------------
    std::function<void(const std::wstring &text, const std::wstring &caption)> tell;
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;

signals:
    void SaveDone(bool ok);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct RowTarget {
        std::wstring id;    // the target's id (empty for a new row and for delays)
        std::wstring shown; // the value loaded with it; another value means a new choice
    };
    void BuildControls();
    void LoadPlan();
    void FillWalls();
    void FillTimeList();
    void FillRows();
    bool AddRow(int kind, const std::wstring &value, const RowTarget &target, bool select);
    void SetRowChoices(CMFCPropertyGridProperty *row, int kind);
    void AskOpticsNames(CMFCPropertyGridProperty *row);
    void RemoveOpticsRows();
    std::shared_ptr<TVK_RESOURCE> SelectedWall() const;
    SYSTEMTIME PickerDate() const;
    SYSTEMTIME PickerTime() const;
    void SetPickers(const SYSTEMTIME &local);
    void SendPlan();

    int m_kind = 0;
    bool m_readOnly = false;
    std::wstring m_groupId, m_planId, m_loginUserId;
    std::shared_ptr<PLAN_RESOURCE> m_plan;
    std::vector<std::shared_ptr<TVK_RESOURCE>> m_wallMap;
    std::map<const CMFCPropertyGridProperty *, RowTarget> m_targets;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    unsigned m_wallGeneration = 0;
    int m_opticsAnswers = 0;
    int m_fullHeight = 0;

    CSUIStatic *m_nameLabel = nullptr;
    CSUIEdit *m_name = nullptr, *m_group = nullptr, *m_number = nullptr;
    CSUIComboBox *m_walls = nullptr, *m_type = nullptr;
    CMFCPropertyGridCtrlEx *m_grid = nullptr;
    std::map<unsigned, CSUIButton *> m_buttons;
    std::array<QCheckBox *, 7> m_weekdays{};
    CSUIStatic *m_dateLabel = nullptr, *m_timeLabel = nullptr;
    CSUIDateTiemCtrl *m_date = nullptr, *m_time = nullptr;
    CSUIListCtrl *m_timeList = nullptr;
};

// Opens the editor modally (the pane's editor hook).
void OpenPlanEditor(int kind, const std::wstring &groupId, const std::wstring &planId, QWidget *parent);

} // namespace planplugin
