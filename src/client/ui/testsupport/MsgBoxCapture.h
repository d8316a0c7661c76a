// Tests of the client's message boxes: the caption and text of the next
// skinned box that an action opens, closed by the button the test names.
#pragma once

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace uitest {

struct SeenBox {
    std::wstring caption, text;
    bool shown = false;
};

// Runs open() (which shows a modal box and returns when the box closes) and
// clicks the button once the box is up; a box that never comes leaves
// shown false.
inline SeenBox NextBox(const std::function<void()> &open, int button)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CMsgBoxDlg *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<CMsgBoxDlg *>(w); b && b->isVisible() && b->Button(button))
                box = b;
        if (!box)
            return;
        poll.stop();
        seen = {box->windowTitle().toStdWString(), box->ShownText(), true};
        QTest::mouseClick(box->Button(button), Qt::LeftButton);
    });
    poll.start();
    open();
    return seen;
}

} // namespace uitest
