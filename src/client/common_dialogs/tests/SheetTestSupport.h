// What the dialog library's tests share: waiting on the event loop, a
// watcher that answers every skinned message box and keeps its text, the
// real clicks that open a list cell's in-place editor, and finding the
// sheet's controls by name (the e2e program reaches the sheet only through
// Qt's and the UI library's classes).
#pragma once

#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace sheettest {

inline bool SpinUntil(const std::function<bool()> &done, int ms = 15000) { return uitest::SpinUntil(done, ms); }

// Answers every message box that shows with OK (or the button given) and
// keeps the texts, in order.
class BoxWatcher : public QObject {
public:
    explicit BoxWatcher(int button = CMsgBoxDlg::kOk) : m_button(button)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }
    std::vector<std::wstring> texts;
    std::vector<std::wstring> captions;
    bool Saw(const std::wstring &text) const
    {
        for (const auto &t : texts)
            if (t.find(text) != std::wstring::npos)
                return true;
        return false;
    }

private:
    void Poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<CMsgBoxDlg *>(w);
            if (!box || !box->isVisible())
                continue;
            texts.push_back(box->ShownText());
            captions.push_back(box->windowTitle().toStdWString());
            CSUIButton *b = box->Button(m_button);
            if (!b)
                b = box->Button(CMsgBoxDlg::kOk);
            if (b)
                b->click();
            else
                box->done(QDialog::Rejected);
        }
    }
    int m_button;
    QTimer m_timer;
};

inline QPoint CellCentre(CSUIListCtrl *list, int row, int col)
{
    QRect r;
    list->GetSubItemRect(row, col, 0, &r);
    return r.center();
}

inline void ClickCell(CSUIListCtrl *list, int row, int col, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, CellCentre(list, row, col));
}

// Two clicks on a cell: the first focuses its row, the second opens the
// column's editor. The editor, or null.
inline CSUIInplaceItem *OpenEditor(CSUIListCtrl *list, int row, int col)
{
    ClickCell(list, row, col);
    if (!list->CurrentEditor() || list->CurrentEditor()->GetRow() != row)
        ClickCell(list, row, col);
    CSUIInplaceItem *e = list->CurrentEditor();
    return e && e->GetRow() == row && e->GetColumn() == col ? e : nullptr;
}

template <class T> T *Find(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// The sheet the export shows, once it is idle; null when none shows.
inline QDialog *ActiveSheet()
{
    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!d || d->objectName() != QStringLiteral("DevResSheet"))
        return nullptr;
    auto *next = d->findChild<QPushButton *>(QStringLiteral("next"));
    return next && next->isEnabled() ? d : nullptr;
}

// Runs an export that shows the sheet; `drive` gets the idle sheet once and
// ends it. False when no sheet came.
inline bool WithSheet(const std::function<void()> &call, const std::function<void(QDialog *)> &drive)
{
    bool seen = false;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog *s = ActiveSheet();
        if (!s) {
            if (++ticks > 1000)
                poll.stop();
            return;
        }
        poll.stop();
        seen = true;
        drive(s);
        SpinUntil([s] { return !s->isVisible(); }, 10000);
        if (s->isVisible())
            s->reject();
    });
    poll.start();
    call();
    return seen;
}

} // namespace sheettest
