// The mode tree of the mode pane: the sortable resource tree of the kit
// specialised for modes. One picture per kind of mode (group, plain,
// desktop, replace, desktop-and-replace), the key text of a bound mode in
// its label ("Morning(Ctrl + F5)", the last binding of the hot-key table
// wins), sort by type putting plain modes before desktop modes. Message
// 0xC00 from the plug-in's change notifier drains the notifier's whole queue
// and applies it in arrival order. Drops on the tree are checked by the
// pane (ModeDlg.h). GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceNotifier.h>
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

    void SetNotifier(pluginkit::CITVKNotifier *notifier) { m_notifier = notifier; }
    // Applies drained records (what 0xC00 does after taking the queue).
    void ApplyRecords(const std::list<pluginkit::CITVKNotifier::EventRecord> &records);
    // How many 0xC00 drains ran, and how many records they applied (tests).
    int Drains() const { return m_drains; }
    int RecordsApplied() const { return m_applied; }
    // Every item under `item` shows its resource's name again.
    void ResetItemLabels(HTREEITEM item);
    // Expands every item that has children.
    void ExpandAllItems();

protected:
    bool event(QEvent *event) override;

private:
    pluginkit::CITVKNotifier *m_notifier = nullptr;
    int m_drains = 0, m_applied = 0;
};

} // namespace modeplugin
