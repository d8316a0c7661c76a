// Screenshots of the two log windows under Xvfb with rows from the real
// master: kept in build/artifacts/logs_browser/ and checked by regions (the
// list's header and rows, the page labels, the five page buttons).
#include "LogsFixture.h"

#include "user_log/UserLogDlg.h"
#include "warn_log/WarnLogDlg.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>

using namespace logse2e;
using warnlog::CUserLogDlg;
using warnlog::CWarnLogDlg;

namespace {

// Pixels of the region that differ clearly from its first pixel.
int Varied(const QImage &shot, const QRect &area)
{
    const QRect r = area.intersected(shot.rect());
    if (r.isEmpty())
        return 0;
    const QRgb base = shot.pixel(r.topLeft());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += uitest::Near(shot.pixel(x, y), base, 24) ? 0 : 1;
    return n;
}

QRect In(const QWidget *w, const QWidget *window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

class LogWindowShots : public LogsE2E {
protected:
    int AdminLogins() const override { return 20; }
    std::vector<std::shared_ptr<STU_WARN_INFO>> Warnings() const override
    {
        return {Warning(90, 10, L"proc-a"), Warning(60, 0x12345, L"proc-b"), Warning(30, 11, L"matrix-c", RT_MATRIX)};
    }
    template <class Dialog> QImage Shoot(Dialog &dlg, const char *file)
    {
        dlg.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_TRUE(Spin([&] { return !dlg.Busy(); }));
        QTest::qWait(300);
        const QImage shot = dlg.grab().toImage();
        QDir().mkpath(PLEXA_ARTIFACT_DIR);
        EXPECT_TRUE(shot.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/%1").arg(file)));
        return shot;
    }
    template <class Dialog> void CheckCommon(Dialog &dlg, const QImage &shot, CSUIListCtrl *list,
                                             std::initializer_list<int> labels, std::initializer_list<int> buttons)
    {
        ASSERT_GT(list->GetItemCount(), 0);
        const QRect header = In(list->header(), &dlg);
        EXPECT_GT(Varied(shot, header), 100) << "the header's texts";
        QRect firstRow;
        list->GetItemRect(0, &firstRow);
        firstRow.moveTopLeft(list->viewport()->mapTo(&dlg, firstRow.topLeft()));
        EXPECT_GT(Varied(shot, firstRow), 100) << "the first row's texts";
        for (int id : labels) {
            auto *label = dlg.template Control<CSUIStatic>(id);
            EXPECT_FALSE(label->GetText().empty()) << id;
            EXPECT_GT(Varied(shot, In(label, &dlg)), 10) << "label " << id;
        }
        for (int id : buttons) {
            auto *b = dlg.template Control<CSUIButton>(id);
            EXPECT_EQ(b->size(), QSize(30, 30)) << id;
            EXPECT_GT(Varied(shot, In(b, &dlg)), 20) << "the page button's picture " << id;
        }
    }
};

TEST_F(LogWindowShots, TheUserLogWindowWithAPageOfRows)
{
    CUserLogDlg dlg;
    const QImage shot = Shoot(dlg, "user_log.png");
    CheckCommon(dlg, shot, dlg.List(), {CUserLogDlg::kCurrentPage, CUserLogDlg::kPageCount, CUserLogDlg::kEntryCount},
                {CUserLogDlg::kRefresh, CUserLogDlg::kFirst, CUserLogDlg::kPrevious, CUserLogDlg::kNext,
                 CUserLogDlg::kLast});
}

// Two refused logins among the rows: their long result shows whole, the
// list scrolling sideways. Kept as user_log_long_result.png.
class LongResultShots : public LogWindowShots {
protected:
    int AdminLogins() const override { return 3; }
    int WrongPasswordLogins() const override { return 2; }
};

TEST_F(LongResultShots, TheUserLogWindowWithALongResult)
{
    CUserLogDlg dlg;
    const QImage shot = Shoot(dlg, "user_log_long_result.png");
    CSUIListCtrl *list = dlg.List();
    ASSERT_GT(list->GetItemCount(), 0);
    for (int row = 0; row < list->GetItemCount(); ++row)
        EXPECT_FALSE(list->IsCellTextCut(row, 7)) << row;
    // Scrolled to its right end: the long result's end in view.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    // The scroll moves the viewport at once; only its posted repaint is left.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage scrolled = dlg.grab().toImage();
    EXPECT_TRUE(scrolled.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_long_result_scrolled.png")));
    (void)shot;
}

// Rows of administration and two refusals: the detail column names each
// change's record and says why a refusal was refused; a double click opens
// a row's whole detail. Kept as user_log_details.png and
// user_log_detail_window.png.
class DetailShots : public LogWindowShots {
protected:
    int AdminLogins() const override { return 0; }
    std::string LoggedActions() const override { return kAdministrationActions; }
    void BeforeClient() override { MakeAdministrationRows(master.port); }
};

TEST_F(DetailShots, TheUserLogWindowWithDetailsAndADetailWindow)
{
    CUserLogDlg dlg;
    dlg.show();
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() > 0; }));
    dlg.Control<CSUIComboBox>(CUserLogDlg::kUser)->setCurrentIndex(0); // every user
    dlg.Control<CSUIButton>(CUserLogDlg::kQuery)->click();
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.List()->GetItemCount() >= 8; }));
    const QImage shot = Shoot(dlg, "user_log_details.png");
    CSUIListCtrl *list = dlg.List();
    int refused = -1;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        EXPECT_FALSE(list->GetItemText(row, 6).empty()) << row;
        if (list->GetItemText(row, 5) == warnlog::ActionText(L"COMMAND_CREATE_WINDOW"))
            refused = row;
    }
    ASSERT_GE(refused, 0);
    dlg.ShowDetail(refused);
    ASSERT_NE(dlg.DetailWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.DetailWindow()));
    QCoreApplication::processEvents(); // grab() renders the window itself
    const QImage detail = dlg.DetailWindow()->grab().toImage();
    EXPECT_TRUE(detail.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/user_log_detail_window.png")));
    EXPECT_GT(Varied(detail, detail.rect()), 100);
    (void)shot;
}

TEST_F(LogWindowShots, TheWarningWindow)
{
    CWarnLogDlg dlg;
    const QImage shot = Shoot(dlg, "warn_log.png");
    CheckCommon(dlg, shot, dlg.WarnList(), {CWarnLogDlg::kCurrentPage, CWarnLogDlg::kPageCount, CWarnLogDlg::kEntryCount},
                {CWarnLogDlg::kRefresh, CWarnLogDlg::kFirst, CWarnLogDlg::kPrevious, CWarnLogDlg::kNext,
                 CWarnLogDlg::kLast});
}

} // namespace
