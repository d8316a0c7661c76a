// The pane's list of signal-polling lists: the kit's device-pane list (hover
// tooltip, every row the polling-list picture of type 6, the skin's body
// and text colours) in small-icon view. Each row holds its own record: the
// selection, the drag and a removal all concern the row the operator chose,
// whatever order the store keeps. A double click asks the pane (its
// parent) to modify the selected list with message 0xBD0, which carries a
// copy of the id. GUI thread only.
#pragma once

#include <QCL_PluginKit/PaneResourceList.h>
#include <QCL_SoftwareUI/Types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pollplugin {

inline constexpr unsigned kMsgModifyPolling = 0xBD0;

// 0xBD0: modify the polling list of this id.
class CPollingIdEvent : public ui::WindowMessageEvent {
public:
    explicit CPollingIdEvent(std::wstring pollingId)
        : ui::WindowMessageEvent(kMsgModifyPolling, 0, 0), id(std::move(pollingId))
    {}
    std::wstring id;
};

class CSignalPollingListCtrl : public pluginkit::CPaneResourceList {
    Q_OBJECT
public:
    explicit CSignalPollingListCtrl(QWidget *parent = nullptr);

    // The records of the selected rows, in row order.
    std::vector<std::shared_ptr<TVK_RESOURCE>> SelectedRecords() const;
    // The drag of the selected rows (the pane's; `pressedRow` gives the image).
    std::function<void(int pressedRow)> beginDrag;

protected:
    void startDrag(Qt::DropActions actions) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace pollplugin
