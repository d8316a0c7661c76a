// The unusable-band height dialog.
#include "SetDisableAreaHeightDlg.h"

#include "../WallViewConstants.h"
#include "../canvas/CanvasPrompts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/Types.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace wallview {

namespace {
// A language text, or the template's text when the language has none.
QString TextOr(const wchar_t *key, const char *fallback)
{
    const std::wstring text = getLangDesc(kModuleName, key);
    return text.empty() ? QString::fromUtf8(fallback) : QString::fromStdWString(text);
}
} // namespace

CSetDisableAreaHeightDlg::CSetDisableAreaHeightDlg(int wallHeight, int height, QWidget *parent)
    : QDialog(parent), m_wallHeight(wallHeight), m_height(height)
{
    setWindowTitle(QString::fromStdWString(getLangDesc(kModuleName, L"IDD_DIALOG_SETDISABLEAREAHEIGHT")));
    auto *label = new QLabel(TextOr(L"IDC_STATIC_DISABLEAREAHEIGHT_HEIGHT", "高  度"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field = new QLineEdit(QString::number(height), this);
    m_field->setObjectName(QStringLiteral("height"));
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_field));
    auto *ok = new QPushButton(TextOr(L"IDC_BUTTON_DISABLEAREAHEIGHT_OK", "确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(TextOr(L"IDC_BUTTON_DISABLEAREAHEIGHT_CANCEL", "取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_field, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CSetDisableAreaHeightDlg::OnConfirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSetDisableAreaHeightDlg::OnConfirm()
{
    bool number = false;
    const qlonglong value = m_field->text().toLongLong(&number);
    const qlonglong height = number ? value : 0;
    if (height > m_wallHeight) {
        std::wstring format = getLangDesc(kModuleName, L"IDS_STR_HEIGHTOVERWHOLEWALL");
        if (format.empty())
            format = L"The height may not exceed the wall height %d.";
        const std::wstring limit = std::to_wstring(m_wallHeight);
        const std::size_t at = format.find(L"%d");
        if (at != std::wstring::npos)
            format.replace(at, 2, limit);
        CanvasPrompts::Instance().MessageBox(this, format, L"", ui::MB_OK);
        m_field->setFocus();
        return;
    }
    m_height = static_cast<int>(height);
    accept();
}

} // namespace wallview
