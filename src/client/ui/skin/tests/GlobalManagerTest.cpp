// The skin manager: global.xml, colours, fonts, paths, DPI and the image cache.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Image.h>
#include <QCL_SoftwareUI/Types.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <fstream>

namespace {

// Writes themes/global.xml under a temporary folder and starts the manager on it.
struct SkinFolder {
    QTemporaryDir dir;
    std::wstring Folder() const { return dir.path().toStdWString() + L"/"; }
    void Write(const std::string &xml) const
    {
        QDir(dir.path()).mkpath(QStringLiteral("themes"));
        std::ofstream(dir.filePath(QStringLiteral("themes/global.xml")).toStdString()) << xml;
    }
};

std::string Skin(const std::string &fonts, const std::string &colours)
{
    return "<?xml version=\"1.0\"?><Skin version=\"1\"><Global><Font>" + fonts + "</Font><Color>" + colours +
           "</Color></Global></Skin>";
}

// Puts the library's own skin back after a test changed the tables.
struct RestoreSkin {
    ~RestoreSkin()
    {
        ui::DpiManager::GetInstance()->ResetForTest();
        ui::DpiManager::SetMainMonitorDpiProvider({});
        ui::GlobalManager::Shutdown();
        ui::GlobalManager::Startup(uitest::RuntimeDir(), false, L"themes", L"lang/zh_CN");
    }
};

TEST(GlobalManager, ReadsColoursAndFontsFromGlobalXml)
{
    uitest::App();
    RestoreSkin restore;
    SkinFolder skin;
    skin.Write(Skin("<item id=\"1\" name=\"Sans\" size=\"12\" bold=\"1\"/>"
                    "<item id=\"2\" name=\"Sans\" size=\"13\" bold=\"TRUE\"/>"
                    "<item id=\"3\" name=\"First\" size=\"10\"/><item id=\"3\" name=\"Second\" size=\"20\"/>",
                    "<item name=\"clr_marked\" value=\"#FF336699\"/>"
                    "<item name=\"clr_unmarked\" value=\"FF336699\"/>"
                    "<item name=\"clr_twice\" value=\"#FF000001\"/><item name=\"clr_twice\" value=\"#FF000002\"/>"
                    "<item name=\"clr_empty\" value=\"\"/>"));
    ui::GlobalManager::Shutdown();
    ui::GlobalManager::Startup(skin.Folder(), false, L"themes", L"lang");

    struct ColourCase {
        const wchar_t *key;
        std::uint32_t argb;
        std::uint32_t colorRef;
    };
    const ColourCase colours[] = {
        {L"clr_marked", 0xFF336699, 0x00996633},
        {L"clr_unmarked", 0x0F336699, 0x00996633}, // the first digit is taken for the marker
        {L"clr_twice", 0xFF000002, 0x00020000},    // the later item wins
        {L"clr_empty", 0, 0},                      // nothing past the value's end is read
    };
    for (const ColourCase &c : colours) {
        EXPECT_EQ(ui::GlobalManager::GetTextColor(c.key), c.argb) << QString::fromWCharArray(c.key).toStdString();
        EXPECT_EQ(ui::GlobalManager::GetTextColorRef(c.key), c.colorRef);
    }
    // An unknown key answers 0 and is then in the table. The table is the
    // process's and outlives a Shutdown: each run of this test asks a key of
    // its own.
    static int run = 0;
    const std::wstring unknown = L"clr_unknown_key_" + std::to_wstring(++run);
    EXPECT_FALSE(ui::GlobalManager::HasTextColor(unknown));
    EXPECT_EQ(ui::GlobalManager::GetTextColor(unknown), 0u);
    EXPECT_TRUE(ui::GlobalManager::HasTextColor(unknown));

    ASSERT_NE(ui::GlobalManager::GetTFontInfo(1), nullptr);
    EXPECT_FALSE(ui::GlobalManager::GetTFontInfo(1)->bold); // "1" is not "true"
    EXPECT_TRUE(ui::GlobalManager::GetTFontInfo(2)->bold);  // "TRUE" is
    EXPECT_EQ(ui::GlobalManager::GetFont(2)->pixelSize(), 13);
    EXPECT_EQ(ui::GlobalManager::GetTFontInfo(3)->name, L"First"); // the first font of an id stays
    EXPECT_EQ(ui::GlobalManager::GetTFontInfo(3)->size, 10);
    EXPECT_EQ(ui::GlobalManager::GetFont(99), nullptr);
}

TEST(GlobalManager, MissingOrMalformedSkinRunsWithoutFontsAndColours)
{
    uitest::App();
    RestoreSkin restore;
    for (const char *content : {"", "<Skin><Global><Font><item id=\"1\""}) {
        SkinFolder skin;
        if (*content)
            skin.Write(content);
        ui::GlobalManager::Shutdown();
        ui::GlobalManager::Startup(skin.Folder(), false, L"themes", L"lang");
        EXPECT_EQ(ui::GlobalManager::FontCount(), 0u);
        EXPECT_EQ(ui::GlobalManager::GetDefaultFont(), nullptr);
        EXPECT_EQ(ui::GlobalManager::GetTextColor(L"clr_never_defined"), 0u);
        EXPECT_NE(ui::GlobalManager::GetRenderFactory(), nullptr);
    }
}

TEST(GlobalManager, ResourcePathGetsOneSeparator)
{
    uitest::App();
    const std::wstring old = ui::GlobalManager::GetResourcePath();
    const struct {
        const wchar_t *in, *out;
    } cases[] = {{L"/opt/skin", L"/opt/skin/"}, {L"/opt/skin/", L"/opt/skin/"}, {L"C:\\skin\\", L"C:\\skin\\"}, {L"", L""}};
    for (const auto &c : cases) {
        ui::GlobalManager::SetResourcePath(c.in);
        EXPECT_EQ(ui::GlobalManager::GetResourcePath(), c.out);
    }
    ui::GlobalManager::SetResourcePath(old);
}

TEST(GlobalManager, AdaptationScalesFontsByTheMainMonitorsDpi)
{
    uitest::App();
    RestoreSkin restore;
    SkinFolder skin;
    skin.Write(Skin("<item id=\"7\" name=\"Sans\" size=\"12\"/>", ""));
    ui::DpiManager::SetMainMonitorDpiProvider([] { return 144u; });
    ui::GlobalManager::Shutdown();
    ui::GlobalManager::Startup(skin.Folder(), true, L"themes", L"lang");
    EXPECT_EQ(ui::DpiManager::GetInstance()->GetScale(), 150u);
    ASSERT_NE(ui::GlobalManager::GetTFontInfo(7), nullptr);
    EXPECT_EQ(ui::GlobalManager::GetTFontInfo(7)->size, 18);
}

TEST(GlobalManager, ImageCacheSharesWhileHeldAndForgetsAfterTheLastOwner)
{
    uitest::App();
    const std::wstring name = L"Skin\\common\\icon\\ico_warn.png";
    std::shared_ptr<ui::ImageInfo> first = ui::GlobalManager::GetImage(name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nX, 34);
    EXPECT_EQ(ui::GlobalManager::GetImage(name).get(), first.get());
    EXPECT_TRUE(ui::GlobalManager::IsImageCached(name));
    first.reset();
    EXPECT_FALSE(ui::GlobalManager::IsImageCached(name));
    EXPECT_TRUE(ui::GlobalManager::GetImage(name));
    EXPECT_FALSE(ui::GlobalManager::GetImage(L"Skin\\common\\no_such.png"));
}

TEST(GlobalManager, DestroyingAnOldImageKeepsTheNewerEntryOfItsPath)
{
    uitest::App();
    const std::wstring name = L"Skin\\common\\icon\\ico_remind.png";
    std::shared_ptr<ui::ImageInfo> old = ui::GlobalManager::GetImage(name);
    ASSERT_TRUE(old);
    // Another image cached under the same path while the old one lives on.
    std::shared_ptr<ui::ImageInfo> newer(ui::ImageInfo::LoadImageW(old->sImageFullPath).release(),
                                         &ui::GlobalManager::OnImageInfoDestroy);
    ui::GlobalManager::AddImageCached(newer);
    old.reset();
    EXPECT_EQ(ui::GlobalManager::IsImageCached(name).get(), newer.get());
}

} // namespace

