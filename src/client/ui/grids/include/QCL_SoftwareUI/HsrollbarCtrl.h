// CHsrollbarCtrl: the in-place editor of the grid's scroll-bar rows: one
// row-high strip with a number field (digits only) on the left, a skinned
// horizontal scroll bar in the middle and a "Default" button on the right.
// Every accepted change goes to the owning row at once through its
// OnUpdateValue (the row reads GetValue). Values outside [minimum, maximum]
// are ignored, and a rejected entry shows the kept value again.
//
// The bar measures positions from 0 to |maximum - minimum|; page steps move
// by the bar's page (which the skinned bar does not report: 0) times the
// step factor. Mouse input reaches the child under the cursor as Qt routes
// it. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QWidget>

class CMFCPropertyGridProperty;
class CSUIButton;
class CSUIMaskedEdit;
class CSUIScrollBar;

class PLEXA_API CHsrollbarCtrl : public QWidget {
    Q_OBJECT
public:
    enum : int { kEditId = 2026, kScrollId = 2024, kButtonId = 2025 };

    CHsrollbarCtrl(int value, int minimum, int maximum, int defaultValue, CMFCPropertyGridProperty *row);
    ~CHsrollbarCtrl() override;

    bool Create(const QRect &rect, QWidget *parent, unsigned id);
    int GetValue() const { return m_value; }
    // Algorithm of every change path: ignored without a row, when equal or
    // outside the range; otherwise shown and told to the row.
    void SetValue(int value);
    double StepFactor() const { return m_stepFactor; }
    void RecalcLayout();

    CSUIMaskedEdit *Edit() const { return m_edit; }
    CSUIScrollBar *ScrollBar() const { return m_bar; }
    CSUIButton *Button() const { return m_button; }
    // A scroll code of the bar (SB_LINELEFT ... SB_RIGHT) with its position.
    void OnHScroll(int code, int pos);
    // The field lost the focus: its digits become the value.
    void OnEditKillFocus();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowValue();

    CSUIMaskedEdit *m_edit = nullptr;
    CSUIScrollBar *m_bar = nullptr;
    CSUIButton *m_button = nullptr;
    int m_value = 0, m_min = 0, m_max = 0, m_default = 0;
    double m_stepFactor = 1;
    CMFCPropertyGridProperty *m_row = nullptr;
};
