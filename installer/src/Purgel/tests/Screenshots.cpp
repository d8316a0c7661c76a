// The remover's four windows on a real X server (Xvfb), kept as PNGs in
// build/artifacts/remover/ and checked by regions: sizes, the buttons and
// their colours, the bar filled to 42 %, the warning picture behind the text.
#include "windows/ProgressLink.h"
#include "windows/PurgelWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace purgel;

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "Purgel_screenshots";
        static char *argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QApplication *m_app = nullptr;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Shows the window, waits until it is exposed and painted, and grabs it
// from the screen as a user sees it.
QImage Shoot(QWidget *w, const char *file)
{
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    QImage shot;
    // Painting reaches the screen after the exposure: wait for a frame whose
    // centre is no longer the empty window.
    (void)QTest::qWaitFor(
        [&] {
            shot = w->screen()->grabWindow(w->winId()).toImage();
            return !shot.isNull() && shot.size() == w->size() && shot.pixelColor(w->width() / 2, 30) != Qt::black;
        },
        5000);
    QDir().mkpath(QStringLiteral(PURGEL_ARTIFACT_DIR));
    shot.save(QStringLiteral(PURGEL_ARTIFACT_DIR "/") + QString::fromLatin1(file));
    return shot;
}

bool Near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The share of a rectangle's pixels near `colour`.
double Share(const QImage &image, const QRect &rect, const QColor &colour)
{
    int hits = 0, all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x, ++all)
            hits += Near(image.pixelColor(x, y), colour) ? 1 : 0;
    return all ? double(hits) / all : 0;
}

const QColor kOrange(0xFF, 0x7F, 0x00);

} // namespace

TEST(PurgelScreenshots, OptionWindow)
{
    DlgPurgelOption option(QStringLiteral("Uninstall Plexa"));
    const QImage shot = Shoot(&option, "option.png");
    ASSERT_EQ(shot.size(), QSize(497, 357));
    const QRect next = option.findChild<QPushButton *>("btnNext")->geometry();
    const QRect keep = option.findChild<QPushButton *>("btnKeepUse")->geometry();
    EXPECT_EQ(next.size(), QSize(110, 32));
    EXPECT_EQ(keep.size(), QSize(110, 32));
    EXPECT_EQ(keep.left() - next.right() - 1, 11);
    EXPECT_NEAR(next.left() + (keep.right() - next.left()) / 2.0, 497 / 2.0, 1.0);
    // "狠心卸载": dark grey face, orange border and text.
    EXPECT_GT(Share(shot, next.adjusted(3, 3, -3, -3), QColor(0x20, 0x20, 0x20)), 0.6);
    EXPECT_GT(Share(shot, QRect(next.left(), next.top(), next.width(), 1), kOrange), 0.9);
    EXPECT_GT(Share(shot, next.adjusted(3, 3, -3, -3), kOrange), 0.02);
    // "继续使用": orange face with white text.
    EXPECT_GT(Share(shot, keep.adjusted(2, 2, -2, -2), kOrange), 0.6);
    EXPECT_GT(Share(shot, keep.adjusted(2, 2, -2, -2), Qt::white), 0.02);
    // The title-bar buttons at the right of the top row.
    EXPECT_EQ(option.findChild<QWidget *>("btnClose")->geometry(), QRect(465, 8, 16, 16));
    EXPECT_EQ(option.findChild<QWidget *>("btnMin")->geometry(), QRect(439, 8, 16, 16));
}

TEST(PurgelScreenshots, ProgressWindowAt42)
{
    DlgPurgelProgress progress(QStringLiteral("Uninstall Plexa"), {});
    progress.show();
    ProgressLink link(&progress);
    auto note = std::make_unique<ProgressReport>();
    note->current = 3;
    note->total = 7;
    note->text = L"Remove: /opt/plexa/bin/QCL_PlexaExplorer";
    link.PostProgress(std::move(note));
    QCoreApplication::processEvents();
    const QImage shot = Shoot(&progress, "progress.png");
    ASSERT_EQ(shot.size(), QSize(497, 357));
    auto *bar = progress.findChild<QProgressBar *>("progress");
    ASSERT_EQ(bar->value(), 42);
    const QRect r = bar->geometry();
    EXPECT_EQ(r, QRect(16, 357 - 16 - 4, 497 - 32, 4));
    const int filled = r.left() + r.width() * 42 / 100;
    EXPECT_GT(Share(shot, QRect(r.left() + 2, r.top() + 1, filled - r.left() - 6, 2), QColor(0xFF, 0x7C, 0x00)), 0.9);
    EXPECT_GT(Share(shot, QRect(filled + 6, r.top() + 1, r.right() - filled - 8, 2), QColor(0x33, 0x33, 0x33)), 0.9);
    // The two white text lines above the bar.
    EXPECT_GT(Share(shot, QRect(16, r.top() - 40, 200, 20), Qt::white), 0.01);
    EXPECT_GT(Share(shot, QRect(16, r.top() - 20, 300, 20), Qt::white), 0.01);
}

TEST(PurgelScreenshots, FinishWindow)
{
    DlgPurgelFinish finish(QStringLiteral("Uninstall Plexa"));
    const QImage shot = Shoot(&finish, "finish.png");
    ASSERT_EQ(shot.size(), QSize(496, 356));
    const QRect button = finish.findChild<QPushButton *>("btnFinish")->geometry();
    EXPECT_EQ(button, QRect((496 - 260) / 2, 356 - 50 - 36, 260, 36));
    EXPECT_GT(Share(shot, button.adjusted(4, 4, -4, -4), kOrange), 0.6);
    EXPECT_GT(Share(shot, button.adjusted(4, 4, -4, -4), Qt::white), 0.005);
    // The success emblem above it.
    EXPECT_GT(Share(shot, QRect(200, 80, 96, 100), kOrange), 0.05);
}

TEST(PurgelScreenshots, WarningBox)
{
    DlgPurgelWarning box(nullptr, QStringLiteral("Plexa"), QStringLiteral("错误"),
                         QStringLiteral("删除文件失败，请先停止plexa再进行卸载"), false);
    const QImage shot = Shoot(&box, "warning.png");
    ASSERT_EQ(shot.size(), QSize(460, 168));
    // The warning sign of the picture at the left of the message.
    EXPECT_GT(Share(shot, QRect(28, 60, 24, 28), kOrange), 0.4);
    const QRect ok = box.findChild<QWidget *>("btnOK")->geometry();
    EXPECT_EQ(ok, QRect(362, 168 - 20 - 30, 94, 30));
    EXPECT_GT(Share(shot, ok.adjusted(3, 3, -3, -3), kOrange), 0.5);
    const QRect msg = box.findChild<QWidget *>("lblMsg")->geometry();
    EXPECT_GT(Share(shot, msg, Qt::white), 0.01);
    EXPECT_GT(Share(shot, msg, QColor(0x2D, 0x2E, 0x39)), 0.5);
}
