// CPaneResourceList: the list a device pane shows its resources of one type
// in: the kit's resource list with the hover tooltip, every row the type's
// picture (16 x 16, image 1; 0 shows nothing) and the pane's body and text
// colours. GUI thread only.
#pragma once

#include <QCL_PluginKit/ResLstBaseWithToolTips.h>

#include <QColor>

namespace pluginkit {

class CPaneResourceList : public CResLstBaseWithToolTips {
    Q_OBJECT
public:
    CPaneResourceList(int resourceType, QColor body, QColor text, QWidget *parent = nullptr)
        : CResLstBaseWithToolTips(parent), m_type(resourceType), m_body(body), m_text(text)
    {}

    QColor Body() const { return m_body; }
    QColor TextColor() const { return m_text; }
    // The type's picture as image 1; the colours.
    void InitImageList() override;
    // 1 for a resource, 0 (no picture) for an empty pointer or a list whose
    // picture could not be loaded.
    int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &resource) override;

private:
    int m_type = 0;
    QColor m_body, m_text;
};

} // namespace pluginkit
