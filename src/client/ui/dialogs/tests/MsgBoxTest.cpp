// The skinned message box: layout, answers, keys, text fitting, captions and
// calls from a worker thread.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

// Shows a box through CSUIMsgBox and lets act() look at it and end it.
int ShowAndAct(const std::wstring &text, unsigned type, const std::function<void(CMsgBoxDlg *)> &act)
{
    // The timer is queued before CSUIMsgBox blocks and fires once the box's modal loop runs. The
    // answer returned is therefore the one act() brought about.
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
        // A box that act() has ended is already hidden; calling done() only on a visible one keeps
        // the answer act() gave.
        if (box->isVisible())
            box->done(QDialog::Rejected); // a test that did not end it
    });
    return CSUIMsgBox(text.c_str(), L"Caption", type);
}

// Gets the caption's rectangle from the dialog draw helper, then the close button's rectangle
// inside it. The origin is the box's own corner, so the point can be passed to a click sent to the
// box itself.
QPoint CloseButton(CMsgBoxDlg *box)
{
    ui::CRect caption, r;
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    helper.GetCaptionRect(caption, ui::CRect(0, 0, box->width(), box->height()), box->Style());
    helper.GetSysButtonRect(r, caption, ui::SC_CLOSE);
    return r.toQRect().center();
}

// Measures the whole screen, not the available area. Callers allow a distance of 2, since halving
// odd sizes can shift a centre by a pixel.
QPoint ScreenCentre() { return QGuiApplication::primaryScreen()->geometry().center(); }

// The box's shown text cut at its line breaks.
std::vector<std::wstring> ShownLines(CMsgBoxDlg *box)
{
    const std::wstring shown = box->ShownText();
    std::vector<std::wstring> lines;
    // Blank lines are kept: "A\r\n\r\nB" gives "A", "" and "B", with start moving from 0 to 3 to
    // 5. A text without a break gives one line.
    for (std::size_t start = 0;;) {
        const std::size_t end = shown.find(L"\r\n", start);
        lines.push_back(shown.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 2;
    }
    return lines;
}

TEST(MessageBox, YesAndNoCaptionedByTheCaller)
{
    uitest::App();
    // Filled while the box is open and compared after the call returns, when the box has been
    // answered.
    QString yes, no;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        yes = box->Button(CMsgBoxDlg::kYes)->text();
        no = box->Button(CMsgBoxDlg::kNo)->text();
        QTest::mouseClick(box->Button(CMsgBoxDlg::kNo), Qt::LeftButton);
    });
    EXPECT_EQ(CSUIMsgBox(nullptr, L"Areas?", L"Caption", ui::MB_YESNO, L"Clear", L"Configure"), ui::IDNO);
    EXPECT_EQ(yes, QStringLiteral("Clear"));
    EXPECT_EQ(no, QStringLiteral("Configure"));
}

// A null or empty caption of the caller leaves that button its language
// table's caption, the one the plain box shows.
TEST(MessageBox, YesAndNoNotCaptionedKeepTheTablesCaptions)
{
    uitest::App();
    // Opens a box with show(), notes both captions, and answers Yes. The captions are returned as
    // a pair, so the plain box's pair can serve as the reference for the other calls.
    const auto captions = [](const std::function<int()> &show) {
        std::pair<QString, QString> shown;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = {box->Button(CMsgBoxDlg::kYes)->text(), box->Button(CMsgBoxDlg::kNo)->text()};
            QTest::mouseClick(box->Button(CMsgBoxDlg::kYes), Qt::LeftButton);
        });
        EXPECT_EQ(show(), ui::IDYES);
        return shown;
    };
    const auto plain = captions([] { return CSUIMsgBox(L"Areas?", L"Caption", ui::MB_YESNO); });
    // Two empty captions would also compare equal, so the reference must hold real text for the
    // comparisons below to mean anything.
    ASSERT_FALSE(plain.first.isEmpty());
    ASSERT_FALSE(plain.second.isEmpty());
    EXPECT_EQ(captions([] { return CSUIMsgBox(nullptr, L"Areas?", L"Caption", ui::MB_YESNO, nullptr, nullptr); }),
              plain);
    EXPECT_EQ(captions([] { return CSUIMsgBox(nullptr, L"Areas?", L"Caption", ui::MB_YESNO, L"", L""); }), plain);
    // Each caption falls back by itself: Yes takes the caller's text while No keeps the table's.
    EXPECT_EQ(captions([] { return CSUIMsgBox(nullptr, L"Areas?", L"Caption", ui::MB_YESNO, L"Clear", nullptr); }),
              std::make_pair(QStringLiteral("Clear"), plain.second));
}

