// The plug-in echo agent and its group in process: the wall canvas of the
// old echo (size, placement, the cycle of finished canvases, bounds), tiles
// of the tile models, parts handed to the merger, pictures as they came,
// and the viewers (references, closed connections), read on the other end
// of real loopback connections.
#include "VPS_EchoAgent.h"
#include "VideoDecoder.h"
#include "loopback_peer.h"
#include "own_picture.h"
#include "test_support.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

using qsvtest::WaitUntil;

// A connection whose other end the test reads, with the image frames parsed.
struct Viewer : pvtest::LoopbackPeer {
    // The socket is made as a CRemoteClient so that it can be handed to agents and groups as a
    // viewer, while the base still reads the bytes sent to it as an ordinary peer.
    Viewer() : pvtest::LoopbackPeer(new vps::CRemoteClient(nullptr, "127.0.0.1", 1, nullptr)) {}
    // The downcast holds because the constructor above fills socket with a CRemoteClient; putting
    // another socket type there would break it.
    vps::CRemoteClient *client() { return static_cast<vps::CRemoteClient *>(socket); }
    struct Frame {
        VideoImageDesc desc{};
        std::vector<std::uint8_t> data;
    };
    // The complete frames received so far.
    std::vector<Frame> Frames()
    {
        // Bytes are not taken out of received, so each call parses again from offset 0 and returns
        // the earlier frames too. That is why tests can index Frames()[1] after having looked at
        // Frames()[0].
        Read(0, 0);
        std::vector<Frame> frames;
        std::size_t at = 0;
        // A frame is a 36-byte head, whose last four bytes hold the body length, then the body: an
        // 80-byte descriptor, four more bytes and the picture data. Five data bytes give a body of
        // 89, so the next frame starts 125 bytes further on.
        while (at + 36 <= received.size()) {
            std::uint32_t body = 0;
            std::memcpy(&body, received.data() + at + 32, 4);
            // A frame that is still arriving ends the parse and is picked up by a later call. A
            // body below 84 would put the start of the data, at + 120, behind its end.
            if (at + 36 + body > received.size() || body < 84)
                break;
            Frame f;
            std::memcpy(&f.desc, received.data() + at + 36, 80);
            f.data.assign(received.begin() + std::ptrdiff_t(at + 120), received.begin() + std::ptrdiff_t(at + 36 + body));
            frames.push_back(std::move(f));
            at += 36 + body;
        }
        return frames;
    }
    bool WaitFrames(std::size_t n)
    {
        return WaitUntil([&] { return Frames().size() >= n; }, 10000);
    }
};

using OwnImage = pvtest::OwnPicture;

// The four bounds are wall cells counted from 0, and right and bottom are inclusive: left 1 and
// right 2 cover two columns.
WALL_ECHO_SRC_RESOURCE Source(const std::wstring &model, int left, int top, int right, int bottom)
{
    WALL_ECHO_SRC_RESOURCE s;
    s.model = model;
    s.left = left;
    s.top = top;
    s.right = right;
    s.bottom = bottom;
    return s;
}

std::shared_ptr<VPWallEcho> Wall(int rows, int columns, std::list<WALL_ECHO_SRC_RESOURCE> sources, bool oldEcho)
{
    auto w = std::make_shared<VPWallEcho>();
    w->wallId = L"RT_WALL.W";
    w->rows = rows;
    w->columns = columns;
    w->sources = std::move(sources);
    // With channels filled the wall is used below for the canvas that a group composes; the tests
    // that leave them empty expect pictures to go on singly.
    if (oldEcho)
        w->channels = {1, 255};
    return w;
}

