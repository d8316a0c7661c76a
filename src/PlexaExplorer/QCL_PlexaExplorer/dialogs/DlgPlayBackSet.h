// CDlgPlayBackSet: the playback time dialog of a recorded channel. Without
// a stream it picks a time range (returned in milliseconds when the dialog
// closes, refused while reversed or longer than 31 days); with a stream it
// queries the channel's record segments by day and by minute bucket, shows
// them in a tree and starts playback of a segment from its start or from a
// point chosen with the slider, with a clock of the playing time.
//
// Both requests go through the master's resource-property request
// (ZORQ_ResPropity) on a worker while the dialog keeps painting; a refusal
// shows the per-resource result dialog. A segment reply is read with a
// bound (100,000 segments); a piece that does not read as "begin-end" with
// end not before begin is skipped. Modal, UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CSUIButton;
class CSUIDateTiemCtrl;
class CSUISlider;
class CSUIStatic;
class CSUITreeCtrl;
class QTimer;
class QTreeWidgetItem;

struct RECORD_SEGMENT {
    std::int64_t begin = 0; // seconds since 1970
    std::int64_t end = 0;
    bool operator==(const RECORD_SEGMENT &) const = default;
};

class CDlgPlayBackSet : public CSUIDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 367, kStart = 1026, kEnd = 1027, kQuery = 1091, kTree = 1040, kSlider = 1035,
           kBeginText = 1036, kNowText = 1037 };
    static constexpr std::int64_t kMaxRangeSeconds = 2678400; // 31 days
    static constexpr std::size_t kMaxSegments = 100000;

    // begin, end: in seconds (end 0: no range given); out in milliseconds
    // when the picker closes. Both must outlive the dialog.
    CDlgPlayBackSet(std::wstring resourceId, std::wstring stream, std::int64_t *begin, std::int64_t *end,
                    QWidget *parent = nullptr);
    ~CDlgPlayBackSet() override;

    static std::wstring QueryDocument(std::int64_t begin, std::int64_t end, std::uint32_t bucketSeconds);
    static std::wstring PlayDocument(const std::wstring &stream, std::int64_t startSecond);
    static std::vector<RECORD_SEGMENT> ParseSegments(const std::wstring &reply);
    // "yyyy/MM/dd " and "yyyy/MM/dd hh:mm:ss" in local time; empty when out of range.
    static std::wstring DayText(std::int64_t seconds);
    static std::wstring FullText(std::int64_t seconds);

    // Tests: the request (resource id, text in and reply out) and the clock (seconds).
    using Requester = std::function<std::uint64_t(const std::wstring &resourceId, std::wstring &text)>;
    static void ReplaceRequester(Requester requester);
    static void SetClockForTest(std::function<std::int64_t()> now);

    CSUIDateTiemCtrl *StartPicker() const { return m_startPicker; }
    CSUIDateTiemCtrl *EndPicker() const { return m_endPicker; }
    CSUIButton *QueryButton() const { return m_query; }
    CSUITreeCtrl *Tree() const { return m_tree; }
    CSUISlider *Slider() const { return m_slider; }
    std::wstring BeginText() const;
    std::wstring NowText() const;
    bool IsClockRunning() const;
    const RECORD_SEGMENT *SegmentOf(const QTreeWidgetItem *item) const;

    void OnQuery();
    void OnTreeSelection(QTreeWidgetItem *item);
    void OnSliderReleased();
    void OnTimer();
    // The close step: the picker's range is checked and handed back.
    void reject() override;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<RECORD_SEGMENT> QuerySegments(std::int64_t begin, std::int64_t end, std::uint32_t bucket);
    bool StartPlayback(std::int64_t startSecond);
    void AddSegments(const std::vector<RECORD_SEGMENT> &segments, QTreeWidgetItem *parent);
    void ClearChildren(QTreeWidgetItem *item);

    std::wstring m_resourceId, m_stream;
    std::int64_t *m_begin = nullptr, *m_end = nullptr;
    CSUIDateTiemCtrl *m_startPicker = nullptr, *m_endPicker = nullptr;
    CSUIButton *m_query = nullptr;
    CSUITreeCtrl *m_tree = nullptr;
    CSUISlider *m_slider = nullptr;
    CSUIStatic *m_beginText = nullptr, *m_nowText = nullptr;
    QTimer *m_clock = nullptr;
    QTreeWidgetItem *m_root = nullptr;
    std::map<const QTreeWidgetItem *, RECORD_SEGMENT> m_segments;
    std::int64_t m_playBegin = 0, m_playEnd = 0;
    double m_duration = 0;
    int m_positionAtStart = 0;
    std::int64_t m_timeBase = 0;
};
