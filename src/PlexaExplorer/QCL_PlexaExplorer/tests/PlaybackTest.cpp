// The playback time dialog with its requests and its clock driven by the
// test: the picker's range and its checks, the request documents, reading
// the segment reply, days queried afresh, playback from the slider with the
// clock running to the end, and refusals shown; the request documents as the
// client library's fake master receives them.
#include "CoreOnFakeMaster.h"
#include "ExplorerTestSupport.h"
#include "WmStacking.h"

#include "dialogs/DlgPlayBackSet.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

#include <pugixml.hpp>

#include <mutex>

namespace {

// 1700000000 s is 2023-11-14 22:13:20 UTC, and fixed times in this file such as 1699920000 lie on
// the same UTC day.
constexpr std::int64_t kNow = 1700000000; // the test's clock

// The text goes in unescaped, so it must hold no markup. Each segment is "begin-end" followed by
// its own comma.
std::wstring Reply(const std::wstring &times) { return L"<result><times>" + times + L"</times></result>"; }

class Playback : public ::testing::Test {
protected:
    // Both hooks are static and capture this fixture, so TearDown has to take them out again
    // before the fixture dies.
    void SetUp() override
    {
        explorertest::App();
        now = kNow;
        CDlgPlayBackSet::SetClockForTest([this] { return now; });
        // The text is both input and output: the request document comes in and is recorded first,
        // then the reply overwrites it. A result of 0 means success; a non-zero one is a refusal.
        CDlgPlayBackSet::ReplaceRequester([this](const std::wstring &id, std::wstring &text) {
            requests.push_back(id + L" " + text);
            // The flag clears itself, so exactly one request is refused and the next is answered
            // again. The text is left as it came.
            if (failNext) {
                failNext = false;
                return std::uint64_t(0x1000100000005ull);
            }
            // The condition reads the request before the assignment replaces it. Any document but
            // a segment query, such as a playback, gets an empty result.
            text = text.find(L"QueryChannelRecordTime") != std::wstring::npos ? queryReply : L"<result/>";
            return std::uint64_t(0);
        });
    }
    // The dialog goes first, while the clock and requester it may call still exist. Result windows
    // are separate top-level widgets that outlive it; they are closed so that ErrorShown in a
    // later test can't find one of this test's.
    void TearDown() override
    {
        dlg.reset();
        CDlgPlayBackSet::ReplaceRequester({});
        CDlgPlayBackSet::SetClockForTest({});
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<CErrorDlg *>(w))
                d->close();
    }
    // An empty stream opens the dialog as a picker with choosable times; a named one shows the
    // range in begin and end. The dialog keeps their addresses, so both must be set before the
    // call. A failed ASSERT leaves only this function, not the calling test.
    void Open(const std::wstring &stream)
    {
        dlg = std::make_unique<CDlgPlayBackSet>(L"res1", stream, &begin, &end);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    // Looks for the window among the application's top-level widgets, since the dialog hands out
    // no pointer to it. A closed one that still exists doesn't count.
    static bool ErrorShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                return true;
        return false;
    }

    std::int64_t now = kNow;
    // Mixed units: seconds when a test hands a range in with a stream, milliseconds once a picker
    // without a stream has closed and written its choice back.
    std::int64_t begin = 0, end = 0;
    std::unique_ptr<CDlgPlayBackSet> dlg;
    std::vector<std::wstring> requests;
    std::wstring queryReply = Reply(L"");
    bool failNext = false;
};

} // namespace

TEST(PlaybackDocuments, RequestsAreExactlyTheirFields)
{
    // The third argument, the step in seconds, comes before the two times in the document. The
    // negative end shows that the builder writes its numbers as given and checks no range.
    EXPECT_EQ(CDlgPlayBackSet::QueryDocument(1000, -5, 86400),
              L"<VResource version=\"1\"><zorqCmd>QueryChannelRecordTime</zorqCmd><div>86400</div>"
              L"<beginTime>1000</beginTime><endTime>-5</endTime></VResource>");
    // The stream name is escaped, so markup characters in it can't change the document's
    // structure. The speed is no argument: -1 is written for each playback.
    EXPECT_EQ(CDlgPlayBackSet::PlayDocument(L"main<&>", 1700000090),
              L"<VResource version=\"1\"><zorqCmd>PlayBack</zorqCmd><stream>main&lt;&amp;&gt;</stream>"
              L"<beginTime>1700000090</beginTime><ZORQSpeed>-1</ZORQSpeed></VResource>");
}

