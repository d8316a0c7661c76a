// The playback time dialog.
#include "dialogs/DlgPlayBackSet.h"

#include "app/OffUi.h"
#include "app/Texts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>

#include <pugixml.hpp>

#include <charconv>
#include <climits>
#include <mutex>
#include <sstream>

namespace {

// Template 367 (427 x 307 dialog units) in pixels.
constexpr int kClientWidth = 640, kClientHeight = 499;
constexpr unsigned kTimeoutMs = 3000;
constexpr std::uint32_t kDayBucket = 86400, kMinuteBucket = 60;

std::mutex g_hookLock;
CDlgPlayBackSet::Requester g_requester;
std::function<std::int64_t()> g_now;

std::int64_t Now()
{
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        if (g_now)
            return g_now();
    }
    return QDateTime::currentSecsSinceEpoch();
}

std::wstring Document(const std::vector<std::pair<const char *, std::string>> &fields)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = "1";
    for (const auto &[name, value] : fields)
        root.append_child(name).text() = value.c_str();
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return pugi::as_wide(out.str());
}

bool ReadNumber(const std::string &text, std::int64_t &out)
{
    const char *first = text.data(), *last = text.data() + text.size();
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    const auto [end, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && end == last && first != last;
}

std::wstring TimeText(std::int64_t seconds, const QString &format)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    if (!t.isValid() || t.date().year() < 1 || t.date().year() > 9999)
        return {};
    return t.toString(format).toStdWString();
}

QDateTime FromSeconds(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

} // namespace

void CDlgPlayBackSet::ReplaceRequester(Requester requester)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_requester = std::move(requester);
}

void CDlgPlayBackSet::SetClockForTest(std::function<std::int64_t()> now)
{
    std::lock_guard<std::mutex> g(g_hookLock);
    g_now = std::move(now);
}

// ---- Documents and texts ------------------------------------------------------------------

std::wstring CDlgPlayBackSet::QueryDocument(std::int64_t begin, std::int64_t end, std::uint32_t bucketSeconds)
{
    return Document({{"zorqCmd", "QueryChannelRecordTime"},
                     {"div", std::to_string(bucketSeconds)},
                     {"beginTime", std::to_string(begin)},
                     {"endTime", std::to_string(end)}});
}

std::wstring CDlgPlayBackSet::PlayDocument(const std::wstring &stream, std::int64_t startSecond)
{
    return Document({{"zorqCmd", "PlayBack"},
                     {"stream", pugi::as_utf8(stream)},
                     {"beginTime", std::to_string(startSecond)},
                     {"ZORQSpeed", "-1"}});
}

std::vector<RECORD_SEGMENT> CDlgPlayBackSet::ParseSegments(const std::wstring &reply)
{
    std::vector<RECORD_SEGMENT> segments;
    pugi::xml_document doc;
    const std::string utf8 = pugi::as_utf8(reply);
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return segments;
    const std::string times = doc.document_element().child("times").text().as_string();
    std::size_t from = 0;
    // Each segment is followed by ","; what follows the last one is not a segment.
    for (std::size_t comma = times.find(','); comma != std::string::npos && segments.size() < kMaxSegments;
         from = comma + 1, comma = times.find(',', from)) {
        const std::string piece = times.substr(from, comma - from);
        const std::size_t dash = piece.find('-', 1);
        RECORD_SEGMENT s;
        if (dash == std::string::npos || !ReadNumber(piece.substr(0, dash), s.begin) ||
            !ReadNumber(piece.substr(dash + 1), s.end) || s.end < s.begin)
            continue;
        segments.push_back(s);
    }
    return segments;
}

std::wstring CDlgPlayBackSet::DayText(std::int64_t seconds) { return TimeText(seconds, QStringLiteral("yyyy/MM/dd ")); }
std::wstring CDlgPlayBackSet::FullText(std::int64_t seconds)
{
    return TimeText(seconds, QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

// ---- Dialog -------------------------------------------------------------------------------

CDlgPlayBackSet::CDlgPlayBackSet(std::wstring resourceId, std::wstring stream, std::int64_t *begin,
                                 std::int64_t *end, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU), m_resourceId(std::move(resourceId)),
      m_stream(std::move(stream)), m_begin(begin), m_end(end)
{
    setObjectName(QStringLiteral("DlgPlayBackSet"));
    setWindowTitle(QStringLiteral("PlayBackTimeSet"));
    resize(kClientWidth, kClientHeight);
    QWidget *c = Client();
    auto label = [c](int id, const wchar_t *text, const QRect &rect) {
        auto *l = new CSUIStatic(c);
        l->CreateStatic(rect, c, static_cast<unsigned>(id), text, ui::WS_CHILD | ui::WS_VISIBLE);
        return l;
    };
    label(1028, L"StartTime:", QRect(12, 14, 80, 22));
    m_startPicker = new CSUIDateTiemCtrl(c);
    m_startPicker->setGeometry(95, 12, 190, 26);
    label(1029, L"EndTime:", QRect(300, 14, 80, 22));
    m_endPicker = new CSUIDateTiemCtrl(c);
    m_endPicker->setGeometry(380, 12, 190, 26);
    for (CSUIDateTiemCtrl *p : {m_startPicker, m_endPicker})
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_query = new CSUIButton(c);
    m_query->CreatePushButton(QRect(580, 12, 50, 26), c, kQuery, L"查询", 0);
    m_tree = new CSUITreeCtrl(c);
    m_tree->setGeometry(12, 48, 616, 340);
    m_tree->setHeaderHidden(true);
    m_slider = new CSUISlider(c);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setGeometry(12, 398, 616, 26);
    m_slider->installEventFilter(this);
    label(1038, L"开始时间:", QRect(12, 436, 80, 22));
    m_beginText = label(kBeginText, L"", QRect(95, 436, 200, 22));
    label(1039, L"现在时间:", QRect(320, 436, 80, 22));
    m_nowText = label(kNowText, L"", QRect(405, 436, 200, 22));
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &CDlgPlayBackSet::OnTimer);
    connect(m_query, &QAbstractButton::clicked, this, &CDlgPlayBackSet::OnQuery);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item, QTreeWidgetItem *) { OnTreeSelection(item); });
    connect(m_slider, &QSlider::sliderReleased, this, &CDlgPlayBackSet::OnSliderReleased);
}

