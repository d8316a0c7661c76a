// The pane's list of central-control hosts: the kit's resource list with
// the hover tooltip, every row the host picture of type 4116 and the skin's
// body and text colours. GUI thread only.
#pragma once

#include <QCL_PluginKit/ResLstBaseWithToolTips.h>

namespace centralctl {

class CCentralControlListCtrl : public pluginkit::CResLstBaseWithToolTips {
    Q_OBJECT
public:
    using CResLstBaseWithToolTips::CResLstBaseWithToolTips;

    // The picture of type 4116 as image 1 (0 shows nothing); the colours.
    void InitImageList() override;
    // 1 for a host, 0 (no picture) for an empty pointer or a list whose
    // picture could not be loaded.
    int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &resource) override;
};

} // namespace centralctl