TEST(PlaybackDocuments, SegmentRepliesAreReadWithTheirChecks)
{
    using Segs = std::vector<RECORD_SEGMENT>;
    // A segment counts only if a comma ends it, both sides are numbers that fit 64 bits and the
    // end isn't before the begin. In the third text this leaves 7-7 alone: equal ends are allowed,
    // 300-200 is not. A bad entry is skipped and reading goes on behind it.
    struct Case {
        const wchar_t *times;
        Segs expected;
    } cases[] = {
        {L"100-200,300-400", Segs{{100, 200}}},              // text after the last comma is none
        {L"100-200,300-400,", Segs{{100, 200}, {300, 400}}},
        {L"5,x-9,1-y,,300-200,7-7,", Segs{{7, 7}}},          // no dash, no number, reversed
        {L" 10 - 20 ,", Segs{{10, 20}}},
        {L"99999999999999999999-1,", Segs{}},                // beyond 64 bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(CDlgPlayBackSet::ParseSegments(Reply(c.times)), c.expected) << pugi::as_utf8(c.times);
    // The segment text itself is sound here; the unclosed root alone makes the whole reply count
    // as empty.
    EXPECT_TRUE(CDlgPlayBackSet::ParseSegments(L"<result><times>1-2,</times>").empty()) << "not XML";

    // A million valid segments, four characters each, check that a huge reply is cut off at the
    // bound instead of filling memory. Equality, not "at most", shows that the list is filled up
    // to the bound before the rest is dropped.
    std::wstring many;
    many.reserve(1000000 * 8);
    for (int i = 0; i < 1000000; ++i)
        many += L"1-2,";
    const Segs read = CDlgPlayBackSet::ParseSegments(Reply(many));
    EXPECT_EQ(read.size(), CDlgPlayBackSet::kMaxSegments);
}

TEST_F(Playback, ThePickerOffersYesterdayToNowAndReturnsMilliseconds)
{
    Open(L"");
    // With no stream and a zero range the dialog chooses the times itself: the end is the test's
    // clock, the start 86400 s earlier, 1699913600.
    EXPECT_EQ(dlg->EndPicker()->dateTime().toSecsSinceEpoch(), kNow);
    EXPECT_EQ(dlg->StartPicker()->dateTime().toSecsSinceEpoch(), kNow - 86400);
    EXPECT_FALSE(dlg->QueryButton()->isEnabled());
    EXPECT_FALSE(dlg->Tree()->isEnabled());
    EXPECT_FALSE(dlg->Slider()->isEnabled());
    EXPECT_TRUE(dlg->StartPicker()->isEnabled());
    // Closing is what writes the choice back, through the addresses given to Open. Seconds become
    // milliseconds: 1699913600 is returned as 1699913600000.
    dlg->reject();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(begin, (kNow - 86400) * 1000);
    EXPECT_EQ(end, kNow * 1000);
}

TEST_F(Playback, ThePickersRangeIsCheckedAtClosing)
{
    struct Case {
        std::int64_t length; // end - begin
        // The cases sit on both sides of each limit: an empty range and one of exactly
        // kMaxRangeSeconds pass, one second less or more is refused.
        bool accepted;
    } cases[] = {{0, true}, {-1, false}, {CDlgPlayBackSet::kMaxRangeSeconds, true},
                 {CDlgPlayBackSet::kMaxRangeSeconds + 1, false}};
    for (const Case &c : cases) {
        // An accepted case leaves its milliseconds in these members; without the reset the next
        // refusal's check that begin is still 0 would fail.
        begin = end = 0;
        Open(L"");
        dlg->EndPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow));
        dlg->StartPicker()->setDateTime(QDateTime::fromSecsSinceEpoch(kNow - c.length));
        // Must exist before reject(), because the message box opens and is answered inside that
        // call.
        explorertest::MessageBoxAnswer answer(CMsgBoxDlg::kOk);
        dlg->reject();
        // A refused range keeps the dialog open and asks through the box; an accepted one closes
        // it without a question.
        EXPECT_EQ(dlg->isVisible(), !c.accepted) << c.length;
        EXPECT_EQ(answer.Answered(), !c.accepted) << c.length;
        if (c.accepted) {
            EXPECT_EQ(end, kNow * 1000);
            EXPECT_EQ(begin, (kNow - c.length) * 1000);
        } else {
            // The box breaks the text into lines: compared without blanks.
            const QRegularExpression blanks(QStringLiteral("\\s"));
            EXPECT_EQ(QString(answer.Text()).remove(blanks), explorer::QText(L"IDS_PLAYBACKLENERROR").remove(blanks));
            EXPECT_EQ(begin, 0);
        }
        dlg.reset();
    }
}

TEST_F(Playback, DaysAreQueriedAfreshAndSegmentsPlayFromTheSlider)
{
    // A multiple of 86400, so a UTC midnight. The range below covers two whole days.
    const std::int64_t day = 1699920000;
    begin = day;
    end = day + 2 * 86400;
    Open(L"main");
    EXPECT_FALSE(dlg->StartPicker()->isEnabled()) << "a given range is shown, not chosen";
    // Two segments of one day each. The last comma matters: without it the second would be dropped
    // and the root would have one child.
    queryReply = Reply(std::to_wstring(day) + L"-" + std::to_wstring(day + 86400) + L"," + std::to_wstring(day + 86400) +
                       L"-" + std::to_wstring(day + 2 * 86400) + L",");
    QTest::mouseClick(dlg->QueryButton(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    // The query button asks for the whole range in steps of 86400 s, so each segment of the answer
    // becomes a day under the root.
    EXPECT_EQ(requests[0], L"res1 " + CDlgPlayBackSet::QueryDocument(day, day + 2 * 86400, 86400));
    QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0).toStdWString(), CDlgPlayBackSet::DayText(day) + L"--" +
                                                          CDlgPlayBackSet::DayText(day + 86400) +
                                                          explorer::Text(L"IDS_RECORDDAY"));

    // A day, twice: two queries, one set of children.
    const std::int64_t seg = day + 3600;
    queryReply = Reply(std::to_wstring(seg) + L"-" + std::to_wstring(seg + 120) + L",");
    // The day's item stays the same through later queries and only its children are replaced, so
    // this pointer can be used to the end of the test.
    QTreeWidgetItem *first = root->child(0);
    dlg->Tree()->setCurrentItem(first);
    // Qt reports a current item only when it changes, so selecting the first day again needs the
    // detour over the second.
    dlg->Tree()->setCurrentItem(root->child(1));
    dlg->Tree()->setCurrentItem(first);
    // The button's query plus three selections: first day, second day, first day again. No answer
    // is cached.
    EXPECT_EQ(requests.size(), 4u);
    // A day is asked for in steps of 60 s over its own bounds, not over the dialog's range.
    EXPECT_EQ(requests[1], L"res1 " + CDlgPlayBackSet::QueryDocument(day, day + 86400, 60));
    // One child after two answers for the same day: the earlier children are removed, not added
    // to.
    ASSERT_EQ(first->childCount(), 1);

    // A segment plays from its start; the clock runs.
    dlg->Tree()->setCurrentItem(first->child(0));
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4], L"res1 " + CDlgPlayBackSet::PlayDocument(L"main", seg));
    EXPECT_TRUE(dlg->IsClockRunning());
    // The slider counts seconds from the segment's start, so its maximum is the segment's length:
    // 120.
    EXPECT_EQ(dlg->Slider()->maximum(), 120);
    EXPECT_EQ(dlg->BeginText(), CDlgPlayBackSet::FullText(seg));

    // Released at 90: playback from there, the clock reaches the end 30 s later and stops.
    dlg->Slider()->setValue(90);
    // Called directly in place of a drag. It takes the slider's value as the offset, so playback
    // is requested from seg + 90.
    dlg->OnSliderReleased();
    EXPECT_EQ(requests.back(), L"res1 " + CDlgPlayBackSet::PlayDocument(L"main", seg + 90));
    EXPECT_EQ(dlg->BeginText(), CDlgPlayBackSet::FullText(seg + 90));
    // The position is worked out from the clock, not from the number of ticks: one tick after 29 s
    // moves it from 90 to 119, still short of 120.
    now += 29;
    dlg->OnTimer();
    EXPECT_TRUE(dlg->IsClockRunning());
    EXPECT_EQ(dlg->NowText(), CDlgPlayBackSet::FullText(seg + 119));
    EXPECT_EQ(dlg->Slider()->value(), 119);
    // 90 + 30 reaches the maximum of 120, and the tick that sees this stops the clock with the end
    // time shown.
    now += 1;
    dlg->OnTimer();
    EXPECT_FALSE(dlg->IsClockRunning());
    EXPECT_EQ(dlg->NowText(), CDlgPlayBackSet::FullText(seg + 120));

    // A press on the slider stops the clock, even without a drag.
    dlg->OnSliderReleased();
    // The clock had stopped at the end; the release handler started it again, so the press below
    // has a running clock to stop.
    ASSERT_TRUE(dlg->IsClockRunning());
    QTest::mousePress(dlg->Slider(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dlg->IsClockRunning());
    QTest::mouseRelease(dlg->Slider(), Qt::LeftButton, {}, QPoint(5, 5));

    // Closing with a stream keeps the caller's values.
    dlg->reject();
    // Still in seconds: with a stream the range belongs to the caller, and the conversion to
    // milliseconds done for a picker doesn't happen.
    EXPECT_EQ(begin, day);
    EXPECT_EQ(end, day + 2 * 86400);
}

TEST_F(Playback, RefusalsShowTheResultDialog)
{
    begin = 1699920000;
    end = begin + 86400;
    Open(L"main");
    failNext = true;
    QTest::mouseClick(dlg->QueryButton(), Qt::LeftButton);
    EXPECT_TRUE(ErrorShown());
    ASSERT_NE(dlg->Tree()->topLevelItem(0), nullptr);
    // The root item is there even after a refused query, only without days, so the operator can
    // try again.
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 0);

    // A refused playback: no clock.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w))
            d->close();
    // This one reply serves both the button's query and the day's, so the day has a single child
    // spanning the whole day.
    queryReply = Reply(std::to_wstring(begin) + L"-" + std::to_wstring(end) + L",");
    QTest::mouseClick(dlg->QueryButton(), Qt::LeftButton);
    QTreeWidgetItem *day = dlg->Tree()->topLevelItem(0)->child(0);
    ASSERT_NE(day, nullptr);
    dlg->Tree()->setCurrentItem(day);
    ASSERT_EQ(day->childCount(), 1);
    // Set only after the day's own query was answered, so the refusal falls on the playback
    // request.
    failNext = true;
    dlg->Tree()->setCurrentItem(day->child(0));
    EXPECT_FALSE(dlg->IsClockRunning());
    // The first refusal's window was closed above; otherwise this check would pass on that one.
    EXPECT_TRUE(ErrorShown());
}

// Under a real window manager, the playback picker modal over the main
// window, as the host runs it: the result window of a query the platform
// refuses is mapped above the picker, where the operator sees it, not below
// the main window. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(Playback, UnderAWindowManagerARefusedQuerysResultWindowIsAboveThePicker)
{
    // An empty string means a window manager is running; any other text is the reason to skip.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    begin = 1699920000;
    end = begin + 86400;
    // Open() isn't used here, since it shows the dialog at once and Qt applies a modality only
    // when it is set before the window is shown.
    dlg = std::make_unique<CDlgPlayBackSet>(L"res1", L"main", &begin, &end);
    dlg->setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dlg->show();
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        dlg.get(), &mainWindow,
        [&] {
            failNext = true;
            QTest::mouseClick(dlg->QueryButton(), Qt::LeftButton);
        },
        QStringLiteral("playback_picker_refused_query.png"));
    EXPECT_TRUE(dlg->isVisible()) << "a refusal keeps the picker open";
}