CDlgPlayBackSet::~CDlgPlayBackSet() = default;

bool CDlgPlayBackSet::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    const std::wstring &title = explorer::Text(L"IDD_DLG_SET_PLAYBACK");
    setWindowTitle(QString::fromStdWString(title.empty() ? L"PlayBackTimeSet" : title));
    const std::pair<int, const wchar_t *> texts[] = {
        {1028, L"IDC_STATIC_STARTTIME"}, {1029, L"IDC_STATIC_ENDTIME"}, {1038, L"IDC_STCBEGIN"}, {1039, L"IDC_STCNOW"}};
    for (const auto &[id, key] : texts)
        if (const std::wstring &t = explorer::Text(key); !t.empty())
            if (auto *l = qobject_cast<CSUIStatic *>(ui::GetDlgItem(Client(), id)))
                l->SetText(t);
    if (const std::wstring &t = explorer::Text(L"IDC_BTNQUERY"); !t.empty())
        m_query->setText(QString::fromStdWString(t));
    std::int64_t begin = m_begin ? *m_begin : 0, end = m_end ? *m_end : 0;
    const bool rangeGiven = end != 0;
    if (!rangeGiven) {
        end = Now();
        begin = end - 86400;
        m_query->setEnabled(false);
        m_tree->setEnabled(false);
    }
    m_endPicker->setDateTime(FromSeconds(end));
    m_startPicker->setDateTime(FromSeconds(begin));
    if (rangeGiven) {
        m_startPicker->setEnabled(false);
        m_endPicker->setEnabled(false);
    }
    m_slider->setEnabled(false);
    return result;
}

std::wstring CDlgPlayBackSet::BeginText() const { return m_beginText->GetText(); }
std::wstring CDlgPlayBackSet::NowText() const { return m_nowText->GetText(); }
bool CDlgPlayBackSet::IsClockRunning() const { return m_clock->isActive(); }

const RECORD_SEGMENT *CDlgPlayBackSet::SegmentOf(const QTreeWidgetItem *item) const
{
    const auto it = m_segments.find(item);
    return it != m_segments.end() ? &it->second : nullptr;
}

bool CDlgPlayBackSet::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the slider stops the clock, even when no drag follows.
    if (watched == m_slider && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_clock->stop();
    return CSUIDialog::eventFilter(watched, event);
}

// ---- Requests -----------------------------------------------------------------------------

namespace {
struct Answer {
    std::uint64_t result = 0;
    std::wstring text;
    std::list<RESOURCE_ERROR_INFO> errors;
};

Answer Ask(const std::wstring &resourceId, std::wstring text)
{
    Answer a;
    a.text = std::move(text);
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        if (g_requester) {
            a.result = g_requester(resourceId, a.text);
            return a;
        }
    }
    a.result = ZORQ_ResPropity(resourceId, a.text, kTimeoutMs);
    if (static_cast<std::uint32_t>(a.result) != 0)
        GetResourceErrorInfoSTL(a.text, a.errors, kTimeoutMs, nullptr);
    return a;
}

bool Refused(const Answer &a)
{
    if (static_cast<std::uint32_t>(a.result) == 0)
        return false;
    const std::wstring language = L"CHS";
    ShowErrorResSUIWnd(a.result, &a.errors, nullptr, false, &language);
    return true;
}
} // namespace

std::vector<RECORD_SEGMENT> CDlgPlayBackSet::QuerySegments(std::int64_t begin, std::int64_t end, std::uint32_t bucket)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::wstring id = m_resourceId, text = QueryDocument(begin, end, bucket);
    const Answer a = explorer::WaitOffUi([id, text] { return Ask(id, text); });
    QApplication::restoreOverrideCursor();
    if (Refused(a))
        return {};
    return ParseSegments(a.text);
}

