// The start page (see StartPageDlg.h).
#include "StartPageDlg.h"

#include "WallMgrModule.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPainter>

namespace wallmgr {

namespace {
constexpr QColor kBackground(237, 240, 243);
constexpr int kButtonWidth = 160, kButtonHeight = 36;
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
    m_addWall->resize(kButtonWidth, kButtonHeight);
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

void CStartPageDlg::resizeEvent(QResizeEvent *)
{
    m_addWall->move((width() - m_addWall->width()) / 2, (height() - m_addWall->height()) / 2);
}

} // namespace wallmgr
