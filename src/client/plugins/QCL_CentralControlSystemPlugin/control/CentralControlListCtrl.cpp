// The pane's list of hosts (see CentralControlListCtrl.h).
#include "control/CentralControlListCtrl.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QPalette>

namespace centralctl {

namespace {
QColor SkinColor(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }
} // namespace

void CCentralControlListCtrl::InitImageList()
{
    const QColor body = SkinColor(L"clr_bk_body");
    const QColor text = SkinColor(L"clr_txt_noraml");
    Images().assign(1, QPixmap());
    const QImage picture = LoadTVKBmpFromHelper(RT_CREATOR, 0, false, false, false);
    if (!picture.isNull())
        Images().push_back(QPixmap::fromImage(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, body);
    palette.setColor(QPalette::Window, body);
    palette.setColor(QPalette::Text, text);
    setPalette(palette);
    setStyleSheet(QStringLiteral("QTreeView { background: %1; color: %2; }").arg(body.name(), text.name()));
}

int CCentralControlListCtrl::GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    return resource && Images().size() > 1 ? 1 : 0;
}

} // namespace centralctl