TEST(MessageBox, OneWordOkBox)
{
    uitest::App();
    const int answer = ShowAndAct(L"Done", ui::MB_OK, [](CMsgBoxDlg *box) {
        EXPECT_EQ(box->size(), QSize(460, 168));
        EXPECT_LE((box->geometry().center() - ScreenCentre()).manhattanLength(), 2);
        EXPECT_EQ(box->IconPicture()->GetImage().imageAttribute.sImageName, L"Skin\\common\\icon\\ico_remind.png");
        EXPECT_TRUE(box->HasSystemIcon());
        // The list holds the ids other than kOk, whose button is checked on its own below.
        for (int id : {CMsgBoxDlg::kAbort, CMsgBoxDlg::kRetry, CMsgBoxDlg::kIgnore, CMsgBoxDlg::kYes, CMsgBoxDlg::kNo,
                       CMsgBoxDlg::kCancel})
            EXPECT_FALSE(box->Button(id)->isVisible());
        CSUIButton *ok = box->Button(CMsgBoxDlg::kOk);
        EXPECT_TRUE(ok->isVisible());
        // Works out to x 351, y 88, size 94 by 30: the button ends 15 short of the right edge at
        // 460 and 15 above 133.
        EXPECT_EQ(ok->geometry(), QRect(460 - 15 - 94, 133 - 15 - 30, 94, 30));
        EXPECT_EQ(box->ShownText(), L"Done");
        QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(10, 10));
    });
    EXPECT_EQ(answer, ui::IDOK);
}

// A box whose caller gives no caption says what it is: a question is
// captioned "Confirm", anything else "Information", from the library's
// language table; a caption the caller gives is kept.
TEST(MessageBox, ABoxWithoutCaptionIsCaptionedConfirmOrInformation)
{
    uitest::App();
    // Reads the title while the box is open, then rejects the box. The answer of show() is
    // dropped, as only the title matters here.
    const auto titleOf = [](const std::function<int()> &show) {
        QString title;
        QTimer::singleShot(0, [&title] {
            auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            box->done(QDialog::Rejected);
        });
        show();
        return title.toStdWString();
    };
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(L"Log out now?"); }), L"Information");
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(L"Log out now?", ui::MB_YESNO); }), L"Confirm");
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(L"Log out now?", L"", ui::MB_YESNO | ui::MB_ICONQUESTION); }),
              L"Confirm");
    // OK with Cancel counts as a question too, even without the question icon.
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(L"Close?", L"", ui::MB_OKCANCEL); }), L"Confirm");
    // A null caption is treated like an empty one, and a warning icon does not make the box a
    // question.
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(nullptr, L"Refused.", nullptr, ui::MB_OK | ui::MB_ICONWARNING); }),
              L"Information");
    EXPECT_EQ(titleOf([] { return CSUIMsgBox(L"Log out now?", L"Caption", ui::MB_OK); }), L"Caption");
}

TEST(MessageBox, YesNoQuestion)
{
    uitest::App();
    int answer = ShowAndAct(L"Delete the wall?", ui::MB_YESNO | ui::MB_ICONQUESTION, [](CMsgBoxDlg *box) {
        CSUIButton *yes = box->Button(CMsgBoxDlg::kYes), *no = box->Button(CMsgBoxDlg::kNo);
        EXPECT_LT(yes->geometry().left(), no->geometry().left());
        // No has the focus from the start, so Return answers IDNO without any move between the
        // buttons.
        EXPECT_EQ(box->focusWidget(), no);
        EXPECT_EQ(box->IconPicture()->GetImage().imageAttribute.sImageName, L"Skin\\common\\icon\\ico_question.png");
        QTest::keyClick(no, Qt::Key_Return);
    });
    EXPECT_EQ(answer, ui::IDNO);
    // The caption's close button ends a Yes/No box with IDCANCEL although it shows no Cancel
    // button; Escape, tested below, leaves the same kind of box open.
    answer = ShowAndAct(L"Delete the wall?", ui::MB_YESNO | ui::MB_ICONQUESTION,
                 [](CMsgBoxDlg *box) { QTest::mouseClick(box, Qt::LeftButton, {}, CloseButton(box)); });
    EXPECT_EQ(answer, ui::IDCANCEL);
}

