// CResourceListBase: the list every small plug-in shows resources of one
// type in, one row per resource, read from the local store through the
// owner's resource manager and kept current by the change records the
// notifier (ResourceNotifier.h) queues.
//
// Rows: each row's item data is the address of its element in the rows
// list, which holds the row's resource; rows are found by that address,
// resources by id (exact comparison, first match). Without a manager the
// list loads, inserts and updates nothing (removal still works). Names
// longer than 30 characters are cut to 30 and "..." unless full names are
// asked for. After a load, insert, removal or update the rows are sorted by
// type code, then by CompareResourceOrder; an empty input changes nothing.
//
// Ctrl+C: one selected row copies its id (Ctrl+Shift+C id and name); any
// other number of rows copies id and name of each selected row (none: the
// clipboard is emptied).
//
// Each concrete list gives the pictures (InitImageList fills Images(), whose
// index 0 shows nothing; GetResourceImage names a row's picture).
// GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_SoftwareUI/MFCListCtrl.h>

#include <QPixmap>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pluginkit {

class CResourceListBase : public CMFCListCtrl {
    Q_OBJECT
public:
    explicit CResourceListBase(QWidget *parent = nullptr);
    ~CResourceListBase() override;

    void SetResourceMgr(CVPluginResourceMgrBase *manager) { m_manager = manager; }
    CVPluginResourceMgrBase *ResourceMgr() const { return m_manager; }
    void SetRowHeight(int height);
    // The fixed row height of the device panes (kFixedRowHeight), the rows
    // laid out again at once.
    void SetFixedRowHeight() { SetRowHeight(kFixedRowHeight); }
    static constexpr int kFixedRowHeight = 60;
    void SetBorder(bool on) { m_border = on; }

    virtual std::shared_ptr<TVK_RESOURCE> GetItemResource(int row) const;
    // Reads the rows of the manager's type out of the local store; then
    // Loaded. ReadStatus is that read's status: a list the master could not
    // answer leaves no row and its failure there (0 in its low half: read).
    virtual void LoadResources(bool fullNames);
    std::uint64_t ReadStatus() const { return m_readStatus; }
    virtual void OnResourceMoved(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources);
    virtual void OnResourcesRemoved(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources);
    virtual void OnResourcesAdded(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, bool fullNames);
    virtual void OnResourcesModified(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, bool fullNames);
    virtual void InsertResources(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, bool fullNames,
                                 int imageArg);
    virtual int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &resource) = 0;
    // Used instead of GetResourceImage for network decoders (type 0x1004).
    virtual int GetDecoderImage(const std::shared_ptr<TVK_RESOURCE> &resource, int imageArg);
    virtual void InitImageList() = 0;
    virtual int FindResourceItem(const std::wstring &id) const;

    std::shared_ptr<TVK_RESOURCE> GetSelectedResource() const;
    // Applies drained change records: added rows inserted (full names),
    // removed ones deleted, modified ones updated, moves ignored.
    void ApplyEvents(const std::list<CITVKNotifier::EventRecord> &records);
    // Sorts the rows (type code, then CompareResourceOrder).
    void SortRows();

    std::vector<QPixmap> &Images() { return m_images; }
    QPixmap RowPicture(int row) const;
    // A row's picture index into Images() (-1: no such row); a change
    // repaints the row. An out-of-range index shows nothing.
    int RowImage(int row) const;
    void SetRowImage(int row, int image);
    // The text a row shows for a resource.
    static std::wstring RowText(const TVK_RESOURCE &resource, bool fullNames);

signals:
    void Loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    using Element = std::shared_ptr<TVK_RESOURCE>;
    void AddRow(Element *element, bool fullNames, int imageArg, bool select);
    int RowOfElement(const Element *element) const;
    std::list<Element>::iterator FindElement(const std::wstring &id);
    int ImageFor(const Element &resource, int imageArg);

    bool m_border = true;
    bool m_ctrlDown = false;
    std::list<Element> m_rows;
    std::map<const Element *, int> m_rowImages;
    CVPluginResourceMgrBase *m_manager = nullptr;
    std::vector<QPixmap> m_images;
    std::uint64_t m_readStatus = 0;
};

} // namespace pluginkit