// A raw tile of one BGRA colour (format 10).
OwnImage Tile(int width, int height, std::uint8_t value, int stride = 0)
{
    OwnImage t;
    t.desc.format = 10;
    t.desc.imageWidth = static_cast<std::uint16_t>(width);
    t.desc.imageHeight = static_cast<std::uint16_t>(height);
    t.desc.stride0 = static_cast<std::uint16_t>(stride);
    // Stride 0 means packed rows of width * 4 bytes, while the descriptor still says 0. One value
    // fills every byte, so any single byte of a canvas shows whether the tile was written there.
    t.bytes.assign(std::size_t(stride ? stride : width * 4) * height, value);
    return t;
}

// An agent as the host makes it (shared, its release hook gives the
// host's reference back).
std::shared_ptr<vps::CPluginEchoAgent> Agent(std::shared_ptr<vps::CMergeImages> merger,
                                             std::shared_ptr<const VPWallEcho> record, unsigned index)
{
    return std::shared_ptr<vps::CPluginEchoAgent>(new vps::CPluginEchoAgent(std::move(merger), std::move(record), index),
                                                  [](vps::CPluginEchoAgent *a) { a->Release(); });
}

TEST(EchoCanvas, SizeAndPlacement)
{
    // Each cell is 160 x 120 pixels, so 3 columns and 2 rows make 480 x 240. The source covers
    // columns 1 and 2 of row 0, which places its picture at x = 160.
    auto wall = Wall(2, 3, {Source(L"X", 1, 0, 2, 0)}, true);
    EXPECT_EQ(vps::CPluginEchoAgentGroup::CanvasWidth(*wall), 480);
    EXPECT_EQ(vps::CPluginEchoAgentGroup::CanvasHeight(*wall), 240);
    vps::CPluginEchoAgentGroup group(wall);
    OwnImage tile = Tile(320, 120, 0x77);
    EXPECT_EQ(group.Compose(tile, 0), nullptr) << "no canvas finished yet";
    const std::vector<std::uint8_t> canvas = group.CanvasBytes();
    ASSERT_EQ(canvas.size(), 480u * 240 * 4);
    const std::size_t row = 480 * 4;
    // Byte 639 is the last byte of pixel 159, the neighbour of the tile's first pixel, so a shift
    // by even one byte to the left would show.
    EXPECT_EQ(canvas[160 * 4 - 1], 0) << "left of x = 160";
    EXPECT_EQ(canvas[160 * 4], 0x77) << "the tile starts at x = 160, row 0";
    // The tile's last pixel: row 119, and column 160 + 320 - 1 = 479.
    EXPECT_EQ(canvas[119 * row + 479 * 4], 0x77);
    EXPECT_EQ(canvas[120 * row + 160 * 4], 0) << "120 rows";
    EXPECT_EQ(vps::CPluginEchoAgentGroup::CanvasPixelFormat(10), AV_PIX_FMT_BGRA);
    // Formats 11 and 3 have two bytes a pixel, so the four bytes a pixel used for the offsets
    // above hold for format 10 only.
    EXPECT_EQ(vps::CPluginEchoAgentGroup::CanvasPixelFormat(11), AV_PIX_FMT_BGR565LE);
    EXPECT_EQ(vps::CPluginEchoAgentGroup::CanvasPixelFormat(3), AV_PIX_FMT_RGB565LE);
}