TEST(MessageBox, EscapeAnswersAsThePlatformsBox)
{
    uitest::App();
    // Where ends is true, answer is what Escape itself gives. Where it is false, answer belongs to
    // the button clicked afterwards: Yes for MB_YESNO, Retry for MB_ABORTRETRYIGNORE.
    const struct {
        unsigned type;
        bool ends;
        int answer;
    } cases[] = {
        {ui::MB_OK, true, ui::IDOK},          {ui::MB_OKCANCEL, true, ui::IDCANCEL},
        {ui::MB_YESNOCANCEL, true, ui::IDCANCEL}, {ui::MB_RETRYCANCEL, true, ui::IDCANCEL},
        {6, true, ui::IDCANCEL},              {15, true, ui::IDCANCEL},
        {ui::MB_YESNO, false, ui::IDYES},     {ui::MB_ABORTRETRYIGNORE, false, ui::IDRETRY},
    };
    for (const auto &c : cases) {
        const int answer = ShowAndAct(L"Escape?", c.type, [&c](CMsgBoxDlg *box) {
            // If no child of the box has the focus, the key goes to the box itself.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
            EXPECT_EQ(box->isVisible(), !c.ends) << c.type;
            if (box->isVisible()) // Escape did nothing: end it with a button
                QTest::mouseClick(box->Button(c.type == ui::MB_YESNO ? CMsgBoxDlg::kYes : CMsgBoxDlg::kRetry),
                                  Qt::LeftButton, {}, QPoint(5, 5));
        });
        EXPECT_EQ(answer, c.answer) << c.type;
    }
}

TEST(MessageBox, TypeSixShowsNoButton)
{
    uitest::App();
    ShowAndAct(L"Wait", 6, [](CMsgBoxDlg *box) {
        // Walking from kAbort to kCancel relies on the button ids being consecutive.
        for (int id = CMsgBoxDlg::kAbort; id <= CMsgBoxDlg::kCancel; ++id)
            EXPECT_FALSE(box->Button(id)->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, {}, CloseButton(box));
    });
}

TEST(MessageBox, LongTextIsBrokenWhereItCrossesTheWidth)
{
    uitest::App();
    std::wstring text;
    // A thousand letters without a blank, so a break can fall only inside the word. The alphabet
    // repeats every 26 letters, which makes a lost or doubled letter show up in the joined text.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    ShowAndAct(text, ui::MB_OK, [&text](CMsgBoxDlg *box) {
        const std::vector<std::wstring> lines = ShownLines(box);
        ASSERT_GT(lines.size(), 3u);
        std::wstring joined;
        for (const auto &l : lines)
            joined += l;
        EXPECT_EQ(joined, text); // nothing lost or repeated
        auto render = ui::GlobalManager::CreateRenderContext();
        // A line is broken just after the letter that takes it past 396: with that letter it is
        // wider, without it it fits. The last line is left out because it ends with the text, not
        // at the width.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_GT(render->MeasureText(lines[i], 101410, 4, -1).Width(), 396) << i;
            EXPECT_LE(render->MeasureText(lines[i].substr(0, lines[i].size() - 1), 101410, 4, -1).Width(), 396) << i;
        }
        // 460 by 168 is the size of the one-word box, so a long text must make the box grow both
        // ways.
        EXPECT_GT(box->width(), 460);
        EXPECT_GT(box->height(), 168);
        EXPECT_LE((box->geometry().center() - ScreenCentre()).manhattanLength(), 2);
        // QRect::right() is left + width - 1, so adding 1 gives the true edge, which stays 15 from
        // the box's side as in the small box.
        EXPECT_EQ(box->Button(CMsgBoxDlg::kOk)->geometry().right() + 1, box->width() - 15);
    });
}

TEST(MessageBox, LongEnglishTextBreaksBetweenWords)
{
    uitest::App();
    std::wstring text;
    // The word has 12 letters and each word after the first brings a blank, so a line of n whole
    // words has 13n - 1 characters. Three words give 38, and 38 + 1 divides by 13; a cut word or a
    // blank left at a line's end would not.
    for (int i = 0; i < 40; ++i)
        text += std::wstring(i ? L" " : L"") + L"distribution";
    ShowAndAct(text, ui::MB_OK, [&text](CMsgBoxDlg *box) {
        const std::vector<std::wstring> lines = ShownLines(box);
        ASSERT_GT(lines.size(), 2u);
        std::wstring joined;
        for (const auto &l : lines) {
            // Every line holds whole words only.
            EXPECT_EQ((l.size() + 1) % 13, 0u) << QString::fromStdWString(l).toStdString();
            // One blank is put back at each break, so the result equals the text only if each
            // break replaced exactly one blank.
            joined += (joined.empty() ? L"" : L" ") + l;
        }
        EXPECT_EQ(joined, text); // nothing lost but the blanks at the breaks
    });
}

TEST(MessageBox, BlankLinesOfAFittingTextAreKept)
{
    uitest::App();
    // The two breaks in a row make an empty middle line; it must survive, and three lines still
    // fit the smallest box.
    ShowAndAct(L"One\r\n\r\nTwo", ui::MB_OK, [](CMsgBoxDlg *box) {
        EXPECT_EQ(box->ShownText(), L"One\r\n\r\nTwo");
        EXPECT_EQ(box->size(), QSize(460, 168));
    });
}

