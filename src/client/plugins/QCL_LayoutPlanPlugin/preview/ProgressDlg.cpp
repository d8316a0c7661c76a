// The preview's progress box (see ProgressDlg.h).
#include "preview/ProgressDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_SoftwareUI/SUIStatic.h>

#include <QProgressBar>
#include <QTimer>

namespace modeplugin {

// Polls a caller's predicate from a timer and closes itself through accept() at the first tick
// that finds the job ended. The timer is made in the constructor but starts in OnInitDialog, so no
// tick comes before the box is initialised.
CDlgProgressOrv5000::CDlgProgressOrv5000(QWidget *parent, std::function<bool()> ended)
    : CSUIDialog(parent, 0), m_ended(std::move(ended))
{
    setModal(true);
    resize(272, 80);
    auto *text = new CSUIStatic(Client());
    text->setGeometry(12, 10, 248, 20);
    ui::SetCtrlId(text, 6161);
    text->SetText(Text(L"IDC_STATIC_EXECUTENOXA5000MODE", L"正在执行模式预览..."));
    m_bar = new QProgressBar(Client());
    m_bar->setGeometry(12, 40, 248, 18);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: rgb(255, 0, 0); }"));
    ui::SetCtrlId(m_bar, 6123);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CDlgProgressOrv5000::Tick);
}

bool CDlgProgressOrv5000::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    m_timer->start();
    return true;
}

int CDlgProgressOrv5000::BarPosition() const { return m_bar->value(); }

void CDlgProgressOrv5000::Tick()
{
    ++m_ticks;
    const int position = m_bar->value();
    // A step past 100 goes back to 0, so the running bar shows 0, 30, 60, 90, 0. It reaches 100
    // through the end of the job alone.
    if (position != 100)
        m_bar->setValue(position + kStep > 100 ? 0 : position + kStep);
    if (m_ended && m_ended()) {
        m_bar->setValue(100);
        m_timer->stop();
        accept();
    }
}

} // namespace modeplugin
