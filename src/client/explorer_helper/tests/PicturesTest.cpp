// Pictures, Base64 images, the clipboard and the drag-and-drop formats.
#include <QCL_PlexaExplorerHelper/Pictures.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The clipboard needs the host's application object (offscreen here).
QGuiApplication &App()
{
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the program ends with it.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return *app;
}

TEST(DragDropFormats, OneFormatPerGuidNamedByProcessAndGuid)
{
    const GUID a{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
    const GUID b{0xE4274357, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
    const std::uint32_t fa = GetDragDropFormatFromHelper(a);
    EXPECT_GE(fa, 0xC000u);
    EXPECT_EQ(GetDragDropFormatFromHelper(a), fa);
    EXPECT_NE(GetDragDropFormatFromHelper(b), fa);
    EXPECT_EQ(ClipboardFormatMimeType(fa), L"application/x-qt-windows-mime;value=\"" +
                                               std::to_wstring(QCoreApplication::applicationPid()) +
                                               L".e4274356-8e7a-40bc-8b97-4c954e594efe\"");
    EXPECT_EQ(RegisterClipboardFormatW(std::to_wstring(QCoreApplication::applicationPid()) +
                                       L".e4274356-8e7a-40bc-8b97-4c954e594efe"),
              fa);
    EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);
    EXPECT_EQ(ClipboardFormatMimeType(0x1234), L"");
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        App(); // icons need it
        char pattern[] = "/tmp/qcl-skin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "bmp");
        fs::create_directories(dir / "icon");
        SetSkinFolderForTest(dir.wstring());
    }
    void TearDown() override
    {
        SetSkinFolderForTest(L"");
        SetBase64ImageLimit(32u << 20);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(Pictures, FileNamesFromTypeOutputAudioPreviewAndOffline)
{
    QImage bmp(4, 3, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "bmp" / "RT_SIGNAL_BRELO_AUDIO_PRE_offline.bmp").string())));
    ASSERT_EQ(std::wstring(SignalOutput2Str(17)), L"BRELO");
    const QImage loaded = LoadTVKBmpFromHelper2(RT_SIGNAL, 17, true, true, true, true);
    EXPECT_EQ(loaded.size(), QSize(4, 3));
    EXPECT_TRUE(LoadTVKBmpFromHelper(RT_SIGNAL, 17, true, true, true).isNull());
    EXPECT_TRUE(LoadBitmapFromHelper(nullptr, nullptr, nullptr, false).isNull());

    ASSERT_TRUE(bmp.save(QString::fromStdString((dir / "icon" / "RT_WALL.ico").string()), "ICO"));
    EXPECT_FALSE(LoadVWAIconFromHelper(RT_WALL, 17, false).isNull());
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
    QImage back(2, 2, QImage::Format_RGB32);
    LoadImageFromBase64(text.c_str(), int(text.size()), &back);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_NEAR(back.pixelColor(5, 5).red(), 200, 8);
    const std::wstring url = L"data:image/jpeg;base64," + text;
    QImage fromUrl;
    LoadImageFromBase64(url.c_str(), int(url.size()), &fromUrl);
    EXPECT_EQ(fromUrl, back);

    // Text that decodes to nothing empties the image.
    LoadImageFromBase64(L"!!!!", 4, &back);
    EXPECT_TRUE(back.isNull());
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
    SetBase64ImageLimit(text.size() / 4 * 3 - 1);
    QImage out(1, 1, QImage::Format_RGB32);
    LoadImageFromBase64(text.c_str(), int(text.size()), &out);
    EXPECT_TRUE(out.isNull());
    SetBase64ImageLimit(text.size() / 4 * 3);
    LoadImageFromBase64(text.c_str(), int(text.size()), &out);
    EXPECT_EQ(out.size(), QSize(64, 64));
}

TEST_F(Pictures, AlphaComesOutPremultiplied)
{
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
    const QRgb raw = reinterpret_cast<const QRgb *>(out.constScanLine(0))[0];
    EXPECT_EQ(qBlue(raw), 100);
    EXPECT_EQ(qGreen(raw), 50);
    EXPECT_EQ(qRed(raw), 25);
    EXPECT_EQ(qAlpha(raw), 128);
}

TEST(Clipboard, ResourceIdsAsText)
{
    TVK_RESOURCE r(L"RT_SIGNAL.7", 3, L"Camera 7", 0);
    std::wstring text;
    CopyResToString(&r, false, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7");
    CopyResToString(&r, true, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7\r\nRT_SIGNAL.7\t\t\tCamera 7");
    CopyResToString(nullptr, true, text);
    EXPECT_EQ(text, L"RT_SIGNAL.7\r\nRT_SIGNAL.7\t\t\tCamera 7");

    App();
    CopyResToClipboard(nullptr, &r, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_SIGNAL.7\t\t\tCamera 7");
    EXPECT_EQ(CopyToClipboard(nullptr, L"x", 0), 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(CopyStrToClipboard(nullptr, L"RT_MODE.1"), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_MODE.1");
}

} // namespace
