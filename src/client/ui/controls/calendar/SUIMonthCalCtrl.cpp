// The drop-down month calendar.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

std::wstring CalText(const std::wstring &key, const std::wstring &def)
{
    const std::wstring &t = getLangDesc(ui::CurrentResourceModuleName(), key);
    return t.empty() ? def : t;
}

} // namespace

CSUIMonthCalCtrl::CSUIMonthCalCtrl(QWidget *parent) : QWidget(parent)
{
    CSUIImageTool::LoadImageFromFile(&m_left, L"Skin\\common\\btn_left.bmp");
    CSUIImageTool::LoadImageFromFile(&m_right, L"Skin\\common\\btn_right.bmp");
    m_bkBody = ui::SkinColor(L"clr_bk_body");
    m_cellFrame = ui::SkinColor(L"clr_border_2");
    if (const QFont *f = ui::GlobalManager::GetFont(101210))
        setFont(*f);
    m_today = QDate::currentDate();
    m_selected = m_today;
    m_shown = QDate(m_today.year(), m_today.month(), 1);
    const wchar_t *lang = getUIlang();
    SetUILanguage(lang ? lang : L"en");
    // The room of the today line below the six week rows.
    resize(7 * kCellWidth, kHeader + kDayNames + 6 * kCellHeight + kTodayLine);
}

CSUIMonthCalCtrl::~CSUIMonthCalCtrl() = default;

void CSUIMonthCalCtrl::SetUILanguage(const std::wstring &lang)
{
    m_lang = lang;
    CSUIAutoChangeInstance library;
    const bool en = m_lang == L"en";
    const wchar_t *dayKeys[7] = {L"IDS_STR_SUNDAY",   L"IDS_STR_MONDAY", L"IDS_STR_TUESDAY", L"IDS_STR_WEDNESDAY",
                                 L"IDS_STR_THURSDAY", L"IDS_STR_FRIDAY", L"IDS_STR_SATURDAY"};
    const wchar_t *dayDefaults[7] = {L"Su", L"Mo", L"Tu", L"We", L"Th", L"Fr", L"Sa"};
    std::vector<std::wstring> days;
    for (int i = 0; i < 7; ++i)
        days.push_back(CalText(dayKeys[i], dayDefaults[i]));
    m_dayNames.clear();
    for (int i = 0; i < 7; ++i)
        m_dayNames.push_back(days[static_cast<size_t>(en ? i : (i + 1) % 7)]);
    const wchar_t *monthKeys[12] = {L"IDS_STR_JAN", L"IDS_STR_FEB", L"IDS_STR_MAR", L"IDS_STR_APR",
                                    L"IDS_STR_MAY", L"IDS_STR_JUN", L"IDS_STR_JUL", L"IDS_STR_AUG",
                                    L"IDS_STR_SEP", L"IDS_STR_OCT", L"IDS_STR_NOV", L"IDS_STR_DEC"};
    m_monthNames.clear();
    for (int i = 0; i < 12; ++i)
        m_monthNames.push_back(CalText(monthKeys[i], QLocale(QLocale::English).monthName(i + 1, QLocale::ShortFormat).toStdWString()));
    m_titleFormat = CalText(L"IDS_STR_YEAR_MONTH", en ? L"%s %d" : L"%d/%d");
    update();
}

void CSUIMonthCalCtrl::InitWin(QDateTimeEdit *owner)
{
    m_owner = owner;
    // A popup window: no taskbar button, and an outside click is its own to handle.
    setParent(owner ? owner->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint);
    if (owner)
        SetCurSel(owner->date());
}

void CSUIMonthCalCtrl::Updata()
{
    if (m_owner) {
        const QRect r(m_owner->mapToGlobal(QPoint(0, 0)), m_owner->size());
        move(r.right() + 1 - width(), r.bottom() + 1);
    }
    update();
}

void CSUIMonthCalCtrl::Show()
{
    show();
    Updata();
    raise();
}

