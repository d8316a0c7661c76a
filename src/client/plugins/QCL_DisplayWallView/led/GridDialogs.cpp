// The zoom-region and custom-grid dialogs.
#include "GridDialogs.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/Types.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <limits>

namespace wallview {

namespace {
using options::QText;
using options::Text;

// The pattern lets no sign be typed but accepts an empty text, so both OnConfirm methods test for
// empty fields themselves. The validator belongs to the edit and goes with it.
QLineEdit *DigitsEdit(QWidget *parent, const char *name, int value)
{
    auto *e = new QLineEdit(QString::number(value), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

// Digits only; a number too large for an int counts as the largest one, so
// it fails the range checks instead of wrapping round into them.
int ToInt(const QString &text)
{
    bool ok = false;
    // Parsed in 64 bits first: "3000000000" fits there and is cut to 2147483647 below, while a
    // text of thirty digits fails to parse and gives the same 2147483647. An empty text gives 0.
    const qlonglong v = text.toLongLong(&ok);
    if (!ok)
        return text.isEmpty() ? 0 : std::numeric_limits<int>::max();
    return static_cast<int>(std::min<qlonglong>(v, std::numeric_limits<int>::max()));
}

void Tell(QWidget *owner, const std::wstring &text)
{
    CanvasPrompts::Instance().MessageBox(owner, text, L"", ui::MB_OK);
}

// Builds the button row of both dialogs. Cancel is wired here straight to reject; OK is handed
// back through `ok` unconnected, because each dialog must check its input before it may accept.
// The row has no parent yet: the caller has to add it to a layout, which then owns it.
QHBoxLayout *Buttons(QDialog *dlg, const wchar_t *okKey, const wchar_t *cancelKey, QPushButton *&ok)
{
    ok = new QPushButton(QText(okKey, L"OK"), dlg);
    ok->setObjectName(QStringLiteral("ok"));
    // The default button is also pressed by Enter in one of the fields.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QText(cancelKey, L"Cancel"), dlg);
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
} // namespace

// ---- Zoom region -----------------------------------------------------------------------------

CWndZoomInOutDlg::CWndZoomInOutDlg(int maxWidth, int maxHeight, const Region &region, QWidget *parent)
    : QDialog(parent), m_maxWidth(maxWidth), m_maxHeight(maxHeight), m_region(region)
{
    setWindowTitle(QText(L"IDD_DIALOG_WND_ZOOMINOUT", L"Zoom region"));
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    // The four arrays share one order (left, top, width, height), which is also the order of
    // m_fields and of the indexes OnConfirm reads. Change them together.
    const wchar_t *keys[4] = {L"IDC_STATIC_WND_ZOOMINOUT_X", L"IDC_STATIC_WND_ZOOMINOUT_Y",
                              L"IDC_STATIC_WND_ZOOMINOUT_W", L"IDC_STATIC_WND_ZOOMINOUT_H"};
    const wchar_t *fallbacks[4] = {L"X", L"Y", L"Width", L"Height"};
    const char *names[4] = {"left", "top", "width", "height"};
    const int values[4] = {region.left, region.top, region.width, region.height};
    for (int i = 0; i < 4; ++i) {
        // Two label and field pairs per row: i = 1 goes to row 0, columns 2 and 3; i = 2 goes to
        // row 1, columns 0 and 1.
        grid->addWidget(new QLabel(QText(keys[i], fallbacks[i]), group), i / 2, (i % 2) * 2);
        m_fields[i] = DigitsEdit(group, names[i], values[i]);
        grid->addWidget(m_fields[i], i / 2, (i % 2) * 2 + 1);
    }
    QPushButton *ok = nullptr;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(Buttons(this, L"IDC_BUTTON_WND_ZOOMINOUT_CONFIRM", L"IDC_BUTTON_WND_ZOOMINOUT_CANCEL", ok));
    connect(ok, &QPushButton::clicked, this, &CWndZoomInOutDlg::OnConfirm);
}

void CWndZoomInOutDlg::OnConfirm()
{
    // Must come before the conversion, since ToInt turns an empty text into 0 and the gap would
    // pass as a number. The first empty field in the order left, top, width, height gets the
    // focus.
    for (QLineEdit *f : m_fields)
        if (f->text().isEmpty()) {
            Tell(this, Text(L"IDS_STR_EMPTYINPUT", L"The input is empty."));
            f->setFocus();
            return;
        }
    const int left = ToInt(m_fields[0]->text()), top = ToInt(m_fields[1]->text());
    const int width = ToInt(m_fields[2]->text()), height = ToInt(m_fields[3]->text());
    // The sums are made in 64 bits because ToInt can return the largest int: 2147483647 + 1 would
    // overflow an int. With m_maxWidth 1920, left 960 and width 960 pass, left 961 and width 960
    // do not.
    if (static_cast<long long>(left) + width <= m_maxWidth && static_cast<long long>(top) + height <= m_maxHeight) {
        // The only place that changes m_region, so after a cancel or a refused input GetRegion
        // still gives the opener's region.
        m_region = {left, top, width, height};
        accept();
        return;
    }
    Tell(this, options::Format(Text(L"IDS_ERROR_INPUT_OVERRANGE", L"The input is out of range: width %d, height %d."),
                               m_maxWidth, m_maxHeight));
}

// ---- Custom grid -----------------------------------------------------------------------------

CCustomWallSizeDlg::CCustomWallSizeDlg(int rows, int columns, QWidget *parent)
    : QDialog(parent), m_rows(rows), m_columns(columns)
{
    setWindowTitle(QText(L"IDD_DIALOG_CUSTOMWALLSIZE", L"Custom rows and columns"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QText(L"IDC_STATIC_CUSTOMWALLSIZE_ROW", L"Rows"), this), 0, 0);
    m_rowsField = DigitsEdit(this, "rows", rows);
    grid->addWidget(m_rowsField, 0, 1);
    grid->addWidget(new QLabel(QText(L"IDC_STATIC_CUSTOMWALLSIZE_COL", L"Columns"), this), 1, 0);
    m_columnsField = DigitsEdit(this, "columns", columns);
    grid->addWidget(m_columnsField, 1, 1);
    QPushButton *ok = nullptr;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(Buttons(this, L"IDC_BUTTON_CUSTOMWALLSIZE_SET", L"IDC_BUTTON_CUSTOMWALLSIZE_CANCEL", ok));
    connect(ok, &QPushButton::clicked, this, &CCustomWallSizeDlg::OnConfirm);
}

// Checks the texts for being empty first and the numbers afterwards, each case with its own
// message. m_rows and m_columns change only when both numbers pass, so a cancelled dialog still
// returns the opener's values.
void CCustomWallSizeDlg::OnConfirm()
{
    const QString rowsText = m_rowsField->text(), columnsText = m_columnsField->text();
    // When both fields are empty the focus goes to the columns field.
    if (columnsText.isEmpty() || rowsText.isEmpty()) {
        Tell(this, Text(L"IDS_STR_EMPTYINPUT", L"The input is empty."));
        (columnsText.isEmpty() ? m_columnsField : m_rowsField)->setFocus();
        return;
    }
    const int rows = ToInt(rowsText), columns = ToInt(columnsText);
    // The canvas divides the wall by both: 0 would leave it without units.
    if (rows >= 1 && columns >= 1) {
        m_rows = rows;
        m_columns = columns;
        accept();
        return;
    }
    // Only a 0 can lead here, as the fields take digits alone. Rows 0 puts the focus on the rows
    // field, even when columns is 0 too; rows 4 with columns 0 puts it on the columns field.
    Tell(this, Text(L"IDS_STR_INVALIDINPUTVALUE", L"The input value is invalid."));
    (rows != 0 ? m_columnsField : m_rowsField)->setFocus();
}

} // namespace wallview
