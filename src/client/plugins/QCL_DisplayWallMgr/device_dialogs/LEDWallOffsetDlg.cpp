// The LED wall offset dialog (see LEDWallOffsetDlg.h).
#include "LEDWallOffsetDlg.h"

#include "DeviceDialogCommon.h"
#include "core/WallMgrModule.h"

#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QGroupBox>

namespace wallmgr {

namespace {

// Edits one wall's size and offset in four number fields and writes them back to a WALL_RESOURCE
// object shared with the caller. The constructor places the controls from this table by id,
// OnInitDialog fills them, and OnOK checks and stores them. Cancel calls reject and leaves the
// shared object as it was. The table's ids must match those used in the constructor and in
// ApplyTexts.
const devdlg::CtrlRect kRects[] = {
    {4227, 7, 7, 185, 54},   {4229, 16, 22, 40, 12}, {kLedOffEdX, 60, 20, 120, 14}, {4230, 16, 40, 40, 12},
    {kLedOffEdY, 60, 38, 120, 14}, {4228, 7, 67, 185, 54}, {4231, 16, 82, 40, 12}, {kLedOffEdWidth, 60, 80, 120, 14},
    {4232, 16, 100, 40, 12}, {kLedOffEdHeight, 60, 98, 120, 14}, {kLedOffBtnOk, 80, 130, 50, 14},
    {kLedOffBtnCancel, 140, 130, 50, 14},
};

} // namespace

CLEDWallOffsetDlg::CLEDWallOffsetDlg(int defaultWidth, int defaultHeight, std::shared_ptr<WALL_RESOURCE> wall,
                                     QWidget *parent)
    : CSUIDialog(parent), m_defaultWidth(defaultWidth), m_defaultHeight(defaultHeight), m_wall(std::move(wall))
{
    EnsureTexts();
    ui::SetCtrlId(this, kLedOffsetTemplate);
    setModal(true);
    devdlg::Layout layout(Client(), kRects);
    layout.Put(new QGroupBox(QStringLiteral("墙体与处理器左上角偏移量"), Client()), 4227);
    layout.Put(new QGroupBox(QStringLiteral("墙体宽高设置"), Client()), 4228);
    layout.Label(4229, L"水平偏移");
    layout.Label(4230, L"垂直偏移");
    layout.Label(4231, L"宽度");
    layout.Label(4232, L"高度");
    // All four edits take at most six digits, so the largest value is 999999, which fits both the
    // int used for checking and the 32-bit fields of the wall.
    m_x = layout.Put(devdlg::NumberEdit(Client(), 6), kLedOffEdX);
    m_y = layout.Put(devdlg::NumberEdit(Client(), 6), kLedOffEdY);
    m_width = layout.Put(devdlg::NumberEdit(Client(), 6), kLedOffEdWidth);
    m_height = layout.Put(devdlg::NumberEdit(Client(), 6), kLedOffEdHeight);
    auto *ok = layout.Button(kLedOffBtnOk, L"确定");
    auto *cancel = layout.Button(kLedOffBtnCancel, L"取消");
    // The group boxes end at 7 + 185 = 192, so a width of 199 leaves the same margin of 7 on the
    // right as on the left. A wider box needs a wider dialog.
    layout.ResizeDialog(this, 199, 153);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

QLineEdit *CLEDWallOffsetDlg::Edit(int id) const
{
    switch (id) {
    case kLedOffEdX: return m_x;
    case kLedOffEdY: return m_y;
    case kLedOffEdWidth: return m_width;
    case kLedOffEdHeight: return m_height;
    default: return nullptr;
    }
}

bool CLEDWallOffsetDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    devdlg::ApplyTexts(this, L"IDD_DIALOG_LEDWALLOFFSET",
                       {{4227, L"IDC_STATIC_LEDWALLOFFSET_OFFSET"}, {4229, L"IDC_STATIC_LEDWALLOFFSET_X"},
                        {4230, L"IDC_STATIC_LEDWALLOFFSET_Y"}, {4228, L"IDC_STATIC_LEDWALLOFFSET_RESOLUTION"},
                        {4231, L"IDC_STATIC_LEDWALLOFFSET_W"}, {4232, L"IDC_STATIC_LEDWALLOFFSET_H"}});
    // The default size is used only without a wall; a given wall shows its own numbers, even when
    // they are zero.
    if (m_wall) {
        m_width->setText(QString::number(m_wall->wallwidth));
        m_height->setText(QString::number(m_wall->wallheight));
        m_x->setText(QString::number(m_wall->offset_x));
        m_y->setText(QString::number(m_wall->offset_y));
    } else {
        m_width->setText(QString::number(m_defaultWidth));
        m_height->setText(QString::number(m_defaultHeight));
        m_x->setText(QStringLiteral("0"));
        m_y->setText(QStringLiteral("0"));
    }
    return true;
}

void CLEDWallOffsetDlg::OnOK()
{
    // Both sizes are checked before anything is stored, so a refused entry never leaves the wall
    // half changed. With width 1920 and height 0, the height edit gets the focus and the wall
    // keeps its old values. The offsets are not checked, because 0 is a valid offset.
    for (QLineEdit *e : {m_width, m_height})
        if (devdlg::LeadingNumber(e->text()) == 0) {
            e->setFocus();
            if (message)
                message(L"IDS_STR_INPUT_EMPTY");
            else
                CSUIMsgBox(this, Text(L"IDS_STR_INPUT_EMPTY").c_str(), L"", ui::MB_OK);
            return;
        }
    // The wall is shared, so these values are visible to its other holders at once, before accept
    // ends the dialog.
    m_wall->wallheight = std::uint32_t(devdlg::LeadingNumber(m_height->text()));
    m_wall->wallwidth = std::uint32_t(devdlg::LeadingNumber(m_width->text()));
    m_wall->offset_y = std::uint32_t(devdlg::LeadingNumber(m_y->text()));
    m_wall->offset_x = std::uint32_t(devdlg::LeadingNumber(m_x->text()));
    accept();
}

} // namespace wallmgr