TEST(EchoCanvas, RowsAreCopiedWithinPictureAndCanvas)
{
    struct Case {
        const char *name;
        int width, height, stride;
        std::size_t dataBytes;    // what the picture really holds
        std::size_t rowCopied;    // bytes written in row 0
        int rowsCopied;
    };
    // The expected extent is the smallest of picture, data and canvas. A 400-pixel row has 1600
    // bytes, of which the 320-pixel canvas takes 1280; 3200 bytes of data fill only 4 of the 10
    // rows the descriptor announces.
    const std::vector<Case> cases = {
        {"stride 0, width 200: 800 bytes a row", 200, 10, 0, 800 * 10, 800, 10},
        {"a picture shorter than its rows", 200, 10, 0, 800 * 4, 800, 4},
        {"wider than the canvas", 400, 10, 0, 1600 * 10, 320 * 4, 10},
        {"taller than the canvas", 100, 200, 0, 400 * 200, 400, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto wall = Wall(1, 2, {Source(L"X", 0, 0, 1, 0)}, true); // 320 x 120
        vps::CPluginEchoAgentGroup group(wall);
        OwnImage tile = Tile(c.width, c.height, 0x33, c.stride);
        // Cuts the data to what the case says without touching the descriptor. Only the second
        // case shrinks, from 8000 to 3200 bytes.
        tile.bytes.resize(c.dataBytes, 0x33);
        group.Compose(tile, 0);
        const std::vector<std::uint8_t> canvas = group.CanvasBytes();
        ASSERT_EQ(canvas.size(), 320u * 120 * 4);
        const std::size_t row = 320 * 4;
        EXPECT_EQ(canvas[c.rowCopied - 1], 0x33);
        // A row copied up to the canvas edge has no untouched byte after it: index 1280 would
        // already be the first byte of row 1, which is written as well.
        if (c.rowCopied < row) {
            EXPECT_EQ(canvas[c.rowCopied], 0);
        }
        EXPECT_EQ(canvas[std::size_t(c.rowsCopied - 1) * row], 0x33);
        // With all 120 rows written the next index would lie behind the end of the canvas.
        if (c.rowsCopied < 120) {
            EXPECT_EQ(canvas[std::size_t(c.rowsCopied) * row], 0) << "no row read past the picture's data";
        }
    }
}

TEST(EchoCanvas, FinishedCanvasIsEncodedByTheRepeatingAgent)
{
    // Three sources side by side on a 1 x 3 wall; the agents send in the
    // order 0, 1, 2, 0.
    auto wall = Wall(1, 3, {Source(L"X", 0, 0, 0, 0), Source(L"X", 1, 0, 1, 0), Source(L"X", 2, 0, 2, 0)}, true);
    auto group = std::make_shared<vps::CPluginEchoAgentGroup>(wall);
    for (unsigned i = 0; i < 3; ++i)
        group->AddAgent(Agent(nullptr, wall, i));
    Viewer viewer;
    group->AddViewer(viewer.client());
    const std::uint8_t values[3] = {0x40, 0x80, 0xC0};
    for (unsigned i = 0; i < 3; ++i) {
        // Each agent adds its own source to the shared canvas. Three different sources only fill
        // it; it counts as finished when one of them sends a second time.
        OwnImage tile = Tile(160, 120, values[i]);
        EXPECT_EQ(group->Agents()[i]->OnVideoImage(0, &tile, 0), 0);
    }
    EXPECT_EQ(group->CanvasSources(), (std::set<unsigned>{0, 1, 2}));
    EXPECT_TRUE(viewer.Frames().empty()) << "nothing is sent before the canvas is finished";
    // The value differs from source 0's first picture, which shows that the repeated picture goes
    // to the new canvas and not into the one being encoded.
    OwnImage again = Tile(160, 120, 0x10);
    EXPECT_EQ(group->Agents()[0]->OnVideoImage(0, &again, 0), 0);
    ASSERT_TRUE(viewer.WaitFrames(1));
    const auto frames = viewer.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].desc.format, 0u) << "H.264";
    EXPECT_EQ(frames[0].desc.keyFrame, 1u) << "the first canvas is a forced key frame";
    EXPECT_EQ(group->EncoderWidth(), 480);
    // The encoded canvas holds the three pictures.
    vcodec::CDecoder decoder;
    ASSERT_TRUE(decoder.Decode(frames[0].data.data(), int(frames[0].data.size()), vcodec::kCodecH264));
    EXPECT_EQ(decoder.GetWidth(), 480);
    const AVFrame *picture = decoder.Picture();
    ASSERT_NE(picture, nullptr);
    // Row 60 with columns 80 and 400 are the middles of the first and third tile, away from the
    // edges between tiles. The greys are 64 and 192, so a margin of 40 leaves room for coding
    // loss.
    const int y0 = picture->data[0][60 * picture->linesize[0] + 80];
    const int y2 = picture->data[0][60 * picture->linesize[0] + 400];
    EXPECT_LT(y0 + 40, y2) << "darker left, lighter right";
    // The new canvas starts as the finished one with source 0 written over.
    EXPECT_EQ(group->CanvasSources(), (std::set<unsigned>{0}));
    const std::vector<std::uint8_t> canvas = group->CanvasBytes();
    // Pixel 0 belongs to source 0, pixel 200 to source 1 (160 to 319) and pixel 400 to source 2
    // (320 to 479). Sources that have not sent again keep their last picture.
    EXPECT_EQ(canvas[0], 0x10);
    EXPECT_EQ(canvas[200 * 4], 0x80);
    EXPECT_EQ(canvas[400 * 4], 0xC0);
    // The next finished canvas is no longer forced.
    for (unsigned i : {1u, 2u, 0u}) {
        // The order 1, 2, 0 matters: source 0 is already on the new canvas, so 1 and 2 join it and
        // 0 is the repeat that finishes it.
        OwnImage tile = Tile(160, 120, values[i]);
        group->Agents()[i]->OnVideoImage(0, &tile, 0);
    }
    ASSERT_TRUE(viewer.WaitFrames(2));
    EXPECT_EQ(viewer.Frames()[1].desc.keyFrame, 0u);
}