// GetDlgItem finds a control at any depth, the one nearest the parent first
// where two share an id.
TEST(GlobalManager, DlgItemIsTheNearestWidgetWithTheId)
{
    uitest::App();
    QWidget dialog;
    auto *panel = new QWidget(&dialog);
    auto *deep = new QWidget(panel);
    auto *direct = new QWidget(&dialog); // made after the panel's subtree
    auto *onlyDeep = new QWidget(deep);
    ui::SetCtrlId(deep, 7);
    ui::SetCtrlId(direct, 7);
    ui::SetCtrlId(onlyDeep, 9);
    ui::SetCtrlId(panel, 3);
    const struct {
        const QWidget *parent;
        int id;
        QWidget *found;
    } cases[] = {{&dialog, 7, direct}, {&dialog, 9, onlyDeep}, {&dialog, 3, panel},
                 {panel, 7, deep},     {&dialog, 42, nullptr}, {nullptr, 7, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(ui::GetDlgItem(c.parent, c.id), c.found) << c.id;
}

// PlaceControl sets parent, rectangle and id; a control placed again under its
// own parent stays there as it is (shown or not), one placed under another
// parent moves there.
TEST(GlobalManager, PlaceControlReparentsOnlyWhenItChangesSomething)
{
    uitest::App();
    QWidget first, second;
    auto *w = new QWidget(&first);
    uitest::EventCounter changes(QEvent::ParentChange);
    w->installEventFilter(&changes);

    ui::PlaceControl(w, &first, QRect(1, 2, 30, 40), 11);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(w->parentWidget(), &first);
    EXPECT_EQ(w->geometry(), QRect(1, 2, 30, 40));
    EXPECT_EQ(ui::GetCtrlId(w), 11);

    ui::PlaceControl(w, &second, QRect(5, 6, 7, 8), 12);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(w->parentWidget(), &second);
    EXPECT_EQ(w->geometry(), QRect(5, 6, 7, 8));
    EXPECT_EQ(ui::GetCtrlId(w), 12);

    second.show();
    w->show();
    ASSERT_TRUE(w->isVisible());
    ui::PlaceControl(w, &second, QRect(9, 9, 7, 8), 13);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(9, 9, 7, 8));
    EXPECT_EQ(ui::GetCtrlId(w), 13);
    // Moved from a shown parent to another: hidden until shown again.
    ui::PlaceControl(w, &first, QRect(1, 2, 30, 40), 11);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(w->isVisible());

    ui::PlaceControl(nullptr, &second, QRect(), 1); // nothing to place: no crash
}
