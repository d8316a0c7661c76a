// CSUIMonthCalCtrl: the month calendar that drops down under a date field.
// It draws the month view (day names, 6 x 7 day cells, a today line), the
// year view (12 months) and the decade view (12 years) in the dark skin;
// the title zooms out, the arrows page, a click on a cell zooms in or
// selects. A century view is never shown (it falls back to the month view).
// Day and month names and the title format come from the language texts;
// with UI language "en" weeks start on Sunday and today reads M/D/Y,
// otherwise Monday and Y/M/D.
//
// Dropped down it is a frameless popup window right-aligned under its owner
// (a QDateTimeEdit); an outside click closes it without changing the date.
// The selected date goes into the owner. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QDate>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QDateTimeEdit;

class PLEXA_API CSUIMonthCalCtrl : public QWidget {
    Q_OBJECT
public:
    enum View { MCMV_MONTH = 0, MCMV_YEAR = 1, MCMV_DECADE = 2, MCMV_CENTURY = 3 };
    static constexpr int kCellWidth = 32, kCellHeight = 24, kHeader = 30, kDayNames = 20, kTodayLine = 30;

    explicit CSUIMonthCalCtrl(QWidget *parent = nullptr);
    ~CSUIMonthCalCtrl() override;

    void InitWin(QDateTimeEdit *owner);
    void Show();
    void UnShow();
    void Updata();
    bool IsDroppedDown() const { return isVisible(); }

    void SetUILanguage(const std::wstring &lang);
    void SetToday(const QDate &today) { m_today = today; update(); }
    QDate GetToday() const { return m_today; }
    void SetCurSel(const QDate &date);
    QDate GetCurSel() const { return m_selected; }
    void SetCurrentView(int view);
    int GetCurrentView() const { return m_view; }

    // What a paint shows (for hosts and tests).
    std::wstring TitleText() const;
    std::wstring TodayText() const;
    const std::vector<std::wstring> &DayNames() const { return m_dayNames; }
    QDate DayAt(int row, int col) const;
    bool IsGreyCell(int row, int col) const;
    QRect DayCellRect(int row, int col) const;
    QRect GridCellRect(int row, int col) const; // year and decade views, 3 x 4
    QRect TodayRect() const { return m_todayRect; }
    QRect PrevButtonRect() const { return QRect(6, 7, 16, 16); }
    QRect NextButtonRect() const { return QRect(width() - 22, 7, 16, 16); }
    QRect TitleRect() const { return QRect(26, 0, width() - 52, kHeader); }

signals:
    void SelChanged(const QDate &date);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDate FirstShown() const;
    void PushToOwner();
    void Step(int direction);

    QDateTimeEdit *m_owner = nullptr;
    QImage m_left, m_right;
    std::wstring m_lang;
    std::wstring m_titleFormat;
    std::vector<std::wstring> m_dayNames, m_monthNames;
    QColor m_bkBody, m_cellFrame;
    QDate m_selected, m_today, m_shown; // m_shown: the first of the shown month
    int m_view = MCMV_MONTH;
    QRect m_todayRect;
    bool m_todayPressed = false;
};
