// The mode tree of the mode pane: the sortable resource tree of the kit
// specialised for modes. One picture per kind of mode (group, plain,
// desktop, replace, desktop-and-replace), the key text of a bound mode in
// its label ("Morning(Ctrl + F5)", the last binding of the hot-key table
// wins), sort by type putting plain modes before desktop modes. A mode whose
// wall is gone reads "name (deleted wall)": its wall was deleted while the
// client ran, or, for the administrator (who is listed every wall), it is
// not among the walls the store holds; the mode itself stays, to be
// dropped onto another wall or given one in its editor. The kit's
// sortable tree drains the plug-in's change notifier. Drops on the tree are
// checked by the pane (ModeDlg.h). GUI thread only.
#pragma once

#include <QCL_PluginKit/SortableTreeCtrl.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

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
    // Appends "(key)" for a bound mode, then " (deleted wall)" for a mode of
    // a deleted wall.
    void FormatItemText(const std::wstring &id, std::wstring &text) override;

    // Whether the mode (its record, or its id in the store) names a wall
    // that is gone (see above); never asks the master.
    bool NamesDeletedWall(const std::shared_ptr<TVK_RESOURCE> &mode);
    // The store's walls changed (a wall added, changed or deleted; the
    // deleted one's id, else empty): the walls are read again on the next
    // look-up. The caller relabels the tree.
    void WallsChanged(const std::wstring &deletedWallId);
    // Appends " (deleted wall)" to the label of every mode of a deleted
    // wall that lacks it (after the labels were set again).
    void MarkModesOfDeletedWalls();
    // " (deleted wall)" in the interface's language.
    static std::wstring DeletedWallSuffix();

private:
    std::set<std::wstring> m_deletedWalls; // deleted while the client ran
    std::optional<std::set<std::wstring>> m_heldWalls; // the store's walls, read once per change
};

} // namespace modeplugin