TEST(EchoAgent, TilesOfATileModelCarryTheirPlace)
{
    auto wall = Wall(2, 4, {Source(MORAVIK_NOXA700_MODEL, 1, 0, 2, 1), Source(L"Other", 0, 0, 0, 0)}, false);
    auto agent = Agent(nullptr, wall, 0);
    Viewer viewer;
    agent->AddViewer(viewer.client(), 1);
    OwnImage picture;
    picture.desc.format = 1;
    picture.desc.keyFrame = 1;
    picture.desc.pixelWidth = 640;
    picture.desc.pixelHeight = 360;
    // Set to a value other than 0 so that the check below can tell a descriptor built anew from a
    // copied one.
    picture.desc.frameNumber = 9;
    picture.bytes = {1, 2, 3, 4, 5};
    EXPECT_EQ(agent->OnVideoImage(0, &picture, 0), 0);
    ASSERT_TRUE(viewer.WaitFrames(1));
    const VideoImageDesc d = viewer.Frames()[0].desc;
    EXPECT_EQ(d.positioned, 1u);
    // Place and size are given in wall cells, not pixels: columns 1 to 2 and rows 0 to 1 give
    // origin 1, 0 and size 2 x 2 on a wall of 4 x 2. The picture's own pixel size travels beside
    // them.
    EXPECT_EQ(d.originX, 1);
    EXPECT_EQ(d.originY, 0);
    EXPECT_EQ(d.imageWidth, 2);
    EXPECT_EQ(d.imageHeight, 2);
    EXPECT_EQ(d.totalWidth, 4);
    EXPECT_EQ(d.totalHeight, 2);
    EXPECT_EQ(d.pixelWidth, 640);
    EXPECT_EQ(d.format, 1u);
    EXPECT_EQ(d.keyFrame, 1u);
    EXPECT_EQ(d.frameNumber, 0u) << "the other fields are 0";
    EXPECT_EQ(viewer.Frames()[0].data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(EchoAgent, PicturesAsTheyCameAreFrameCopies)
{
    auto wall = Wall(1, 1, {Source(L"X", 0, 0, 0, 0)}, false);
    auto agent = Agent(nullptr, wall, 0);
    OwnImage picture;
    picture.desc.format = 1;
    picture.desc.frameNumber = 3;
    picture.bytes = {9, 8, 7};
    EXPECT_EQ(agent->OnVideoImage(0, &picture, 0), 0) << "no viewer: nothing to do";
    EXPECT_EQ(agent->OnVideoImage(1, &picture, 0), -1) << "kind 1";
    EXPECT_EQ(agent->OnVideoImage(0, nullptr, 0), -1);
    Viewer viewer;
    agent->AddViewer(viewer.client(), 1);
    EXPECT_EQ(agent->OnVideoImage(0, &picture, 0), 0);
    // Runs right after the call returned, possibly before the viewer has read anything. The viewer
    // must still get 9, 8, 7, so the agent may not keep a pointer to the caller's bytes.
    picture.bytes = {0, 0, 0}; // the plug-in reuses its bytes
    ASSERT_TRUE(viewer.WaitFrames(1));
    EXPECT_EQ(viewer.Frames()[0].desc.frameNumber, 3u);
    EXPECT_EQ(viewer.Frames()[0].data, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST(EchoAgent, PartsGoToTheMergerNotToTheViewers)
{
    auto wall = Wall(1, 2, {Source(L"X", 0, 0, 0, 0), Source(L"X", 1, 0, 1, 0)}, false);
    auto merger = std::make_shared<vps::CMergeImages>(1, false);
    auto agent = Agent(merger, wall, 0);
    Viewer viewer;
    EXPECT_TRUE(agent->AddViewer(viewer.client(), 1));
    EXPECT_EQ(merger->GetSubscriberCount(), 1) << "a merged echo's viewers are the merger's";
    EXPECT_EQ(agent->ViewerCount(), 1);
    OwnImage part;
    part.desc.format = 1;
    // One part of a picture of two is handed over, so the merger keeps it as pending and no viewer
    // receives anything yet.
    part.desc.partCount = 2;
    part.desc.frameNumber = 1;
    part.desc.totalWidth = 2;
    part.desc.totalHeight = 1;
    part.bytes = {1, 2, 3};
    EXPECT_EQ(agent->OnVideoImage(0, &part, 0), 0);
    EXPECT_EQ(merger->PendingPictures(), 1u);
    EXPECT_TRUE(viewer.Frames().empty());
}

TEST(EchoAgent, ViewerReferencesAndClosedViewers)
{
    auto wall = Wall(1, 1, {Source(L"X", 0, 0, 0, 0)}, false);
    auto agent = Agent(nullptr, wall, 0);
    Viewer a, b;
    // Reads the count through AddRef's return value and takes its own reference off again. The
    // result is a snapshot, exact only while no other thread adds or releases references.
    const auto refs = [](vps::CRemoteClient *c) {
        const long n = c->AddRef();
        c->Release();
        return n - 1;
    };
    const long before = refs(a.client());
    EXPECT_TRUE(agent->AddViewer(a.client(), 1));
    EXPECT_EQ(refs(a.client()), before + 1);
    EXPECT_FALSE(agent->AddViewer(a.client(), 1)) << "already a viewer";
    EXPECT_EQ(refs(a.client()), before + 1) << "no second reference";
    agent->AddViewer(b.client(), 1);
    EXPECT_EQ(agent->ViewerCount(), 2);
    // b's connection closes: dropped at the next picture, its reference back.
    b.socket->Close();
    // The network layer's close callback is its last use of the socket:
    // after it the references are the agent's and the test's.
    ASSERT_TRUE(WaitUntil([&] { return !b.socket->IsOpen() && b.client()->Closed(); }, 5000));
    auto *picture = new CTVKVideoImage();
    picture->SetData("abc", 3);
    *picture->GetDescriptor() = VideoImageDesc{};
    const long bBefore = refs(b.client());
    agent->OnVideoImage(0, picture, 0);
    // The closed viewer is found and dropped while the picture is being sent, and the open one
    // still gets that same picture.
    EXPECT_EQ(agent->ViewerCount(), 1);
    EXPECT_EQ(refs(b.client()), bBefore - 1);
    ASSERT_TRUE(a.WaitFrames(1));
    picture->Release();
}

} // namespace
