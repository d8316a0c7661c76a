// The device panes' resource list (see PaneResourceList.h).
#include <QCL_PluginKit/PaneResourceList.h>

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QPalette>

namespace pluginkit {

void CPaneResourceList::InitImageList()
{
    Images().assign(1, QPixmap());
    const QImage picture = LoadTVKBmpFromHelper(m_type, 0, false, false, false);
    if (!picture.isNull())
        Images().push_back(QPixmap::fromImage(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, m_body);
    palette.setColor(QPalette::Window, m_body);
    palette.setColor(QPalette::Text, m_text);
    setPalette(palette);
    // A style sheet without a border rule leaves the frame to the
    // application style, which draws it light: the skin's border colour.
    setStyleSheet(QStringLiteral("QTreeView { background: %1; color: %2; border: 1px solid %3; }")
                      .arg(m_body.name(), m_text.name(), ui::SkinColor(L"clr_border_2").name()));
}

int CPaneResourceList::GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    return resource && Images().size() > 1 ? 1 : 0;
}

} // namespace pluginkit