bool CDlgPlayBackSet::StartPlayback(std::int64_t startSecond)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::wstring id = m_resourceId, text = PlayDocument(m_stream, startSecond);
    const Answer a = explorer::WaitOffUi([id, text] { return Ask(id, text); });
    QApplication::restoreOverrideCursor();
    return !Refused(a);
}

// ---- Handlers -----------------------------------------------------------------------------

void CDlgPlayBackSet::OnQuery()
{
    const std::int64_t begin = m_startPicker->dateTime().toSecsSinceEpoch();
    const std::int64_t end = m_endPicker->dateTime().toSecsSinceEpoch();
    m_playBegin = begin;
    m_playEnd = end;
    const std::vector<RECORD_SEGMENT> segments = QuerySegments(begin, end, kDayBucket);
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    m_segments.clear();
    m_root = new QTreeWidgetItem(m_tree, QStringList{explorer::QText(L"IDS_ROOTTIME")});
    AddSegments(segments, m_root);
}

void CDlgPlayBackSet::AddSegments(const std::vector<RECORD_SEGMENT> &segments, QTreeWidgetItem *parent)
{
    const bool days = parent == m_root;
    const std::wstring suffix = explorer::Text(days ? L"IDS_RECORDDAY" : L"IDS_RECORDHOUR");
    for (const RECORD_SEGMENT &s : segments) {
        const std::wstring text = days ? DayText(s.begin) + L"--" + DayText(s.end) + suffix
                                       : FullText(s.begin) + L"--" + FullText(s.end) + suffix;
        auto *item = new QTreeWidgetItem(parent, QStringList{QString::fromStdWString(text)});
        m_segments[item] = s;
    }
    parent->setExpanded(true);
}

void CDlgPlayBackSet::ClearChildren(QTreeWidgetItem *item)
{
    const QSignalBlocker quiet(m_tree);
    while (item->childCount() > 0) {
        QTreeWidgetItem *child = item->takeChild(0);
        ClearChildren(child);
        m_segments.erase(child);
        delete child;
    }
}

void CDlgPlayBackSet::OnTreeSelection(QTreeWidgetItem *item)
{
    if (!item || item == m_root)
        return;
    const RECORD_SEGMENT *segment = SegmentOf(item);
    if (!segment)
        return;
    const RECORD_SEGMENT chosen = *segment;
    if (item->parent() == m_root) {
        // A day: its buckets are asked afresh every time.
        ClearChildren(item);
        AddSegments(QuerySegments(chosen.begin, chosen.end, kMinuteBucket), item);
        return;
    }
    m_clock->stop();
    m_playBegin = chosen.begin;
    m_playEnd = chosen.end;
    m_duration = static_cast<double>(m_playEnd - m_playBegin);
    // The slider counts whole seconds in an int.
    const std::int64_t range = std::min<std::int64_t>(m_playEnd - m_playBegin, INT_MAX);
    m_slider->setRange(0, static_cast<int>(range));
    m_slider->setPageStep(60);
    m_slider->setSingleStep(1);
    m_slider->setValue(0);
    m_slider->setEnabled(true);
    m_beginText->SetText(FullText(m_playBegin));
    if (StartPlayback(m_playBegin)) {
        m_positionAtStart = 0;
        m_timeBase = Now();
        m_clock->start();
    }
}

void CDlgPlayBackSet::OnSliderReleased()
{
    m_clock->stop();
    const int p = m_slider->value();
    m_positionAtStart = p;
    const std::int64_t start = m_playBegin + p;
    if (StartPlayback(start)) {
        m_beginText->SetText(FullText(start));
        m_timeBase = Now();
        m_clock->start();
    }
}

void CDlgPlayBackSet::OnTimer()
{
    const std::int64_t elapsed = Now() - m_timeBase + m_positionAtStart;
    if (static_cast<double>(elapsed) < m_duration) {
        m_nowText->SetText(FullText(m_playBegin + elapsed));
        m_slider->setValue(static_cast<int>(std::min<std::int64_t>(elapsed, INT_MAX)));
        return;
    }
    m_nowText->SetText(FullText(m_playEnd));
    m_slider->setValue(m_slider->maximum());
    m_clock->stop();
}

void CDlgPlayBackSet::reject()
{
    m_clock->stop();
    if (m_stream.empty()) {
        const std::int64_t begin = m_startPicker->dateTime().toSecsSinceEpoch();
        const std::int64_t end = m_endPicker->dateTime().toSecsSinceEpoch();
        if (end < begin || end - begin > kMaxRangeSeconds) {
            CSUIMsgBox(this, explorer::Text(L"IDS_PLAYBACKLENERROR").c_str(), L"", ui::MB_OK);
            return;
        }
        // The pickers' years (up to 9999) keep the milliseconds in range.
        if (m_begin)
            *m_begin = begin * 1000;
        if (m_end)
            *m_end = end * 1000;
    }
    CSUIDialog::reject();
}
