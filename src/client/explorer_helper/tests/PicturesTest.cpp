// Pictures, Base64 images, the clipboard and the drag-and-drop formats.
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The clipboard needs the host's application object (offscreen here).
QGuiApplication &App()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // have to be static like the application itself.
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    // Qt picks its platform plug-in while the application object is constructed, so the variable
    // must be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the program ends with it.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return *app;
}

TEST(DragDropFormats, OneFormatPerGuidNamedByProcessAndGuid)
{
    // The two GUIDs differ only in the last digit of the first field (…56 and …57), so telling
    // them apart needs the whole GUID and not a part of it.
    const GUID a{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
    const GUID b{0xE4274357, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
    const std::uint32_t fa = GetDragDropFormatFromHelper(a);
    // Registered clipboard formats start at 0xC000 on Windows, and the helper keeps to that range.
    EXPECT_GE(fa, 0xC000u);
    EXPECT_EQ(GetDragDropFormatFromHelper(a), fa);
    EXPECT_NE(GetDragDropFormatFromHelper(b), fa);
    // The MIME name wraps the registered name, which is the process id, a dot and the GUID in
    // lower case without braces. Two running processes therefore get different names for the same
    // GUID.
    EXPECT_EQ(ClipboardFormatMimeType(fa), L"application/x-qt-windows-mime;value=\"" +
                                               std::to_wstring(QCoreApplication::applicationPid()) +
                                               L".e4274356-8e7a-40bc-8b97-4c954e594efe\"");
    // Registering the same name by hand gives the same number: the name alone decides the format.
    EXPECT_EQ(RegisterClipboardFormatW(std::to_wstring(QCoreApplication::applicationPid()) +
                                       L".e4274356-8e7a-40bc-8b97-4c954e594efe"),
              fa);
    EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);
    EXPECT_EQ(ClipboardFormatMimeType(0x1234), L"");
}

// Gives each test a skin folder of its own with bmp and icon subfolders. A test writes just the
// pictures it needs, so a null result means that the name looked for was not among them.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        App(); // icons need it
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qcl-skin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "bmp");
        fs::create_directories(dir / "icon");
        SetSkinFolderForTest(dir.wstring());
    }
    void TearDown() override
    {
        // The skin folder and the image limit are set through free functions and outlive the
        // fixture object. The limit goes back to 32 MiB here because one test lowers it to the
        // size of a tiny picture.
        SetSkinFolderForTest(L"");
        SetBase64ImageLimit(32u << 20);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(Pictures, FileNamesFromTypeOutputAudioPreviewAndOffline)
{
    // The uneven 4 x 3 size makes the picture recognisable when it is loaded back.
    QImage bmp(4, 3, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "bmp" / "RT_SIGNAL_BRELO_AUDIO_PRE_offline.bmp").string())));
    // The file name above spells out BRELO while the call below passes 17. If the enum table
    // changes, this stops the test with a clear reason instead of a puzzling null picture.
    ASSERT_EQ(std::wstring(SignalOutput2Str(17)), L"BRELO");
    const QImage loaded = LoadTVKBmpFromHelper2(RT_SIGNAL, 17, true, true, true, true);
    EXPECT_EQ(loaded.size(), QSize(4, 3));
    // The shorter function does not find this file, and a picture that is not found comes back as
    // a null image.
    EXPECT_TRUE(LoadTVKBmpFromHelper(RT_SIGNAL, 17, true, true, true).isNull());
    EXPECT_TRUE(LoadBitmapFromHelper(nullptr, nullptr, nullptr, false).isNull());

    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "icon" / "RT_WALL.ico").string()), "ICO"));
    // Output 17 is passed but the file is plain RT_WALL.ico: the output name is part of the file
    // name for a signal, not for a wall.
    EXPECT_FALSE(LoadVWAIconFromHelper(RT_WALL, 17, false).isNull());
    // With the last flag set another file is wanted, and there is no fallback to the plain icon.
    EXPECT_TRUE(LoadVWAIconFromHelper(RT_WALL, 17, true).isNull());
    EXPECT_TRUE(LoadIconFromHelper(nullptr, nullptr).isNull());
}