void CSUIMonthCalCtrl::UnShow() { hide(); }

void CSUIMonthCalCtrl::SetCurSel(const QDate &date)
{
    if (!date.isValid())
        return;
    m_selected = date;
    m_shown = QDate(date.year(), date.month(), 1);
    update();
}

void CSUIMonthCalCtrl::SetCurrentView(int view)
{
    // The century view is never shown: it falls back to the month view.
    m_view = view == MCMV_CENTURY ? MCMV_MONTH : std::clamp(view, 0, 2);
    update();
}

void CSUIMonthCalCtrl::PushToOwner()
{
    if (m_owner && m_owner->date() != m_selected)
        m_owner->setDate(m_selected);
    emit SelChanged(m_selected);
}

// ---- Geometry and texts --------------------------------------------------------------------

QDate CSUIMonthCalCtrl::FirstShown() const
{
    const int firstDay = m_lang == L"en" ? 7 : 1; // Sunday or Monday (Qt: Monday 1 .. Sunday 7)
    const int offset = (m_shown.dayOfWeek() - firstDay + 7) % 7;
    return m_shown.addDays(-offset);
}

QDate CSUIMonthCalCtrl::DayAt(int row, int col) const { return FirstShown().addDays(row * 7 + col); }

bool CSUIMonthCalCtrl::IsGreyCell(int row, int col) const
{
    const int day = DayAt(row, col).day();
    return (row <= 1 && day > 20) || (row >= 4 && day < 20);
}

QRect CSUIMonthCalCtrl::DayCellRect(int row, int col) const
{
    if (row < 0)
        return QRect(col * kCellWidth, kHeader, kCellWidth, kDayNames);
    return QRect(col * kCellWidth, kHeader + kDayNames + row * kCellHeight, kCellWidth, kCellHeight);
}

QRect CSUIMonthCalCtrl::GridCellRect(int row, int col) const
{
    const int bodyHeight = kDayNames + 6 * kCellHeight;
    const int w = width() / 4, h = bodyHeight / 3;
    return QRect(col * w, kHeader + row * h, w, h);
}

std::wstring CSUIMonthCalCtrl::TitleText() const
{
    switch (m_view) {
    case MCMV_YEAR: return std::to_wstring(m_shown.year());
    case MCMV_DECADE: {
        const int first = m_shown.year() / 10 * 10 - 1;
        return std::to_wstring(first) + L"-" + std::to_wstring(first + 11);
    }
    default:
        if (m_lang == L"en")
            return ui::FormatLangText(m_titleFormat, {m_monthNames[static_cast<size_t>(m_shown.month() - 1)],
                                                      static_cast<long long>(m_shown.year())});
        return ui::FormatLangText(m_titleFormat,
                                  {static_cast<long long>(m_shown.year()), static_cast<long long>(m_shown.month())});
    }
}

std::wstring CSUIMonthCalCtrl::TodayText() const
{
    const int y = m_today.year(), m = m_today.month(), d = m_today.day();
    return m_lang == L"en" ? ui::FormatLangText(L"%d/%d/%d", {static_cast<long long>(m), static_cast<long long>(d),
                                                             static_cast<long long>(y)})
                           : ui::FormatLangText(L"%d/%d/%d", {static_cast<long long>(y), static_cast<long long>(m),
                                                             static_cast<long long>(d)});
}

// ---- Painting ------------------------------------------------------------------------------

void CSUIMonthCalCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(33, 33, 33));
    p.fillRect(QRect(0, kHeader, width(), height() - kHeader), m_bkBody);
    p.setPen(Qt::white);
    if (!m_left.isNull())
        p.drawImage(PrevButtonRect(), m_left);
    if (!m_right.isNull())
        p.drawImage(NextButtonRect(), m_right);
    p.drawText(TitleRect(), Qt::AlignCenter, QString::fromStdWString(TitleText()));
    const QColor highlight(255, 120, 0);
    auto frame = [&](const QRect &r, const QColor &c) {
        p.setPen(c);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    };
    if (m_view == MCMV_MONTH) {
        for (int c = 0; c < 7; ++c) {
            p.setPen(Qt::white);
            p.drawText(DayCellRect(-1, c), Qt::AlignCenter, QString::fromStdWString(m_dayNames[static_cast<size_t>(c)]));
        }
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 7; ++c) {
                const QRect cell = DayCellRect(r, c);
                frame(cell, m_cellFrame);
                p.setPen(IsGreyCell(r, c) ? QColor(150, 150, 150) : Qt::white);
                const QDate d = DayAt(r, c);
                p.drawText(cell, Qt::AlignCenter, QString::number(d.day()));
                if (d.month() == m_selected.month() && d.day() == m_selected.day())
                    frame(cell.adjusted(1, 1, -1, -1), highlight);
            }
        }
        // The today line: right half of the row below the weeks, 20 in from the right.
        const QRect line(width() / 2, kHeader + kDayNames + 6 * kCellHeight, width() / 2 - 20, kTodayLine);
        p.setPen(Qt::white);
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdWString(TodayText()));
        m_todayRect = line.adjusted(-40, 0, 0, 0);
        frame(m_todayRect, m_todayPressed ? highlight : m_bkBody);
    } else {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                const QRect cell = GridCellRect(r, c);
                frame(cell, m_cellFrame);
                const int i = r * 4 + c;
                QString text;
                bool selected = false;
                if (m_view == MCMV_YEAR) {
                    text = QString::fromStdWString(m_monthNames[static_cast<size_t>(i)]);
                    selected = i + 1 == m_selected.month() && m_shown.year() == m_selected.year();
                } else {
                    const int year = m_shown.year() / 10 * 10 - 1 + i;
                    text = QString::number(year);
                    selected = year == m_selected.year();
                }
                p.setPen(Qt::white);
                p.drawText(cell, Qt::AlignCenter, text);
                if (selected)
                    frame(cell.adjusted(1, 1, -1, -1), highlight);
            }
        }
    }
}

// ---- Mouse ----------------------------------------------------------------------------------

void CSUIMonthCalCtrl::Step(int direction)
{
    if (m_view == MCMV_MONTH)
        m_shown = m_shown.addMonths(direction);
    else if (m_view == MCMV_YEAR)
        m_shown = m_shown.addYears(direction);
    else
        m_shown = m_shown.addYears(10 * direction);
    update();
}

void CSUIMonthCalCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (!rect().contains(p)) {
        // The drop-down closes on an outside click; the click goes no further.
        UnShow();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_view == MCMV_MONTH && m_todayRect.contains(p)) {
        m_todayPressed = true;
        update();
        return;
    }
    if (PrevButtonRect().contains(p)) {
        Step(-1);
    } else if (NextButtonRect().contains(p)) {
        Step(1);
    } else if (TitleRect().contains(p)) {
        SetCurrentView(m_view + 1);
    } else if (m_view == MCMV_MONTH) {
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c)
                if (DayCellRect(r, c).contains(p)) {
                    SetCurSel(DayAt(r, c));
                    PushToOwner();
                    return;
                }
    } else {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                if (GridCellRect(r, c).contains(p)) {
                    const int i = r * 4 + c;
                    if (m_view == MCMV_YEAR)
                        m_shown = QDate(m_shown.year(), i + 1, 1);
                    else
                        m_shown = QDate(m_shown.year() / 10 * 10 - 1 + i, m_shown.month(), 1);
                    SetCurrentView(m_view - 1);
                    return;
                }
    }
}

void CSUIMonthCalCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_todayPressed && m_todayRect.contains(event->position().toPoint())) {
        SetCurrentView(MCMV_MONTH);
        SetCurSel(m_today);
        PushToOwner();
    }
    m_todayPressed = false;
    update();
}
