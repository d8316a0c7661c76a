// The text dialog (see SUITextDlg.h).
#include <QCL_SoftwareUI/SUITextDlg.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// Shows a text read-only in a resizable dialog with an OK button, and remembers the dialog last
// shown for Current(). The constructor fixes the margins and button size, and Layout applies them
// then and on each resize. The QPointer turns null by itself if that dialog is destroyed.
QPointer<CSUITextDlg> g_currentTextDlg;
}

CSUITextDlg::CSUITextDlg(const std::wstring &text, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("XML"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    m_field = new QPlainTextEdit(this);
    ui::SetCtrlId(m_field, kTextId);
    m_field->setReadOnly(true);
    m_field->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_field->setPlainText(QString::fromStdWString(text));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    ui::SetCtrlId(m_ok, kOkId);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The template's 358 x 231 units at about 1.5 pixels a unit.
    resize(537, 375);
    m_okSize = QSize(75, 23);
    m_okRight = m_okBottom = 10;
    m_left = m_top = m_right = 10;
    // Leaves room for the button, its margin and a gap of 8: 10 + 23 + 8 = 41. At 375 high the
    // field gets 375 - 10 - 41 = 324.
    m_bottom = m_okBottom + m_okSize.height() + 8;
    Layout();
}

std::wstring CSUITextDlg::Text() const { return m_field->toPlainText().toStdWString(); }

CSUITextDlg *CSUITextDlg::Current() { return g_currentTextDlg.data(); }

void CSUITextDlg::Layout()
{
    // The limit of 0 keeps the field's size from going negative when the dialog is smaller than
    // its margins.
    m_field->setGeometry(m_left, m_top, std::max(0, width() - m_left - m_right),
                         std::max(0, height() - m_top - m_bottom));
    m_ok->setGeometry(width() - m_okRight - m_okSize.width(), height() - m_okBottom - m_okSize.height(),
                      m_okSize.width(), m_okSize.height());
}

void CSUITextDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Layout();
    update();
}

void CSUITextDlg::showEvent(QShowEvent *event)
{
    g_currentTextDlg = this;
    QDialog::showEvent(event);
}

void CSUITextDlg::hideEvent(QHideEvent *event)
{
    // A dialog shown later may have taken the place, and hiding this one must not clear it.
    if (g_currentTextDlg == this)
        g_currentTextDlg = nullptr;
    QDialog::hideEvent(event);
}
