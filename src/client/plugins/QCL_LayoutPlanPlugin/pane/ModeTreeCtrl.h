// The mode tree of the mode pane: the sortable resource tree of the kit
// specialised for modes. One picture per kind of mode (group, plain,
// desktop, replace, desktop-and-replace), the key text of a bound mode in
// its label ("Morning(Ctrl + F5)", the last binding of the hot-key table
// wins), sort by type putting plain modes before desktop modes. The kit's
// sortable tree drains the plug-in's change notifier. Drops on the tree are
// checked by the pane (ModeDlg.h). GUI thread only.
#pragma once

#include <QCL_PluginKit/SortableTreeCtrl.h>

namespace modeplugin {

class CModeTreeCtrl : public pluginkit::CSortableTreeCtrl {
    Q_OBJECT
public:
    enum Image : int { kGroupImage = 0, kModeImage = 1, kDesktopImage = 2, kReplaceImage = 3, kDesktopReplaceImage = 4 };

    explicit CModeTreeCtrl(QWidget *parent = nullptr);

    // The picture index of a resource (-1 for none): a mode missing from the
    // store shows the plain picture.
    static int ModeImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource);
    // The base's picture index: our index + 1 (the base's 0 shows nothing).
    int GetItemImage(const TVK_RESOURCE &resource) override;
    void InitImageList() override;
    int CompareResources(const pluginkit::RESOURCE_ITEM_DATA *a, const pluginkit::RESOURCE_ITEM_DATA *b) const override;
    // Appends "(key)" for a bound mode.
    void FormatItemText(const std::wstring &id, std::wstring &text) override;
};

} // namespace modeplugin
