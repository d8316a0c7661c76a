// The time-interval dialog (see DlgTimeIntervalConfig.h).
#include "DlgTimeIntervalConfig.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wallview {

CDlgTimeIntervalConfig::CDlgTimeIntervalConfig(QWidget *parent) : CSUIDialog(parent)
{
    setWindowTitle(QStringLiteral("Time Interval"));
    // The template's 189 x 49 dialog units at 1.5 pixels each.
    resize(284, 110);
    auto *label = new QLabel(QStringLiteral("Interval："), Client());
    label->setGeometry(12, 14, 60, 22);
    m_edit = new QLineEdit(Client());
    m_edit->setObjectName(QStringLiteral("edit5125"));
    m_edit->setValidator(new QIntValidator(0, 2147483647, m_edit));
    m_edit->setGeometry(76, 12, 150, 24);
    auto *unit = new QLabel(QStringLiteral("ms"), Client());
    unit->setGeometry(232, 14, 30, 22);
    m_prompt = new QLabel(Client());
    m_prompt->setGeometry(12, 40, 260, 18);
    m_prompt->hide();
    auto *ok = new QPushButton(QStringLiteral("确定"), Client());
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(100, 66, 80, 28);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), Client());
    cancel->setObjectName(QStringLiteral("IDCANCEL"));
    cancel->setGeometry(190, 66, 80, 28);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CDlgTimeIntervalConfig::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    m_edit->setText(QString::number(m_interval));
    return true;
}

unsigned CDlgTimeIntervalConfig::ClampInterval(unsigned ms)
{
    if (ms > 15000)
        return 15000;
    if (ms < 100)
        return 300;
    return ms;
}

void CDlgTimeIntervalConfig::OnOK()
{
    bool ok = false;
    const unsigned long long v = m_edit->text().trimmed().toULongLong(&ok);
    if (!ok) {
        // The platform's number prompt; the dialog stays open.
        m_prompt->setText(QStringLiteral("Please enter an integer."));
        m_prompt->show();
        return;
    }
    m_interval = ClampInterval(v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(v));
    accept();
}

} // namespace wallview
