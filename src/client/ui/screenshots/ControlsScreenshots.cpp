// Screenshots of the calendar dropped down under a date field, the three
// slider looks with their values, the volume row and the IP address field,
// taken from the X server's screen under Xvfb (build/artifacts/ui/).
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QDateTimeEdit>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the rectangle, given in global coordinates, from the whole screen rather than from one
// widget (window id 0), so a separate window such as the dropped-down calendar is in the picture
// too. The widget only tells which screen to read. The fixed RGB32 format gives the pixel checks
// the same layout on any display depth.
QImage ControlsGrab(const QRect &screenRect, QWidget *any)
{
    // qWait keeps the event loop running, so paint events still pending are handled before the
    // screen is read; a plain sleep would leave them waiting.
    QTest::qWait(300);
    return any->screen()
        ->grabWindow(0, screenRect.x(), screenRect.y(), screenRect.width(), screenRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A failed ASSERT leaves only this helper: the test is marked as failed, but its caller goes on to
// the pixel checks.
void ControlsSave(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Counts the pixels in the rectangle that are not near the background colour, which shows that
// something was drawn without fixing its exact shape. The rectangle is cut to the image, so one
// partly outside is counted only where it overlaps, and one wholly outside gives 0. QRect's right
// and bottom are inclusive, hence the <= in both loops.
int ControlsInk(const QImage &image, const QRect &r, QRgb bk)
{
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x)
            n += uitest::Near(image.pixel(x, y), bk, 40) ? 0 : 1;
    return n;
}

} // namespace

TEST(ControlsScreenshots, CalendarDroppedDownUnderItsDateField)
{
    uitest::App();
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Date"));
    dlg.resize(320, 300);
    auto *edit = new QDateTimeEdit(QDate(2024, 3, 5), dlg.Client());
    edit->setGeometry(150, 10, 150, 26);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CSUIMonthCalCtrl cal;
    cal.SetUILanguage(L"en");
    cal.SetToday(QDate(2024, 3, 5));
    cal.InitWin(edit);
    cal.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cal));
    // The union's top-left corner becomes pixel (0, 0) of the shot, so every global position below
    // has area.topLeft() subtracted before it is used.
    const QRect area = dlg.geometry().united(cal.geometry());
    const QImage shot = ControlsGrab(area, &dlg);
    ControlsSave(shot, "calendar_dropdown.png");
    const QRect calOnShot = cal.geometry().translated(-area.topLeft());
    // Under the field, right-aligned; its body in the skin and day numbers drawn.
    const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    EXPECT_EQ(cal.geometry().right(), field.right());
    // The background is sampled two pixels inside the cell's corner, and the counted area is
    // shrunk by the same two pixels, so a line along the cell's edge does not pass for a day
    // number.
    EXPECT_GT(ControlsInk(shot, cal.DayCellRect(2, 3).translated(calOnShot.topLeft()).adjusted(2, 2, -2, -2),
                          shot.pixel(calOnShot.left() + cal.DayCellRect(2, 3).left() + 2,
                                     calOnShot.top() + cal.DayCellRect(2, 3).top() + 2)),
              5);
    EXPECT_GT(ControlsInk(shot, cal.TitleRect().translated(calOnShot.topLeft()), qRgb(33, 33, 33)), 20) << "title";
    cal.UnShow();
}

TEST(ControlsScreenshots, SlidersVolumeRowAndIpField)
{
    uitest::App();
    CSUIAutoChangeInstance libraryTexts;
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Controls"));
    dlg.resize(420, 250);
    QWidget *c = dlg.Client();
    auto *plain = new CSUISlider(c);
    plain->setGeometry(20, 20, 260, 30);
    plain->setRange(0, 100);
    plain->setValue(60);
    auto *buddy = new CSUIStatic(c);
    buddy->setGeometry(290, 20, 60, 30);
    plain->SetBuddy(buddy);
    plain->SetValToBuddy();
    auto *two = new CSUISliderCustom1(c);
    two->setGeometry(20, 60, 260, 30);
    two->setRange(0, 100);
    two->setValue(35);
    auto *temperature = new CSUISliderCustom2(c);
    temperature->setGeometry(20, 100, 260, 50);
    // The range comes before the value: Qt sliders clamp a value to the current range, so -5 set
    // under the default 0 to 99 would end up as 0.
    temperature->setRange(-20, 40);
    temperature->setValue(-5);
    auto *volume = new CAudioCtrl(AudioValue_t{0, 0, 100, 40}, 0, 0x343434, nullptr, nullptr, c);
    volume->setGeometry(20, 165, 300, 26);
    volume->RefreshAudioValue(AudioValue_t{0, 0, 100, 40}, 0, true);
    auto *ip = new CSUIIpAddress(c);
    ip->setGeometry(20, 200, 140, 24);
    ip->SetAddress(192, 168, 0, 1);
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QImage shot = ControlsGrab(dlg.geometry(), &dlg);
    ControlsSave(shot, "sliders_volume.png");
    const QPoint origin = dlg.Client()->geometry().topLeft();
    // Turns a widget's place in the client area into shot coordinates; the shot starts at
    // dlg.geometry(), which leaves out the window manager's frame.
    auto at = [&](QWidget *w) { return QRect(origin + w->geometry().topLeft(), w->size()); };
    const QRgb body = qRgb(52, 52, 52);
    EXPECT_GT(ControlsInk(shot, at(plain), body), 40) << "plain slider";
    EXPECT_GT(ControlsInk(shot, at(buddy), body), 10) << "its buddy's number";
    EXPECT_GT(ControlsInk(shot, at(two), body), 40) << "two-colour slider";
    // The temperature text above the thumb.
    EXPECT_GT(ControlsInk(shot, at(temperature).adjusted(0, 0, 0, -30), body), 20) << "-5℃";
    EXPECT_EQ(temperature->ValueText(), QString::fromUtf8("-5\u2103"));
    EXPECT_GT(ControlsInk(shot, at(volume), body), 100) << "volume row";
    EXPECT_GT(ControlsInk(shot, at(ip), body), 40) << "address";
}