TEST(MessageBox, ButtonCaptionsComeFromTheLanguageTable)
{
    uitest::App();
    ShowAndAct(L"Captions", ui::MB_YESNOCANCEL, [](CMsgBoxDlg *box) {
        EXPECT_EQ(box->Button(CMsgBoxDlg::kYes)->text(), QStringLiteral("Yes"));
        EXPECT_EQ(box->Button(CMsgBoxDlg::kCancel)->text(), QStringLiteral("Cancel"));
    });

    // A table whose cancel text is empty keeps the template caption.
    // A language of this process's own, its setting in a folder of its own:
    // copies of the program run side by side, and one removing its table
    // must not take another's away between its writing and its reading.
    namespace fs = std::filesystem;
    const std::string code = "tsb" + std::to_string(::getpid());
    // The language code is part of the table's file name: process 1234 uses the code tsb1234 and
    // the file QCL_SoftwareUI_tsb1234.xml.
    const fs::path lang = fs::path(PLEXA_TEST_BIN_DIR) / "lang" / ("QCL_SoftwareUI_" + code + ".xml");
    QTemporaryDir own;
    // Checked before a file is written or the library is stopped, so leaving here changes nothing
    // for later tests.
    ASSERT_TRUE(own.isValid());
    const fs::path config = fs::path(own.path().toStdString()) / "lang.xml";
    {
        // The stream is a temporary that closes at the end of its statement, so the table is
        // complete on disk before the library starts again.
        std::ofstream(lang) << "<?xml version=\"1.0\" encoding=\"utf-8\"?><QCL_SoftwareUI><Lang>"
                               "<item oid=\"IDC_BTN_OK\" name=\"Fine\"/><item oid=\"IDC_BTN_CANCEL\" name=\"\"/>"
                               "</Lang></QCL_SoftwareUI>";
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << code
                              << "\"/></Lang></PlexaExplorer>";
    }
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    int restarts = 0;
    // Starts are counted, so one shutdown may not be enough to make the next start a fresh one.
    // The number is kept to restore the same count at the end: two shutdowns here mean two starts
    // there.
    while (ui::StartCount() > 0) {
        ShutdownQCLSoftwareUI();
        ++restarts;
    }
    int reserved = 0;
    StartupQCLSoftwareUI(&reserved);
    ShowAndAct(L"Captions", ui::MB_OKCANCEL, [](CMsgBoxDlg *box) {
        EXPECT_EQ(box->Button(CMsgBoxDlg::kOk)->text(), QStringLiteral("Fine"));
        // The capitals tell the two sources apart: the usual table says "Cancel", as checked
        // above, while the template says "CANCEL".
        EXPECT_EQ(box->Button(CMsgBoxDlg::kCancel)->text(), QStringLiteral("CANCEL"));
    });
    // Pairs with the single start above and brings the count back to zero. The test's files and
    // language setting go before the library is started again, so the later starts do not pick up
    // this test's captions.
    ShutdownQCLSoftwareUI();
    fs::remove(lang);
    fs::remove(config);
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    for (int i = 0; i < restarts; ++i)
        StartupQCLSoftwareUI(&reserved);
}

TEST(MessageBox, WorkerThreadCallRunsOnTheUiThread)
{
    uitest::App();
    // -1 stands for not answered yet. The worker writes the answer while the UI thread reads it,
    // hence the atomic; onUiThread is written by the timer's slot and needs none.
    std::atomic<int> answer{-1};
    bool onUiThread = false;
    // The box runs in a nested loop of the UI thread: answer it from there.
    QTimer poll;
    // When the box opens depends on the worker, so the timer looks every 5 ms until there is a
    // modal box. It stops before the click, so the box is answered once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget())) {
            poll.stop();
            onUiThread = box->thread() == QCoreApplication::instance()->thread();
            QTest::mouseClick(box->Button(CMsgBoxDlg::kOk), Qt::LeftButton, {}, QPoint(5, 5));
        }
    });
    poll.start(5);
    // This call blocks the worker until the box, shown on the UI thread, has been answered.
    std::thread worker([&] { answer = CSUIMsgBox(L"From a worker", ui::MB_OKCANCEL); });
    // qWaitFor keeps handling events, which lets the UI thread show the box and run the timer.
    // Joining the worker first would stop that thread while the worker waits for it.
    const bool answered = QTest::qWaitFor([&] { return answer.load() != -1; }, 20000);
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(answer.load(), ui::IDOK);
}

} // namespace
