// The small modal box shown while a slow preview request runs on a worker:
// a running bar (step 30, wrapping) and a fixed text; every 300 ms it asks
// whether the job has ended and closes with the bar at 100 when it has. It
// has no cancel and no time-out. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>

class QProgressBar;
class QTimer;

namespace modeplugin {

class CDlgProgressOrv5000 : public CSUIDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 300, kStep = 30;

    // `ended` is asked on the GUI thread at each tick.
    CDlgProgressOrv5000(QWidget *parent, std::function<bool()> ended);

    int BarPosition() const;
    int Ticks() const { return m_ticks; }
    void Tick();
    void reject() override {} // no cancel

protected:
    bool OnInitDialog() override;

private:
    std::function<bool()> m_ended;
    QProgressBar *m_bar = nullptr;
    QTimer *m_timer = nullptr;
    int m_ticks = 0;
};

} // namespace modeplugin
