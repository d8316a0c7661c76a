// CSUIDateTiemCtrl: the skinned date or time picker (a QDateTimeEdit).
//
// Date mode: a dark face (0x212121) with the date "yyyy/MM/dd" in white and
// the calendar button from "Skin/common/calBtn.png" at the right; a click on
// the button drops the library's month calendar (CSUIMonthCalCtrl) down
// under the picker's right edge, a second click closes it.
// Time mode (style DTS_UPDOWN): "HH:mm:ss" with the skinned spin button
// (CSUISpinBtnCtrl) at the right; a click chooses the hour, minute or second
// field, which is highlighted while the picker has the focus, and the spin
// and the arrow keys step that field.
//
// Qt's own line edit still does the typing; it is made transparent, and the
// face is painted by the picker. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIMonthCalCtrl.h> // the QPointer below needs the complete type
#include <QCL_SoftwareUI/Types.h>

#include <QDateTimeEdit>
#include <QImage>
#include <QPointer>

#include <map>
#include <string>

class CSUISpinBtnCtrl;

namespace ui {
inline constexpr std::uint32_t DTS_UPDOWN = 0x1;
} // namespace ui

class PLEXA_API CSUIDateTiemCtrl : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit CSUIDateTiemCtrl(QWidget *parent = nullptr);
    ~CSUIDateTiemCtrl() override;

    virtual bool CreateDateCtrl(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style);
    bool CreateTimeCtrl(const QRect &rect, QWidget *parent, unsigned id, std::uint32_t style)
    {
        return CreateDateCtrl(rect, parent, id, style);
    }

    bool IsTimeMode() const { return m_timeMode; }
    // "hour", "min", "sec" or empty.
    const std::string &SelectedField() const { return m_selected; }
    // The highlight a paint fills now (empty: none).
    QRect HighlightRect() const;
    // The field areas measured at the first time-mode paint.
    const std::map<std::string, QRect> &FieldAreas() const { return m_fieldMap; }
    QRect ButtonRect() const;
    CSUIMonthCalCtrl *MonthCal() const { return m_cal.data(); }
    CSUISpinBtnCtrl *SpinButton() const { return m_spin; }
    // The face text: the time "%H:%M:%S" or the date "%Y/%m/%d".
    QString FaceText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitSubCtrls();
    void MeasureFields();
    void SelectField(const std::string &field);
    void StepSelected(int delta);

    QImage m_button;
    QPointer<CSUIMonthCalCtrl> m_cal; // a popup child of the picker's window once shown
    CSUISpinBtnCtrl *m_spin = nullptr;
    QRect m_hitHour, m_hitMin, m_hitSec;
    std::map<std::string, QRect> m_fieldMap;
    std::string m_selected;
    bool m_focused = false;
    bool m_subCtrlsMade = false;
    bool m_timeMode = false;
};