TEST_F(Pictures, Base64JpegRoundTripAndDataUrls)
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    std::wstring text;
    Save2JpegBase64(&image, text);
    ASSERT_FALSE(text.empty());
    // The target starts as a valid 2 x 2 image, so the size check shows that it was replaced and
    // not merely left alone.
    QImage back(2, 2, QImage::Format_RGB32);
    LoadImageFromBase64(text.c_str(), int(text.size()), &back);
    ASSERT_EQ(back.size(), image.size());
    // JPEG is lossy, so the colour is compared with a tolerance of 8 while the size must match
    // exactly.
    EXPECT_NEAR(back.pixelColor(5, 5).red(), 200, 8);
    // The same payload behind a data URL prefix must decode to the identical image, which means
    // the prefix is skipped and not decoded.
    const std::wstring url = L"data:image/jpeg;base64," + text;
    QImage fromUrl;
    LoadImageFromBase64(url.c_str(), int(url.size()), &fromUrl);
    EXPECT_EQ(fromUrl, back);

    // Text that decodes to nothing empties the image.
    LoadImageFromBase64(L"!!!!", 4, &back);
    EXPECT_TRUE(back.isNull());
    // Saving a null image leaves the caller's text as it was, so a caller that reuses a string has
    // to clear it first to notice that nothing was written.
    std::wstring kept = L"kept";
    Save2JpegBase64(&back, kept);
    EXPECT_EQ(kept, L"kept");
}

TEST_F(Pictures, ImagesOverTheLimitAreRefusedBeforeDecoding)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::green);
    std::wstring text;
    Save2JpegBase64(&image, text);
    // Four Base64 characters carry three bytes, so length / 4 * 3 is the decoded size, at most two
    // padding bytes too high. A text of 1000 characters counts as 750: a limit of 749 refuses it
    // and 750 lets it through.
    SetBase64ImageLimit(text.size() / 4 * 3 - 1);
    // Starts as a valid image so that the null check proves a refusal clears the target.
    QImage out(1, 1, QImage::Format_RGB32);
    LoadImageFromBase64(text.c_str(), int(text.size()), &out);
    EXPECT_TRUE(out.isNull());
    // The limit is inclusive: a picture exactly as large as the limit is still decoded.
    SetBase64ImageLimit(text.size() / 4 * 3);
    LoadImageFromBase64(text.c_str(), int(text.size()), &out);
    EXPECT_EQ(out.size(), QSize(64, 64));
}

TEST_F(Pictures, AlphaComesOutPremultiplied)
{
    // This format holds straight alpha. The picture travels as PNG through base64_encode_w because
    // JPEG, which Save2JpegBase64 writes, has no alpha channel.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(50, 100, 200, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    std::wstring text;
    base64_encode_w(png.constData(), int(png.size()), text);
    QImage out;
    LoadImageFromBase64(text.c_str(), int(text.size()), &out);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    // Reads the stored bytes directly, since the test is about how the pixel is held in memory.
    const QRgb raw = reinterpret_cast<const QRgb *>(out.constScanLine(0))[0];
    // Each colour is scaled by alpha / 255 with alpha 128: blue 200 * 128 / 255 = 100, green 100 *
    // 128 / 255 = 50, red 50 * 128 / 255 = 25. Alpha itself stays 128.
    EXPECT_EQ(qBlue(raw), 100);
    EXPECT_EQ(qGreen(raw), 50);
    EXPECT_EQ(qRed(raw), 25);
    EXPECT_EQ(qAlpha(raw), 128);
}

