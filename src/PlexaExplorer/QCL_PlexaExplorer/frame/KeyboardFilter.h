// The main frame's keyboard filter: an application-wide event filter that
// keeps the client core's key states (KeyState.h) and calls the plug-ins'
// hot keys while the frame is the active window: Ctrl or Shift with F1 to
// F12 (FindCallBackByHotKey with 17 for Ctrl, else 16), Ctrl with left,
// right, E, T or numpad 5 (FindCallBackByHotKey_Commom with 17). Hot keys
// run on a key press (a held key as the platform repeats it), never on the
// release. UI thread only; the key states may be read from any thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace explorer {

// The Windows-style virtual-key code of a Qt key (0 when it has none).
int VirtualKeyOf(const QKeyEvent *event);

class CKeyboardFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application and the key-state provider.
    explicit CKeyboardFilter(QWidget *frame);
    // Removes both.
    ~CKeyboardFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_frame;
};

} // namespace explorer
