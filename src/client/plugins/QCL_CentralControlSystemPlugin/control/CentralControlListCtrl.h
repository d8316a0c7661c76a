// The pane's list of central-control hosts: the kit's device-pane list
// (hover tooltip, every row the host picture of type 4116) in the skin's
// body and text colours. GUI thread only.
#pragma once

#include <QCL_PluginKit/PaneResourceList.h>

namespace centralctl {

class CCentralControlListCtrl : public pluginkit::CPaneResourceList {
    Q_OBJECT
public:
    explicit CCentralControlListCtrl(QWidget *parent = nullptr);
};

} // namespace centralctl
