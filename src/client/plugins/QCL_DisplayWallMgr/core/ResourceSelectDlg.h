// The resource selection dialog: the groups of one resource type in a tree
// on the left, the chosen group's resources on the right (without the
// caller's own resource, filtered by port kinds), OK or a double click on an
// entry ends it and the caller reads the group and the resources chosen.
// An empty list says inside it why: the group holds nothing to choose, or
// none of its resources can feed the port (for signals, with the signal
// types that could).
//
// The group listings (which may ask the master) run on the dialog's request
// worker, and so does the caller's enumeration callback when one is set;
// the list is filled on the GUI thread. UI thread only otherwise.
#pragma once

#include <QCL_PluginKit/MyListCtrl.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceTree.h>

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

class CSUIButton;
class CSUIStatic;
class QLabel;

namespace wallmgr {

inline constexpr int kSelectTemplate = 4021, kSelectTree = 4103, kSelectList = 4042, kSelectOk = 4104,
                     kSelectCancel = 4105, kSelectHint = 4167;

// Whether a resource can serve a port of the kinds (kind text: the port's
// description, as the caller gives it). The default is the port-kind rule
// of core/PortKinds.h; an empty kind set filters nothing.
using PortKindMatch =
    std::function<bool(const std::shared_ptr<TVK_RESOURCE> &, const std::set<int> &, const std::wstring &)>;
bool DefaultPortKindMatch(const std::shared_ptr<TVK_RESOURCE> &resource, const std::set<int> &kinds,
                          const std::wstring &kindText);

class CResSelectTreeCtrl : public pluginkit::CResourceTreeBaseEx {
    Q_OBJECT
public:
    using CResourceTreeBaseEx::CResourceTreeBaseEx;
    int GetItemImage(const TVK_RESOURCE &) override { return m_groupImage; }
    // The group picture as the tree's one picture.
    void InitImageList() override;

private:
    int m_groupImage = 0;
};

class CResSelectListCtrl : public pluginkit::CMyListCtrl {
    Q_OBJECT
public:
    // Why the list of the last FillList is empty.
    enum class Empty { No, GroupHoldsNone, NoneFits };
    explicit CResSelectListCtrl(QWidget *parent = nullptr);
    void FillList(const std::wstring &groupId, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                  const std::wstring &excludedId, const std::set<int> &kinds, const std::wstring &kindText,
                  const PortKindMatch &match);
    void Sort(bool ascending);
    void GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio) override;
    const std::wstring &GroupId() const { return m_groupId; }
    std::shared_ptr<TVK_RESOURCE> ResourceAt(int row) const;
    Empty WhyEmpty() const { return m_empty; }
    // The words shown inside the empty list (none: hidden).
    void SetEmptyNote(const std::wstring &text);
    // The words shown, empty when none is.
    QString EmptyNote() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::list<std::shared_ptr<TVK_RESOURCE>> m_resources;
    std::wstring m_groupId;
    Empty m_empty = Empty::No;
    QLabel *m_note = nullptr;
};

class CDlgResourceSelect : public CSUIDialog {
    Q_OBJECT
public:
    using EnumCallback = std::function<void(int type, const std::wstring &groupId,
                                            std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool detailed,
                                            std::uintptr_t context)>;
    CDlgResourceSelect(const std::wstring &excludedId, int type, bool singleSelection, std::set<int> kinds,
                       std::wstring kindText, QWidget *parent = nullptr);
    ~CDlgResourceSelect() override;

    void SetEnumCallback(EnumCallback callback, std::uintptr_t context);
    void SetPortKindMatch(PortKindMatch match) { m_match = std::move(match); }
    // True when a resource was chosen; group and the first resource, and all
    // of them when list is given.
    bool GetSelection(std::wstring &groupId, std::shared_ptr<TVK_RESOURCE> &first,
                      std::list<std::shared_ptr<TVK_RESOURCE>> *list = nullptr) const;

    CResSelectTreeCtrl *Tree() const { return m_tree; }
    CResSelectListCtrl *List() const { return m_list; }
    CSUIStatic *Hint() const { return m_hint; }
    bool Filling() const { return m_filling > 0; }
    void OnOK();
    void FillGroup(const std::wstring &groupId);

protected:
    bool OnInitDialog() override;
    void __ES__RepositionControls(bool init) override;

private:
    void OnGroupSelected(QTreeWidgetItem *item);
    // What the empty list says: no type the signal dialog offers can feed the
    // input (whatever the group holds), the group holds nothing to choose, or
    // which of the offered signal types could feed the input when none of the
    // group's signals does.
    std::wstring EmptyListText(CResSelectListCtrl::Empty why) const;

    EnumCallback m_enum;
    std::uintptr_t m_context = 0;
    pluginkit::CVPluginResourceMgrBase m_resources;
    std::wstring m_excludedId;
    std::wstring m_groupId;
    std::wstring m_kindText;
    bool m_singleSelection = false;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_selection;
    std::set<int> m_kinds;
    PortKindMatch m_match = &DefaultPortKindMatch;
    int m_type = 0;
    int m_filling = 0;
    std::uint64_t m_fillGeneration = 0;

    CResSelectTreeCtrl *m_tree = nullptr;
    CResSelectListCtrl *m_list = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
    CSUIStatic *m_hint = nullptr;
    // Distances of the controls from the client area's right and bottom.
    struct Margins {
        int treeBottom = 0, listRight = 0, listBottom = 0, buttonsRight = 0, buttonsBottom = 0, hintRight = 0,
            hintBottom = 0;
    } m_margins;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallmgr
