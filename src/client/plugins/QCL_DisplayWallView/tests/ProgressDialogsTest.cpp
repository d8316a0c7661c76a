// The parameter progress, option failure and thread progress dialogs under
// the offscreen platform against the fake master: which requests a read and
// a set make, Escape during a read the master holds, the bar's steps, the
// failure list and the end of a watched thread.
#include "OptionTestSupport.h"
#include "WallTestSupport.h"

#include "../options/DlgReadingParam.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace walltest;
using namespace wallview;

namespace progress_tests {

// The fake master answers by request code with fixed replies, so a test tells what a dialog did
// from the requests recorded and from the values it parsed out.
class ProgressDialogs : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        rec = std::make_shared<Recorder>();
        // The handler captures copies of the shared pointers and not the fixture, so a request
        // that arrives late still finds a live recorder and hold value.
        auto r = rec;
        auto held = hold;
        master->SetHandler([r, held](const fake::Received &q) -> std::optional<std::wstring> {
            {
                // Recorded before the hold is looked at, so that a request left unanswered can
                // still be seen by the test waiting for it. The lock ends with the block and is
                // not held while the reply is built.
                std::lock_guard<std::mutex> g(r->lock);
                r->got.push_back(q);
            }
            if (held->load() == q.header.code)
                return std::nullopt; // never answered: only a cancel ends it
            switch (q.header.code) {
            // The description is itself XML and travels escaped as the text of param; the reader
            // has to give it back unescaped.
            case 0x4012: return fake::Reply(0, L"<record><param>" + XmlEscaped(L"<xml_ui version=\"1\"/>") + L"</param></record>");
            // The entry of another device comes first on purpose: a reader that took the first
            // item would get "no" instead of the value of RT_CUBE.c.
            case 0x4010:
                return fake::Reply(0, L"<record><item oid=\"other\"><option><item oid=\"DeskTopType\" value=\"no\"/>"
                                      L"</option></item><item oid=\"RT_CUBE.c\"><option><item oid=\"DeskTopType\" "
                                      L"value=\"KXL.Desktop.DRGB\"/></option></item></record>");
            case 0x4009: return fake::Reply(0, L"<record><item>Drgb_Back_Switch</item></record>");
            default: return fake::Reply(0);
            }
        });
    }
    std::shared_ptr<Recorder> rec;
    // Code of the request to leave unanswered; 0 matches none of the codes used here, so by
    // default everything is answered. Atomic because the handler may read it on another thread.
    std::shared_ptr<std::atomic<std::uint32_t>> hold = std::make_shared<std::atomic<std::uint32_t>>(0);
};

TEST_F(ProgressDialogs, AReadWithoutAWallAsksOnlyForTheDescription)
{
    CDlgReadingParam dlg(nullptr, RT_CUBE, L"RT_CUBE.c", L"01-01", L"", L"", L"");
    // Keys are filled in before exec, which does the reading. With an empty wall even a given key
    // leads to no value request.
    dlg.Keys().push_back(L"DeskTopType");
    dlg.exec();
    EXPECT_FALSE(dlg.Cancelled());
    EXPECT_EQ(dlg.Result(), 0u);
    EXPECT_EQ(dlg.Description(), L"<xml_ui version=\"1\"/>");
    EXPECT_EQ(rec->Bodies(0x4012).size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x4012).front(), L"Basic")) << "the group defaults to Basic";
    EXPECT_TRUE(rec->Bodies(0x4010).empty());
    EXPECT_TRUE(rec->Bodies(0x4009).empty());
    EXPECT_EQ(dlg.Bar()->value(), 100);
}

TEST_F(ProgressDialogs, AReadWithAWallReadsTheValuesOfItsDeviceAndTheSupportedOptions)
{
    CDlgReadingParam dlg(nullptr, RT_CUBE, L"RT_CUBE.c", L"", L"ravond-Basic", L"", L"RT_WALL.w");
    dlg.Keys().push_back(L"DeskTopType");
    dlg.exec();
    EXPECT_TRUE(Holds(rec->Bodies(0x4012).front(), L"ravond-Basic"));
    ASSERT_EQ(rec->Bodies(0x4010).size(), 1u);
    ASSERT_EQ(dlg.Values().size(), 1u);
    EXPECT_EQ(dlg.Values().front().value, L"KXL.Desktop.DRGB") << "the entry of the device itself";
    EXPECT_EQ(dlg.Supported(), (std::set<std::wstring>{L"Drgb_Back_Switch"}));
}

TEST_F(ProgressDialogs, SetModeSendsTheOptions)
{
    DEVICE_OPTION_VALUE o;
    o.oid = L"DeskTopType";
    o.value = L"KXL.Desktop.DRGB.back";
    // This constructor takes option values instead of a device to read, and leads to a single
    // 0x4011 request without a description being fetched.
    CDlgReadingParam dlg(nullptr, false, {o}, L"", L"", L"RT_WALL.w");
    dlg.exec();
    ASSERT_EQ(rec->Bodies(0x4011).size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"KXL.Desktop.DRGB.back"));
    EXPECT_TRUE(rec->Bodies(0x4012).empty());
}