TEST(Clipboard, ResourceIdsAsText)
{
    TVK_RESOURCE r(L"RT_SIGNAL.7", 3, L"Camera 7", 0);
    std::wstring text;
    // Without the flag the text is the bare id.
    CopyResToString(&r, false, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7");
    // The text is appended to, not replaced: a line break separates the new entry, which is the
    // id, three tabs and the name.
    CopyResToString(&r, true, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7\r\nRT_SIGNAL.7\t\t\tCamera 7");
    // A null resource adds nothing and keeps what was collected so far.
    CopyResToString(nullptr, true, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7\r\nRT_SIGNAL.7\t\t\tCamera 7");

    // The string functions above work without an application object, but the clipboard belongs to
    // QGuiApplication.
    App();
    CopyResToClipboard(nullptr, &r, true);
    // The clipboard gets a text of its own, so the entry has no leading line break here.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_SIGNAL.7\t\t\tCamera 7");
    // The length argument counts, not the string: 0 puts empty text on the clipboard and still
    // returns 1.
    EXPECT_EQ(CopyToClipboard(nullptr, L"x", 0), 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(CopyStrToClipboard(nullptr, L"RT_MODE.1"), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_MODE.1");
}

} // namespace

// --- Resource image cache -----------------------------------------------------------------------
namespace {

// Adds a canvas to the temporary skin folder, wide enough for four 16 x 16 pictures side by side.
// The tests read a pixel from the middle of a picture to see which file was drawn, so each file in
// a test gets a colour of its own.
class ImageCache : public Pictures {
protected:
    void SetUp() override
    {
        Pictures::SetUp();
        canvas = QImage(64, 16, QImage::Format_ARGB32);
        canvas.fill(Qt::black);
    }
    // A 16 x 16 picture of one colour (white stays white: the status
    // pictures' transparent colour).
    void Picture(const char *kind, const std::string &file, QColor colour, const char *format = nullptr)
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(colour);
        // A null format lets Qt choose by the file suffix. A failed ASSERT only leaves this
        // helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(img.save(QString::fromStdString((dir / kind / file).string()), format));
    }
    // Draws at x 0 and gives the colour drawn at (8, 8).
    std::pair<int, QRgb> Draw(RESOURCE_IMAGE_CACHE &cache, const std::shared_ptr<TVK_RESOURCE> &r, bool iconMode)
    {
        // Back to black before each draw, so a black pixel afterwards means that nothing visible
        // was painted.
        canvas.fill(Qt::black);
        QPainter p(&canvas);
        const int result = cache.Draw(&p, r, iconMode, 0, 0);
        p.end();
        // The mask drops the alpha byte, so colours compare as plain 0xRRGGBB values.
        return {result, canvas.pixel(8, 8) & 0xFFFFFFu};
    }
    // Returns the base pointer the cache takes; a test that needs signal fields such as extra has
    // to cast it back.
    static std::shared_ptr<TVK_RESOURCE> Signal(int output, bool online, const std::wstring &oid = L"RT_SIGNAL.s1")
    {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->type = RT_SIGNAL;
        s->oid = oid;
        s->output = output;
        s->online = online;
        return s;
    }
    QImage canvas;
};

} // namespace

TEST_F(ImageCache, AnIconIsReadOnceAndDrawnFromTheList)
{
    ASSERT_NO_FATAL_FAILURE(Picture("icon", "RT_SIGNAL_IPVIDEO.ico", Qt::red, "ICO"));
    RESOURCE_IMAGE_CACHE cache;
    const auto signal = Signal(3, true);
    EXPECT_EQ(Draw(cache, signal, true), std::make_pair(1, QRgb(0xFF0000)));
    // The file is not read again: gone, the picture is still drawn.
    fs::remove(dir / "icon" / "RT_SIGNAL_IPVIDEO.ico");
    EXPECT_EQ(Draw(cache, signal, true), std::make_pair(1, QRgb(0xFF0000)));
    // The second draw reused the entry instead of adding another one.
    EXPECT_EQ(cache.ImageCount(), 1);
    // Without a painter nothing is drawn, and nothing is loaded again.
    EXPECT_EQ(cache.Draw(nullptr, signal, true, 0, 0), 0);
    EXPECT_EQ(cache.ImageCount(), 1);
}

TEST_F(ImageCache, ATypeWithoutAnIconDrawsNothingAndIsNotTriedAgain)
{
    RESOURCE_IMAGE_CACHE cache;
    auto wall = std::make_shared<TVK_RESOURCE>();
    wall->type = RT_WALL;
    // The first attempt fails to load the icon and reports -1; later attempts report 0.
    EXPECT_EQ(Draw(cache, wall, true).first, -1);
    // The icon appears only after the failed attempt. The cache remembers the failure, so a
    // picture added later is not seen by the same cache object.
    ASSERT_NO_FATAL_FAILURE(Picture("icon", "RT_WALL.ico", Qt::blue, "ICO"));
    EXPECT_EQ(Draw(cache, wall, true), std::make_pair(0, QRgb(0)));
    EXPECT_EQ(cache.ImageCount(), 0);
}

// Status pictures: an offline IPVIDEO signal gets "_OFF", an online one the
// plain picture, an online BRELO signal "_ON"; white is transparent.
TEST_F(ImageCache, StatusPicturesFollowTheSignalsOnlineState)
{
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_IPVIDEO.bmp", Qt::green, "BMP"));
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_IPVIDEO_OFF.bmp", Qt::gray, "BMP"));
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_BRELO_ON.bmp", Qt::yellow, "BMP"));
    // The plain BRELO picture is there to catch a wrong fallback: magenta would show up if it were
    // used for either state.
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_BRELO.bmp", Qt::magenta, "BMP"));
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_VIDEO.bmp", Qt::white, "BMP"));
    RESOURCE_IMAGE_CACHE cache;
    struct Case {
        int output;
        bool online;
        int result;
        QRgb colour;
    };
    const Case cases[] = {
        {3, false, 1, QColor(Qt::gray).rgb() & 0xFFFFFFu},
        {3, true, 1, 0x00FF00},
        {17, true, 1, 0xFFFF00},
        {17, false, 0, 0}, // no "_OFF" picture for it: nothing drawn
        {0, true, 0, 0},   // UNKNOWN: no picture
    };
    for (const auto &c : cases)
        EXPECT_EQ(Draw(cache, Signal(c.output, c.online), false), std::make_pair(c.result, c.colour))
            << c.output << " " << c.online;
    // A VIDEO signal has no status form: its picture is all mask colour.
    ASSERT_EQ(std::wstring(SignalOutput2Str(1)), L"VIDEO");
    // Result 1 with a black pixel means the picture was painted but fully masked, unlike the cases
    // with result 0 where none was found.
    EXPECT_EQ(Draw(cache, Signal(1, false), false), std::make_pair(1, QRgb(0)));
}

// A platform channel's state is its extra value "status": "off" in any
// case is offline; without that value it is online.
TEST_F(ImageCache, APlatformChannelIsOfflineOnlyWhenItsStatusSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_IPVIDEO.bmp", Qt::green, "BMP"));
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_IPVIDEO_OFF.bmp", Qt::gray, "BMP"));
    RESOURCE_IMAGE_CACHE cache;
    // The id marks a platform channel. The record says online on purpose, so only the status value
    // can lead to the gray picture.
    auto off = std::static_pointer_cast<SIGNAL_RESOURCE>(Signal(3, true, L"RT_SIGNAL.GB28181.1"));
    off->extra[L"status"] = L"off";
    EXPECT_EQ(Draw(cache, off, false), std::make_pair(1, QColor(Qt::gray).rgb() & 0xFFFFFFu));
    // The record's own online flag does not count for a platform channel.
    auto on = std::static_pointer_cast<SIGNAL_RESOURCE>(Signal(3, false, L"RT_SIGNAL.GB28181.2"));
    EXPECT_EQ(Draw(cache, on, false), std::make_pair(1, QRgb(0x00FF00)));
    on->extra[L"status"] = L"On";
    EXPECT_EQ(Draw(cache, on, false), std::make_pair(1, QRgb(0x00FF00)));
}

// The exported entry draws through the cache InitTVKExplorerHelper creates;
// without it nothing is drawn. No icon-mode argument means icon mode while
// the signal-status option is off.
TEST_F(ImageCache, DrawResImageUsesTheProcessCache)
{
    // Red for the icon and green for the status picture, so the colour tells which mode was used.
    ASSERT_NO_FATAL_FAILURE(Picture("icon", "RT_SIGNAL_IPVIDEO.ico", Qt::red, "ICO"));
    ASSERT_NO_FATAL_FAILURE(Picture("bmp", "RT_SIGNAL_IPVIDEO.bmp", Qt::green, "BMP"));
    const auto signal = Signal(3, true);
    QPainter p(&canvas);
    EXPECT_EQ(DrawResImage(&p, 0, 0, signal, nullptr), 0);
    CreateResourceImageCache();
    EXPECT_EQ(DrawResImage(&p, 0, 0, signal, nullptr), 1);
    EXPECT_EQ(canvas.pixel(8, 8) & 0xFFFFFFu, 0xFF0000u);
    // A pointer is passed so that null can mean "follow the option"; a pointed-to false asks for
    // the status picture whatever the option says.
    const bool statusMode = false;
    EXPECT_EQ(DrawResImage(&p, 16, 0, signal, &statusMode), 1);
    // The second picture starts at x 16, so its middle is at x 24.
    EXPECT_EQ(canvas.pixel(24, 8) & 0xFFFFFFu, 0x00FF00u);
    // The cache is shared by the whole process, so a test that creates it must also destroy it, or
    // a later check for drawing without a cache would fail.
    DestroyResourceImageCache();
    EXPECT_EQ(DrawResImage(&p, 0, 0, signal, nullptr), 0);
}
