// The channel view of a BILX matrix: which channels the matrix hops of the
// current wall's windows make busy (by model, port 0 marking nothing), the
// pictures of the channels the matrix has, every channel idle without a
// current wall, and the wall's windows asked on the dialog's worker.
#include "MatrixTestSupport.h"

#include "channel_view/ViewBILXChannelDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

using namespace matrixtest;
using namespace matrixplugin;

namespace {

std::wstring g_currentWall;

void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = g_currentWall;
}

TVK_WINDOW WindowThrough(std::vector<std::pair<std::int32_t, std::uint32_t>> hops)
{
    TVK_WINDOW w;
    WND_SPATH_NODE road;
    for (const auto &[type, port] : hops) {
        WND_SPATH_ROUTE hop;
        hop.type = type;
        hop.inport = port;
        road.routing.push_back(hop);
    }
    w.spathroad.push_back(road);
    return w;
}

TEST(BusyBilxChannels, ChannelsByModelAndPort)
{
    const std::wstring eight = MORAVIK_NOXA3300BILX_MODEL, bilx1000 = MORAVIK_BILX1000_MODEL,
                       four = MORAVIK_NOXA700_MODEL;
    struct Case {
        const char *what;
        std::wstring model;
        std::vector<std::pair<std::int32_t, std::uint32_t>> hops;
        std::set<int> busy;
    };
    const Case cases[] = {
        {"8 per group: port 9 is channel 2", eight, {{RT_MATRIX, 9}}, {2}},
        {"8 per group: port 8 is channel 1", eight, {{RT_MATRIX, 8}}, {1}},
        {"4 per group: port 5 is channel 2", four, {{RT_MATRIX, 5}}, {2}},
        {"BILX1000: the port's high byte", bilx1000, {{RT_MATRIX, 0x0305}}, {3}},
        {"port 0 marks nothing", eight, {{RT_MATRIX, 0}}, {}},
        {"beyond channel 10 marks nothing", eight, {{RT_MATRIX, 81}}, {}},
        {"hops of other devices do not count", eight, {{RT_SIGNAL, 9}, {RT_CUBE, 17}}, {}},
        {"a model without BILX channels", L"plain", {{RT_MATRIX, 9}}, {}},
        {"every matrix hop counts", eight, {{RT_MATRIX, 1}, {RT_MATRIX, 17}}, {1, 3}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BusyBilxChannels(c.model, {WindowThrough(c.hops)}), c.busy) << c.what;
}

class ChannelView : public MatrixFixture {
protected:
    void SetUp() override
    {
        MatrixFixture::SetUp();
        g_currentWall = L"RT_WALL.demo";
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        MatrixFixture::TearDown();
    }
    std::unique_ptr<CViewBILXChannelDlg> Open(std::uint32_t inputs, std::list<TVK_WINDOW> windows)
    {
        auto matrix = Matrix(L"RT_MATRIX.x", L"Bilx", MORAVIK_NOXA3300BILX_MODEL);
        matrix->inportcount = inputs;
        auto dialog = std::make_unique<CViewBILXChannelDlg>(matrix);
        dialog->enumWindows = [this, windows](const std::wstring &wall) {
            askedWall = wall;
            return windows;
        };
        dialog->show();
        EXPECT_TRUE(SpinUntil([&] { return dialog->Loaded(); }));
        return dialog;
    }
    static bool IsBusy(const QImage &picture) { return qRed(picture.pixel(10, 10)) > qGreen(picture.pixel(10, 10)); }
    std::wstring askedWall;
};

TEST_F(ChannelView, ShowsTheChannelsTheMatrixHasBusyOrIdle)
{
    struct Case {
        const char *what;
        std::uint32_t inputs;
        int shown;
    };
    for (const Case c : {Case{"16 inputs show 10 channels", 16, 10}, Case{"4 inputs show 4", 4, 4}}) {
        auto dialog = Open(c.inputs, {WindowThrough({{RT_MATRIX, 1}}), WindowThrough({{RT_MATRIX, 17}})});
        EXPECT_EQ(askedWall, L"RT_WALL.demo") << c.what;
        EXPECT_EQ(dialog->Busy(), (std::set<int>{1, 3})) << c.what;
        for (int k = 1; k <= kChannelCount; ++k)
            for (bool output : {false, true}) {
                const QImage picture = dialog->ChannelPicture(k, output);
                ASSERT_EQ(picture.isNull(), k > c.shown) << c.what << " channel " << k;
                if (!picture.isNull()) {
                    EXPECT_EQ(picture.size(), QSize(kChannelPictureSide, kChannelPictureSide));
                    EXPECT_EQ(IsBusy(picture), k == 1 || k == 3) << c.what << " channel " << k;
                }
            }
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bilx BILX channels")) << c.what;
    }
}

TEST_F(ChannelView, WithoutACurrentWallEveryChannelIsIdleAndNothingIsAsked)
{
    g_currentWall.clear();
    auto dialog = Open(16, {WindowThrough({{RT_MATRIX, 1}})});
    EXPECT_TRUE(askedWall.empty());
    EXPECT_TRUE(dialog->Busy().empty());
    for (int k = 1; k <= kChannelCount; ++k)
        EXPECT_FALSE(IsBusy(dialog->ChannelPicture(k, false))) << k;
}

TEST_F(ChannelView, AMatrixWithoutInputsShowsNoChannelAndAsksNothing)
{
    auto dialog = Open(0, {WindowThrough({{RT_MATRIX, 1}})});
    EXPECT_TRUE(askedWall.empty()) << "no channel to mark: the windows are not asked";
    EXPECT_TRUE(dialog->Busy().empty());
    for (int k = 1; k <= kChannelCount; ++k)
        for (bool output : {false, true})
            EXPECT_TRUE(dialog->ChannelPicture(k, output).isNull()) << k;
}

TEST_F(ChannelView, TheWallsWindowsComeFromTheMaster)
{
    // The real request: 0x3005 for the current wall, answered with no window.
    auto matrix = Matrix(L"RT_MATRIX.x", L"Bilx", MORAVIK_NOXA3300BILX_MODEL);
    CViewBILXChannelDlg dialog(matrix);
    dialog.show();
    ASSERT_TRUE(SpinUntil([&] { return dialog.Loaded(); }));
    ASSERT_EQ(RequestsWithCode(0x3005).size(), 1u);
    EXPECT_NE(RequestsWithCode(0x3005)[0].body.find(L"RT_WALL.demo"), std::wstring::npos);
    EXPECT_TRUE(dialog.Busy().empty());
}

} // namespace