TEST_F(ProgressDialogs, EscapeCancelsTheHeldRequestAndTheDialogClosesAfterTheWorker)
{
    // Only the description is held. The later requests would be answered at once, so their absence
    // below shows that the read stopped.
    hold->store(0x4012);
    CDlgReadingParam dlg(nullptr, RT_PROCESSOR, L"RT_PROCESSOR.p", L"10.0.0.2", L"", L"", L"RT_WALL.w");
    // exec blocks the test body in its own event loop, so the key press has to come from a timer
    // running inside that loop.
    QTimer poll;
    poll.setInterval(10);
    bool pressed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Waits until the master has the request, so Escape hits a read in progress and not one
        // still to start; the flag keeps it to one press.
        if (!pressed && !rec->Bodies(0x4012).empty()) {
            pressed = true;
            QTest::keyClick(&dlg, Qt::Key_Escape);
            EXPECT_TRUE(dlg.isVisible()) << "the dialog waits for its worker";
        }
    });
    poll.start();
    dlg.exec();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(dlg.Cancelled());
    EXPECT_TRUE(dlg.Finished());
    // Only the low 32 bits are compared, so -1 passes whether it was widened with its sign or
    // without.
    EXPECT_EQ(dlg.Result() & 0xFFFFFFFFu, 0xFFFFFFFFu) << "the library's cancel answer";
    EXPECT_TRUE(rec->Bodies(0x4009).empty()) << "nothing after a failed description";
}

TEST_F(ProgressDialogs, TheBarClimbsByTenAndFallsBackToFive)
{
    CDlgReadingParam dlg(nullptr, RT_CUBE, L"c", L"", L"", L"", L""); // never shown: no worker runs
    std::vector<int> seen;
    for (int i = 0; i < 12; ++i) {
        dlg.OnTick();
        seen.push_back(dlg.Bar()->value());
    }
    // The tenth tick reaches 100, the eleventh starts over at 5 and the twelfth gives 15.
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 5, 15}));
    // The dialog is never shown, so isVisible would be false either way; isVisibleTo tells whether
    // the button would appear along with the dialog.
    EXPECT_FALSE(dlg.CancelButton()->isVisibleTo(&dlg));
    // Carries on from the 12 ticks already made and includes the one at the limit. With a tick of
    // 500 ms and a limit of 60000, i runs from 12 to 120, which makes 121 ticks in all.
    for (int i = 12; i * CDlgReadingParam::kTickMs <= CDlgReadingParam::kCancelAfterMs; ++i)
        dlg.OnTick();
    EXPECT_TRUE(dlg.CancelButton()->isVisibleTo(&dlg)) << "offered after 60 s";
}

TEST_F(ProgressDialogs, TheFailureList)
{
    // The titles come from the text table and may be translated, so the expected widths are
    // computed from them.
    const int device = static_cast<int>(options::Text(L"IDS_STR_DEVICE", L"Device").size());
    const int failure = static_cast<int>(options::Text(L"IDS_ERROR_OPTION", L"Failure").size());
    CDlgOPTSetFail empty(nullptr, {});
    EXPECT_EQ(empty.List()->GetItemCount(), 0);
    EXPECT_EQ(empty.Weights(), std::make_pair(device, failure)) << "the lengths of the two titles";
    CDlgOPTSetFail two(nullptr, {{L"b board", L"refused"}, {L"a cube with a long label", L"x"}});
    ASSERT_EQ(two.List()->GetItemCount(), 2);
    // The rows are ordered by label and not as passed in: "a cube" moves to row 0, and "b board"
    // with its "refused" to row 1.
    EXPECT_EQ(two.List()->GetItemText(0, 0), L"a cube with a long label");
    EXPECT_EQ(two.List()->GetItemText(1, 1), L"refused");
    // Each column weighs as much as its longest text, title included. The long label has 24
    // characters and "refused" 7, so the titles "Device" and "Failure" give (24, 7).
    EXPECT_EQ(two.Weights(), std::make_pair(std::max(24, device), std::max(7, failure)));
}

TEST_F(ProgressDialogs, TheThreadProgressClosesWhenItsThreadEnds)
{
    std::atomic<bool> go{false}, ended{false};
    std::thread t([&] {
        while (!go)
            std::this_thread::yield();
        ended = true;
    });
    CDlgProgress dlg([&] { return ended.load(); });
    EXPECT_EQ(dlg.Timer().interval(), 300);
    // Fires only once exec runs the event loop, so the thread is still alive when the dialog
    // opens, and its end has to be noticed by the dialog's own 300 ms timer.
    QTimer::singleShot(50, [&] { go = true; });
    dlg.exec();
    t.join();
    EXPECT_EQ(dlg.Bar()->value(), 100);
    EXPECT_FALSE(dlg.Timer().isActive());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace progress_tests
