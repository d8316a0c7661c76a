// The pane's search box under the offscreen platform: its skin look (the
// 3-pixel border, the background, the text, the browse button's face and
// picture or "..."), and the search message posted to the dialog that
// holds it on Enter's release and on a click of the button, not elsewhere.
#include "SignalTestSupport.h"

#include "pane/SignalDlg.h"
#include "search/SearchEditCtrl.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QTest>

#include <filesystem>

using namespace signaltest;
using namespace signalplugin;

namespace {

// A dialog that counts the search messages it receives.
class Holder : public CSUIDialog {
public:
    Holder() : CSUIDialog(nullptr, 0) {}
    int searches = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType() &&
            static_cast<ui::WindowMessageEvent *>(e)->message == CSearchEditCtrl::kSearchMessage) {
            ++searches;
            return true;
        }
        return CSUIDialog::event(e);
    }
};

QRgb Skin(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)).rgb(); }

class SearchEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        holder = std::make_unique<Holder>();
        holder->resize(320, 60);
        box = new CSearchEditCtrl(holder->Client());
        box->setGeometry(10, 10, 240, 24);
        holder->show();
    }
    std::unique_ptr<Holder> holder;
    CSearchEditCtrl *box = nullptr;
};

TEST_F(SearchEdit, TheSkinsBorderBackgroundTextAndTheBrowseButton)
{
    EXPECT_EQ(box->BorderColour(), ui::GlobalManager::GetTextColorRef(L"clr_border_4"));
    EXPECT_EQ(box->BackgroundColour(), ui::GlobalManager::GetTextColorRef(L"clr_lbl_bk_noraml"));
    EXPECT_EQ(box->TextColour(), ui::GlobalManager::GetTextColorRef(L"clr_txt_noraml"));
    // The program's folder holds the skin's pictures; the test's lies elsewhere.
    box->SetBrowseImage(QPixmap(QStringLiteral(PLEXA_RUNTIME_DIR "/Skin/signal/3026.png")));
    ASSERT_FALSE(box->BrowseImage().isNull()) << "the browse picture of the skin";
    box->setText(QStringLiteral("WWWW"));
    const QImage shot = box->grab().toImage();
    std::filesystem::create_directories(PLEXA_RUNTIME_DIR "/../artifacts/signal");
    shot.save(QStringLiteral(PLEXA_RUNTIME_DIR "/../artifacts/signal/search_box.png"));
    const int w = shot.width(), h = shot.height();
    const QRgb border = Skin(L"clr_border_4"), back = Skin(L"clr_lbl_bk_noraml"), text = Skin(L"clr_txt_noraml");
    // Three pixels of border on every side.
    for (int i = 0; i < CSearchEditCtrl::kBorder; ++i) {
        EXPECT_EQ(shot.pixel(i, h / 2), border) << i;
        EXPECT_EQ(shot.pixel(w - 1 - i, h / 2), border) << i;
        EXPECT_EQ(shot.pixel(w / 3, i), border) << i;
        EXPECT_EQ(shot.pixel(w / 3, h - 1 - i), border) << i;
    }
    // The background inside the border and the text in its colour.
    const QRect button = box->BrowseButtonRect();
    EXPECT_EQ(shot.pixel(button.left() - 2, CSearchEditCtrl::kBorder + 1), back);
    int textPixels = 0;
    for (int x = CSearchEditCtrl::kBorder; x < button.left(); ++x)
        for (int y = CSearchEditCtrl::kBorder; y < h - CSearchEditCtrl::kBorder; ++y)
            textPixels += uitest::Near(shot.pixel(x, y), text, 40) ? 1 : 0;
    EXPECT_GT(textPixels, 10) << "the text in the skin's text colour";
    // The button: a plain face of the background with the picture on it.
    EXPECT_EQ(shot.pixel(button.left(), button.top()), back);
    EXPECT_EQ(shot.pixel(button.right(), button.bottom()), back);
    int picture = 0;
    for (int x = button.left(); x <= button.right(); ++x)
        for (int y = button.top(); y <= button.bottom(); ++y)
            picture += shot.pixel(x, y) != back ? 1 : 0;
    EXPECT_GT(picture, 10) << "the browse picture";

    // Without a picture the button shows "..." in the text colour.
    box->SetBrowseImage(QPixmap());
    const QImage plain = box->grab().toImage();
    const QRect dots = box->BrowseButtonRect();
    int dotPixels = 0;
    for (int x = dots.left(); x <= dots.right(); ++x)
        for (int y = dots.top(); y <= dots.bottom(); ++y)
            dotPixels += uitest::Near(plain.pixel(x, y), text, 60) ? 1 : 0;
    EXPECT_GT(dotPixels, 2) << "\"...\"";
    EXPECT_EQ(plain.pixel(dots.left(), dots.top()), back);
}

TEST_F(SearchEdit, EnterAndTheButtonPostTheSearchToTheHoldingDialog)
{
    struct Case {
        const char *what;
        std::function<void()> act;
        int posts;
    } cases[] = {
        {"Enter", [&] { QTest::keyClick(box, Qt::Key_Return); }, 1},
        {"keypad Enter", [&] { QTest::keyClick(box, Qt::Key_Enter); }, 1},
        {"another key", [&] { QTest::keyClick(box, Qt::Key_A); }, 0},
        {"the button", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, box->BrowseButtonRect().center()); }, 1},
        {"the text area", [&] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }, 0},
        {"pressed on the button, released off it",
         [&] {
             QTest::mousePress(box, Qt::LeftButton, {}, box->BrowseButtonRect().center());
             QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
         },
         0},
    };
    for (const auto &c : cases) {
        const int before = holder->searches;
        c.act();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(holder->searches - before, c.posts) << c.what;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone again";
}

// In the pane the box's message is the pane's search.
class SearchEditInPane : public StoreFixture {};

TEST_F(SearchEditInPane, ThePanesBoxRunsThePanesSearch)
{
    CSignalDlg pane;
    ASSERT_TRUE(pane.Create());
    CSearchEditCtrl *search = pane.SearchBox();
    ASSERT_NE(search, nullptr);
    pane.resize(300, 400);
    pane.show();
    search->clear();
    pane.SearchTree()->show();
    ASSERT_TRUE(pane.SearchTree()->isVisible());
    search->OnBrowse();
    ASSERT_TRUE(SpinUntil([&] { return !pane.SearchTree()->isVisible(); }))
        << "an empty box brings the signal tree back";
}

} // namespace
