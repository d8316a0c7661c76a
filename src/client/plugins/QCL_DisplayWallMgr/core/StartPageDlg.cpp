// The start page (see StartPageDlg.h).
#include "StartPageDlg.h"

#include "WallMgrModule.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPainter>

namespace wallmgr {

namespace {
constexpr QColor kBackground(237, 240, 243);
// The template's 316 x 182 dialog units and its button at 109,81 (74 x 20) in pixels.
constexpr int kPageWidth = 474, kPageHeight = 296;
const QRect kButtonRect(164, 132, 111, 32);
} // namespace

CStartPageDlg::CStartPageDlg(QWidget *parent, std::function<void()> addWall)
    : QWidget(parent), m_onAddWall(std::move(addWall))
{
    setObjectName(QStringLiteral("WallMgrStartPage"));
    ui::SetCtrlId(this, kStartPageTemplate);
    setWindowTitle(QString::fromStdWString(Text(L"IDS_STR_STARTPAGE")));
    m_addWall = new CSUIButton(this);
    ui::SetCtrlId(m_addWall, kAddWallButton);
    m_addWall->setText(QString::fromStdWString(Text(L"IDC_BUTTON_ADDWALL")));
    m_addWall->setGeometry(kButtonRect);
    resize(kPageWidth, kPageHeight);
    connect(m_addWall, &QPushButton::clicked, this, [this] {
        if (m_onAddWall)
            m_onAddWall();
    });
}

void CStartPageDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}

} // namespace wallmgr