namespace {

// The dialog's requests through the client library to its fake master, which
// answers the segment queries as a video platform would.
class PlaybackOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        explorertest::App();
        CoreOnFakeMaster::SetUp();
        // An empty requester puts the dialog back on its own path through the client library,
        // which these tests are about.
        CDlgPlayBackSet::ReplaceRequester({});
        CDlgPlayBackSet::SetClockForTest([] { return kNow; });
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            // Traffic other than property requests gets a bare success.
            if (r.header.code != 0xA0A0)
                return fake::Reply(0);
            std::lock_guard<std::mutex> g(lock);
            // One branch is a string and the other a literal, so the expression makes a temporary
            // copy whose life the reference extends. Only segment queries get the segments; a
            // playback gets an empty list.
            const std::wstring &times = Data(r).find(L"QueryChannelRecordTime") != std::wstring::npos ? segments : L"";
            // The property's answer is the record's text: the segment document escaped.
            return fake::Reply(0, L"<record>&lt;result&gt;&lt;times&gt;" + times + L"&lt;/times&gt;&lt;/result&gt;</record>");
        });
    }
    // The dialog is destroyed while the library and the master it talks to are still up; the base
    // class ends those last.
    void TearDown() override
    {
        dlg.reset();
        CDlgPlayBackSet::SetClockForTest({});
        CoreOnFakeMaster::TearDown();
    }
    // The resource and the property document a request carries.
    static std::wstring Oid(const fake::Received &r) { return Attribute(r, "oid"); }
    static std::wstring Data(const fake::Received &r) { return Attribute(r, "data"); }
    static std::wstring Attribute(const fake::Received &r, const char *name)
    {
        pugi::xml_document doc;
        const std::string utf8 = pugi::as_utf8(r.body);
        // The marker equals no expected document, so an unreadable body shows up as a failed
        // comparison instead of an empty attribute. Parsing also undoes the escaping, so callers
        // compare the property document as the dialog built it.
        if (!doc.load_buffer(utf8.data(), utf8.size()))
            return L"<not XML>";
        return pugi::as_wide(doc.child("request").child("record").attribute(name).as_string());
    }
    // Leaves out the other requests made over the connection, so that the tests can count and
    // index what the dialog sent.
    std::vector<fake::Received> PropertyRequests()
    {
        std::vector<fake::Received> out;
        for (const fake::Received &r : master->Requests())
            if (r.header.code == 0xA0A0)
                out.push_back(r);
        return out;
    }

    // Guards segments, which the test body changes between queries while the master's handler
    // reads it.
    std::mutex lock;
    std::wstring segments;
    std::int64_t begin = 0, end = 0;
    std::unique_ptr<CDlgPlayBackSet> dlg;
};

} // namespace

TEST_F(PlaybackOnFakeMaster, TheQueryAndPlayDocumentsReachTheMaster)
{
    const std::int64_t day = 1699920000, seg = day + 3600;
    begin = day;
    end = day + 86400;
    {
        std::lock_guard<std::mutex> g(lock);
        segments = std::to_wstring(day) + L"-" + std::to_wstring(day + 86400) + L",";
    }
    dlg = std::make_unique<CDlgPlayBackSet>(L"res1", L"main", &begin, &end);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));

    QTest::mouseClick(dlg->QueryButton(), Qt::LeftButton);
    // Read without waiting: the test relies on the query being finished by the time mouseClick
    // returns.
    std::vector<fake::Received> sent = PropertyRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Oid(sent[0]), L"res1");
    EXPECT_EQ(Data(sent[0]), L"<VResource version=\"1\"><zorqCmd>QueryChannelRecordTime</zorqCmd><div>86400</div>"
                             L"<beginTime>1699920000</beginTime><endTime>1700006400</endTime></VResource>");
    QTreeWidgetItem *root = dlg->Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 1) << "the master's day";

    // The day: its segments by the minute.
    {
        std::lock_guard<std::mutex> g(lock);
        // The handler gives the same list for any query, so it has to be changed before the day is
        // selected, or the day would list itself as its segment.
        segments = std::to_wstring(seg) + L"-" + std::to_wstring(seg + 120) + L",";
    }
    dlg->Tree()->setCurrentItem(root->child(0));
    sent = PropertyRequests();
    ASSERT_EQ(sent.size(), 2u);
    // Same bounds as the first query, 1699920000 + 86400 = 1700006400, but in steps of 60 s.
    EXPECT_EQ(Data(sent[1]), L"<VResource version=\"1\"><zorqCmd>QueryChannelRecordTime</zorqCmd><div>60</div>"
                             L"<beginTime>1699920000</beginTime><endTime>1700006400</endTime></VResource>");
    ASSERT_EQ(root->child(0)->childCount(), 1);

    // The segment plays from its start at the master's own speed.
    dlg->Tree()->setCurrentItem(root->child(0)->child(0));
    sent = PropertyRequests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Oid(sent[2]), L"res1");
    EXPECT_EQ(Data(sent[2]), L"<VResource version=\"1\"><zorqCmd>PlayBack</zorqCmd><stream>main</stream>"
                             L"<beginTime>1699923600</beginTime><ZORQSpeed>-1</ZORQSpeed></VResource>");
    EXPECT_TRUE(dlg->IsClockRunning());
}
