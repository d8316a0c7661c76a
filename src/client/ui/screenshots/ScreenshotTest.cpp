// Screenshots of a skinned dialog holding every button look, a label, edits,
// a box and an image control, and of a Yes/No/Cancel warning box, taken from
// the X server's screen under Xvfb and saved in build/artifacts/ui/. The
// checks look for what a user must see, not for exact pixels.
#include <QCL_SoftwareUI/DrawHelper.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QApplication>

namespace {

// Window id 0 grabs from the screen itself, so the picture holds what the X server shows at that
// place, including anything lying over the window. w must be a top-level widget, because the
// geometry of a child is relative to its parent and would cut out the wrong area. RGB32 gives the
// colour checks opaque pixels.
QImage GrabFromScreen(QWidget *w)
{
    QTest::qWait(200); // let the X server show the painted window
    QScreen *screen = w->screen();
    const QRect g = w->geometry();
    return screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// ASSERT_TRUE returns from the function it stands in, so Save must return void, and a failed save
// is recorded while the calling test runs on.
void Save(const QImage &image, const char *name)
{
    // mkpath also succeeds when the folder is already there, so the tests can run in any order.
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Pixels inside r that differ clearly from the colour bk.
int InkPixels(const QImage &image, const QRect &r, QRgb bk)
{
    int n = 0;
    // QRect::right() and bottom() are the last pixels inside the rectangle, hence <=. The limits
    // clip r to the image, so pixel() is not asked for a point outside it, and a rectangle wholly
    // outside counts 0.
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x) {
            if (!uitest::Near(image.pixel(x, y), bk, 40))
                ++n;
        }
    }
    return n;
}

// The controls are placed in coordinates of Client(), not of the dialog, so a test must add the
// client area's origin before it looks for one in a screenshot.
class ShowcaseDialog : public CSUIDialog {
public:
    ShowcaseDialog() : CSUIDialog(nullptr, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX)
    {
        setWindowTitle(QStringLiteral("Skinned dialog"));
        resize(520, 330);
        QWidget *c = Client();
        push = (new CSUIButton(c))->CreatePushButton(QRect(20, 20, 94, 30), c, 1001, L"Push", ui::BS_PUSHBUTTON);
        check = (new CSUIButton(c))->CreateCheckBox(QRect(130, 20, 110, 30), c, 1002, L"Check box", ui::BS_AUTOCHECKBOX);
        check->SetCheck(true);
        radio1 = (new CSUIButton(c))->CreateRadioButton(QRect(250, 20, 100, 30), c, 1003, L"Radio A",
                                                         ui::BS_AUTORADIOBUTTON, true);
        radio2 = (new CSUIButton(c))->CreateRadioButton(QRect(360, 20, 100, 30), c, 1004, L"Radio B",
                                                         ui::BS_AUTORADIOBUTTON, false);
        radio1->SetCheck(true);
        toggle = (new CSUIButton(c))->CreateCheckBox(QRect(20, 64, 80, 28), c, 1005, L"On:Off", ui::BS_AUTOCHECKBOX);
        // 20 + 80 + 10 puts the left edge at 110, ten pixels right of the first toggle, which
        // covers 20 to 99. This one is checked and the first is not, so the picture shows both
        // states.
        toggle2 = (new CSUIButton(c))->CreateCheckBox(QRect(20 + 80 + 10, 64, 80, 28), c, 1008, L"On:Off", ui::BS_AUTOCHECKBOX);
        toggle2->SetToggle(true);
        toggle2->SetCheck(true);
        toggle->SetToggle(true);
        // The two segments touch: this one covers x 220 to 309 and the next starts at 310.
        segment1 = (new CSUIButton(c))->CreateRadioButton(QRect(220, 64, 90, 28), c, 1006, L"Wall", ui::BS_AUTORADIOBUTTON, true);
        segment2 = (new CSUIButton(c))->CreateRadioButton(QRect(310, 64, 90, 28), c, 1007, L"Screen", ui::BS_AUTORADIOBUTTON, false);
        for (CSUIButton *s : {segment1, segment2}) {
            s->SetRadioBtnStyle(2, L"", 0, 101210, false);
            s->SetNormalRcSplit(ui::CRect(1, 1, 1, 1));
            s->SetBkStateClr(4, L"clr_btn_bk_selected");
        }
        segment1->SetCheck(true);
        label = new CSUIStatic(c);
        label->CreateStatic(QRect(20, 110, 120, 26), c, 1010, L"Device name", ui::WS_CHILD | ui::WS_VISIBLE);
        edit = (new CSUIEdit(c))->CreateEdit(QRect(150, 108, 200, 30), c, 1011, L"", 0x54010000);
        // The edit was created with empty text, which leaves its place to the cue text.
        edit->SetCueBanner(L"Enter a name");
        edit->SetAlignText(4);
        disabled = (new CSUIEdit(c))->CreateEdit(QRect(360, 108, 140, 30), c, 1012, L"secret", 0x54010000 | ui::ES_PASSWORD);
        disabled->SetEnable(false);
        box = new CSUIBox(c);
        box->CreateBox(QRect(20, 160, 300, 150), c, 1013, L"Connection", ui::WS_CHILD | ui::WS_VISIBLE);
        image = new CSUIImage(c);
        image->CreateImgCtrl(QRect(340, 170, 34, 34), c, 1014, L"Skin\\common\\icon\\ico_question.png",
                             ui::WS_CHILD | ui::WS_VISIBLE);
    }
    // These have no initializers; the constructor body sets them all, and the tests use them while
    // the dialog lives.
    CSUIButton *push, *check, *radio1, *radio2, *toggle, *toggle2, *segment1, *segment2;
    CSUIStatic *label;
    CSUIEdit *edit, *disabled;
    CSUIBox *box;
    CSUIImage *image;
};

TEST(Screenshots, SkinnedDialogShowsCaptionButtonsAndControls)
{
    // A QWidget cannot be built before the QApplication exists, so this call comes ahead of the
    // dialog.
    uitest::App();
    ShowcaseDialog dlg;
    dlg.move(100, 100);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QImage shot = GrabFromScreen(&dlg);
    Save(shot, "skinned_dialog.png");
    // The checks below use widget coordinates as pixel positions in the shot, which holds when
    // both have the same size, that is, without display scaling.
    ASSERT_EQ(shot.size(), dlg.size());

    // The 35-pixel caption band in the caption picture's colours.
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    const QImage &frame = helper.ActiveFrameImage();
    ASSERT_FALSE(frame.isNull());
    // The shot and the caption picture are compared at the same point. Column 200 lies right of
    // the area searched for the title below, x 36 to 155, so text there does not disturb the
    // colours.
    for (int y : {5, 17, 30})
        EXPECT_TRUE(uitest::Near(shot.pixel(200, y), frame.pixel(200, y), 12)) << "caption row " << y;
    // Below the caption the body colour RGB(52, 52, 52).
    EXPECT_TRUE(uitest::Near(shot.pixel(shot.width() / 2, shot.height() - 8), qRgb(52, 52, 52), 4));

    // The close button's cell at its rectangle: W - 30 .. W - 4, 4 .. 30.
    const int w = shot.width();
    // The background is taken from the shot itself, left of the caption buttons: at a width of 520
    // this is x 420, while the close button's cell covers 490 to 515.
    const QRgb captionBk = shot.pixel(w - 60 - 40, 17);
    EXPECT_GT(InkPixels(shot, QRect(w - 30, 4, 26, 26), captionBk), 10);
    // Caption text starts right of the 16-pixel icon.
    EXPECT_GT(InkPixels(shot, QRect(36, 8, 120, 20), shot.pixel(300, 17)), 20);

    // The shot starts at the dialog's top left corner, so a control's place in it is the client
    // origin plus its own position. This holds for direct children of Client(), as the controls
    // here are.
    const QPoint origin = dlg.Client()->geometry().topLeft();
    auto at = [&](QWidget *wid) { return QRect(origin + wid->geometry().topLeft(), wid->size()); };
    EXPECT_GT(InkPixels(shot, at(dlg.label), qRgb(52, 52, 52)), 20) << "label text";
    // The label draws no box: its corner stays the dialog's fill.
    EXPECT_TRUE(uitest::Near(shot.pixel(at(dlg.label).topLeft() + QPoint(1, 1)), qRgb(52, 52, 52), 4));
    const QRect push = at(dlg.push);
    // Cutting 8 and 6 pixels off the sides leaves 78 x 18 of the 94 x 30 button, without its
    // border. The background is the button's own face, 4 pixels in from its left edge, so what
    // counts is the text.
    EXPECT_GT(InkPixels(shot, push.adjusted(8, 6, -8, -6), shot.pixel(push.left() + 4, push.center().y())), 20)
        << "push button text";
    EXPECT_GT(InkPixels(shot, at(dlg.check), qRgb(52, 52, 52)), 40) << "check box";
    EXPECT_GT(InkPixels(shot, at(dlg.edit), qRgb(52, 52, 52)), 40) << "edit with its placeholder";
}

TEST(Screenshots, WarningBoxShowsIconAndThreeButtonsAtTheBottomRight)
{
    uitest::App();
    CSUIAutoChangeInstance change;
    CMsgBoxDlg box;
    box.SetTheTitle(L"PlexaExplorer");
    box.SetTheContent(L"The wall layout was changed. Save the changes before closing?");
    box.SetType(ui::MB_YESNOCANCEL | ui::MB_ICONWARNING);
    // show() returns at once, unlike a modal call, so the test can go on to grab and measure the
    // open box.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = GrabFromScreen(&box);
    Save(shot, "message_box.png");

    const QPoint origin = box.Client()->geometry().topLeft();
    // The icon at (20, y), 34 x 34: the warning picture's amber.
    const QRect icon(origin + box.IconPicture()->geometry().topLeft(), box.IconPicture()->size());
    EXPECT_EQ(box.IconPicture()->geometry().left(), 20);
    EXPECT_EQ(icon.size(), QSize(34, 34));
    // A point low on the left of the icon. The limits below describe amber loosely, strong red and
    // green with weaker blue, rather than one exact colour.
    const QRgb amber = shot.pixel(icon.left() + 9, icon.top() + 28);
    EXPECT_GT(qRed(amber), 180);
    EXPECT_GT(qGreen(amber), 120);
    EXPECT_LT(qBlue(amber), 120);

    // Three buttons 94 x 30 with 6-pixel gaps at the bottom right.
    const QRect yes = box.Button(CMsgBoxDlg::kYes)->geometry(), no = box.Button(CMsgBoxDlg::kNo)->geometry(),
                cancel = box.Button(CMsgBoxDlg::kCancel)->geometry();
    for (const QRect &r : {yes, no, cancel})
        EXPECT_EQ(r.size(), QSize(94, 30));
    // left() + 94 is the first pixel past the button; QRect::right() would be one less and make
    // the gap 7.
    EXPECT_EQ(no.left() - (yes.left() + 94), 6);
    EXPECT_EQ(cancel.left() - (no.left() + 94), 6);
    // The box widened for the long line: the strip's right edge moved with it.
    EXPECT_EQ(cancel.left() + 94, box.width() - 15);
    for (const QRect &r : {yes, no, cancel}) {
        const QRect onScreen(origin + r.topLeft(), r.size());
        EXPECT_GT(InkPixels(shot, onScreen.adjusted(10, 6, -10, -6), shot.pixel(onScreen.left() + 5, onScreen.center().y())), 15);
    }
    EXPECT_GT(InkPixels(shot, QRect(origin + box.TextLabel()->geometry().topLeft(), box.TextLabel()->size()),
                        qRgb(52, 52, 52)),
              50);
    box.close();
}

// A question whose caller gives no caption says what it is: "Confirm" in
// the caption bar (message_box_confirm_caption.png).
TEST(Screenshots, AnUncaptionedQuestionIsCaptionedConfirm)
{
    uitest::App();
    QString title;
    // CSUIMsgBox below blocks until the box is answered, so the work on the open box is queued
    // first. The timer fires once an event loop runs, which is the box's own, when the box is the
    // active modal widget.
    QTimer::singleShot(0, [&title] {
        auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        Save(GrabFromScreen(box), "message_box_confirm_caption.png");
        // The title is copied before done() ends the modal loop, as the box is not to be used once
        // the call below has returned.
        title = box->windowTitle();
        box->done(QDialog::Rejected);
    });
    CSUIMsgBox(L"Log out now? PlexaExplorer restarts at the login dialog.", ui::MB_YESNO | ui::MB_ICONQUESTION);
    // title starts empty, so this also fails when the queued function did not get as far as
    // reading the caption.
    EXPECT_EQ(title, QStringLiteral("Confirm"));
}

TEST(Screenshots, ALongEnglishMessageBreaksBetweenWords)
{
    uitest::App();
    CSUIAutoChangeInstance change;
    CMsgBoxDlg box;
    box.SetTheTitle(L"PlexaExplorer");
    const std::wstring text = L"No device can bring this signal to the wall: add a decoder or a link to a free "
                              L"processor input, or close a window to free a channel, then open the window again.";
    box.SetTheContent(text);
    box.SetType(ui::MB_OK | ui::MB_ICONWARNING);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = GrabFromScreen(&box);
    Save(shot, "message_box_long.png");
    // Each shown line ends and starts with a whole word of the text.
    const std::wstring shown = box.ShownText();
    // Without this check a text shown on one unbroken line would pass the comparison below without
    // testing any break.
    ASSERT_NE(shown.find(L"\r\n"), std::wstring::npos) << "broken into lines";
    std::wstring rejoined;
    // Puts the lines together again with one blank for each break. For "add a\r\ndecoder" the
    // first piece ends at 5, start moves to 7, and the second piece is added as " decoder", giving
    // "add a decoder". The first piece gets no blank because start is 0.
    for (std::size_t start = 0;;) {
        const std::size_t end = shown.find(L"\r\n", start);
        rejoined += (start ? L" " : L"") + shown.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (end == std::wstring::npos)
            break;
        start = end + 2;
    }
    // A break inside a word would leave an extra blank here, and a blank kept beside a break would
    // leave two, so either makes the texts differ.
    EXPECT_EQ(rejoined, text) << "the breaks fall on blanks";
    box.close();
}

} // namespace
