// The resource list of the small plug-ins (see ResourceListBase.h).
#include <QCL_PluginKit/ResourceListBase.h>
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace pluginkit {

namespace {

// Shows resources of one type as a single-column list and keeps it in step with change records.
// m_rows owns a shared pointer per resource, and the address of that list element serves both as
// the row's item data and as the key of its picture index in m_rowImages, so the three have to be
// changed together. LoadResources fills the list from the local store; ApplyEvents routes later
// records to the insert, remove and modify methods, which re-sort through SortRows.
// RowPictureDelegate asks the list for each picture while it paints. Releasing C with Ctrl held
// copies the selected resources as text.
constexpr int kMaxShortName = 30;
constexpr int kNetworkDecoder = 0x1004;

// Draws the row's picture in front of its text.
class RowPictureDelegate : public QStyledItemDelegate {
public:
    explicit RowPictureDelegate(CResourceListBase *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A null picture leaves the rectangle as it is, so such a row starts its text at the
        // normal left edge instead of behind a gap.
        const QPixmap picture = m_list->RowPicture(index.row());
        QStyleOptionViewItem shifted = option;
        if (!picture.isNull()) {
            // The box is square, at most 16 pixels a side, and centred vertically: a row 20 high
            // gives a side of 16 and an offset of 2 from the top, a row 12 high a side of 12 and
            // no offset.
            const int side = std::min(16, option.rect.height());
            const QRect box(option.rect.left() + 2, option.rect.top() + (option.rect.height() - side) / 2, side, side);
            painter->drawPixmap(box, picture);
            // QRect::right() is left + width - 1. With the row starting at 0 and a side of 16 the
            // box covers 2 to 17, and the text begins at 21.
            shifted.rect.setLeft(box.right() + 4);
        }
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    // The list's row height: this delegate replaces the uniform-row one of
    // the base for the only column.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_list->RowHeightNow());
    }

private:
    CResourceListBase *m_list;
};

} // namespace

CResourceListBase::CResourceListBase(QWidget *parent) : CMFCListCtrl(parent)
{
    // The view takes no ownership of a delegate; this one is freed because its constructor makes
    // the list its QObject parent.
    setItemDelegateForColumn(0, new RowPictureDelegate(this));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows are inserted with their text in column 0, so one column has to exist before the first
    // row; a header that already has columns is left alone.
    if (GetHeaderItemCount() == 0)
        InsertColumn(0, L"", ui::LVCFMT_LEFT, 200);
}

CResourceListBase::~CResourceListBase() = default;

void CResourceListBase::SetRowHeight(int height)
{
    // Zero and negative heights are ignored, and the height set before stays in force.
    if (height > 0)
        SetUniformRowHeight(height);
}

// ---- Rows ---------------------------------------------------------------------------------------

std::wstring CResourceListBase::RowText(const TVK_RESOURCE &resource, bool fullNames)
{
    // A name of 30 characters stays whole; one of 31 becomes its first 30 and three dots, 33 in
    // all. Only the shown text is cut, the record behind the row keeps the full name.
    if (fullNames || resource.name.size() <= static_cast<std::size_t>(kMaxShortName))
        return resource.name;
    return resource.name.substr(0, kMaxShortName) + L"...";
}

// Reads the item data back as the address of an m_rows element and returns a copy of its shared
// pointer, so the resource stays alive for the caller even if the row is removed afterwards. A row
// outside the list, such as a negative search result, gives null, and so does a row whose data is
// 0.
std::shared_ptr<TVK_RESOURCE> CResourceListBase::GetItemResource(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    const auto *element = reinterpret_cast<const Element *>(GetItemData(row));
    return element ? *element : nullptr;
}

// Compares addresses, not ids: sorting moves the rows while the elements of m_rows stay where they
// are, so the address is the lasting link between the two. Gives -1 when no row carries the
// element.
int CResourceListBase::RowOfElement(const Element *element) const
{
    const auto data = reinterpret_cast<std::uintptr_t>(element);
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetItemData(row) == data)
            return row;
    return -1;
}

// Searches the owning list instead of the rows, so the caller gets an iterator it can assign
// through or erase. An unknown id gives m_rows.end(); the comparison is exact, case included.
std::list<CResourceListBase::Element>::iterator CResourceListBase::FindElement(const std::wstring &id)
{
    return std::find_if(m_rows.begin(), m_rows.end(), [&id](const Element &e) { return e && e->oid == id; });
}

// Searches in displayed order. The row number it returns holds only until the next insertion,
// removal or sort.
int CResourceListBase::FindResourceItem(const std::wstring &id) const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (const auto r = GetItemResource(row); r && r->oid == id)
            return row;
    return -1;
}

int CResourceListBase::GetDecoderImage(const std::shared_ptr<TVK_RESOURCE> &, int) { return 0; }

int CResourceListBase::ImageFor(const Element &resource, int imageArg)
{
    // Only this type takes its picture from GetDecoderImage, and imageArg has no effect on the
    // others.
    return resource->type == kNetworkDecoder ? GetDecoderImage(resource, imageArg) : GetResourceImage(resource);
}

// Tells a row that does not exist (-1) from one that has no picture stored (0).
int CResourceListBase::RowImage(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return -1;
    const auto it = m_rowImages.find(reinterpret_cast<const Element *>(GetItemData(row)));
    return it == m_rowImages.end() ? 0 : it->second;
}

void CResourceListBase::SetRowImage(int row, int image)
{
    if (row < 0 || row >= GetItemCount())
        return;
    // Keyed by the element's address and not by the row number, so the picture stays with its
    // resource when the rows are re-sorted.
    m_rowImages[reinterpret_cast<const Element *>(GetItemData(row))] = image;
    viewport()->update();
}

QPixmap CResourceListBase::RowPicture(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return {};
    const auto it = m_rowImages.find(reinterpret_cast<const Element *>(GetItemData(row)));
    // Index 0 stands for no picture, and an index past the end of m_images is treated the same
    // way: with five entries only 1 to 4 are drawn.
    if (it == m_rowImages.end() || it->second <= 0 || it->second >= static_cast<int>(m_images.size()))
        return {};
    return m_images[static_cast<std::size_t>(it->second)];
}

// The element must already be in m_rows, because its address goes into the row and the picture map
// and has to stay valid as long as the row exists. The row is added at the end; callers sort once
// after their last row.
void CResourceListBase::AddRow(Element *element, bool fullNames, int imageArg, bool select)
{
    const std::wstring text = RowText(**element, fullNames);
    const int row = InsertItem(GetItemCount(), text.c_str());
    m_rowImages[element] = ImageFor(*element, imageArg);
    SetItemData(row, reinterpret_cast<std::uintptr_t>(element));
    if (select)
        SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
}

void CResourceListBase::LoadResources(bool fullNames)
{
    // The rows go first, since their item data points to the elements freed next. The picture map
    // uses the same addresses as keys, so it must not outlive them either.
    DeleteAllItems();
    m_rows.clear();
    m_rowImages.clear();
    // Reset ahead of the early return, so a list without a manager or factory does not keep the
    // status of an earlier read.
    m_readStatus = 0;
    if (!m_manager || !m_manager->Factory())
        return;
    std::list<Element> listed;
    m_readStatus = EnumLocalResourceByType(m_manager->Factory()->GetResourceType(), listed);
    for (auto &r : listed)
        if (r) {
            // Adding to a std::list moves none of its elements, so the addresses stored in earlier
            // rows stay valid. A vector would break them when it grows.
            m_rows.push_back(r);
            AddRow(&m_rows.back(), fullNames, 0, false);
        }
    SortRows();
    emit Loaded();
}

void CResourceListBase::InsertResources(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, bool fullNames,
                                        int imageArg)
{
    if (!m_manager || resources.empty())
        return;
    bool inserted = false;
    for (const auto &r : resources)
        if (r) {
            m_rows.push_back(r);
            // Unlike the rows of a full load, inserted ones arrive selected.
            AddRow(&m_rows.back(), fullNames, imageArg, true);
            inserted = true;
        }
    if (inserted)
        SortRows();
}

void CResourceListBase::OnResourceMoved(const std::vector<std::shared_ptr<TVK_RESOURCE>> &) {}

void CResourceListBase::OnResourcesRemoved(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    if (resources.empty())
        return;
    for (const auto &r : resources) {
        if (!r)
            continue;
        const auto it = FindElement(r->oid);
        if (it == m_rows.end())
            continue;
        // The order matters: the row goes first because its data points to the element, then the
        // picture entry, whose key is that address, and the list node last, because erasing it
        // invalidates both the iterator and the address.
        const int row = RowOfElement(&*it);
        if (row >= 0)
            DeleteItem(row);
        m_rowImages.erase(&*it);
        m_rows.erase(it);
    }
    SortRows();
}

void CResourceListBase::OnResourcesModified(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                                            bool fullNames)
{
    if (!m_manager || resources.empty())
        return;
    for (const auto &r : resources) {
        if (!r)
            continue;
        const auto it = FindElement(r->oid);
        if (it == m_rows.end())
            continue;
        const int row = RowOfElement(&*it);
        if (row < 0)
            continue;
        *it = r;
        // The new record has taken the old one's place inside the same list node, so the element's
        // address is unchanged, and the row and its picture entry can be updated in place.
        SetItemText(row, 0, RowText(*r, fullNames).c_str());
        m_rowImages[&*it] = ImageFor(*it, 0);
        SetItemData(row, reinterpret_cast<std::uintptr_t>(&*it));
        SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    SortRows();
}

void CResourceListBase::OnResourcesAdded(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources, bool fullNames)
{
    if (!m_manager || resources.empty())
        return;
    // An id that is already in the list updates its row instead of getting a second one. The split
    // is finished before anything is changed.
    std::vector<std::shared_ptr<TVK_RESOURCE>> known, fresh;
    for (const auto &r : resources)
        if (r)
            (FindElement(r->oid) != m_rows.end() ? known : fresh).push_back(r);
    if (!known.empty())
        OnResourcesModified(known, fullNames);
    if (!fresh.empty())
        InsertResources(fresh, false, 0);
}

void CResourceListBase::ApplyEvents(const std::list<CITVKNotifier::EventRecord> &records)
{
    // Records are applied in the order they were queued: an add followed by a delete of the same
    // id has to end without the row.
    for (const auto &e : records) {
        switch (e.kind) {
        case CITVKNotifier::kAdded: InsertResources(e.resources, true, 0); break;
        case CITVKNotifier::kDeleted: OnResourcesRemoved(e.resources); break;
        case CITVKNotifier::kModified: OnResourcesModified(e.resources, false); break;
        case CITVKNotifier::kMoved: OnResourceMoved(e.resources); break;
        default: break; // a kind this list does not know
        }
    }
}

std::shared_ptr<TVK_RESOURCE> CResourceListBase::GetSelectedResource() const
{
    // Starting after row -1 means starting at the top, so with several rows selected the uppermost
    // counts. With none selected the negative result becomes null in GetItemResource.
    return GetItemResource(GetNextItem(-1, ui::LVNI_SELECTED));
}

void CResourceListBase::SortRows()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SortItems(
        [](std::uintptr_t x, std::uintptr_t y, std::uintptr_t) {
            // The values compared are the rows' item data, that is, addresses of m_rows elements.
            // The type outranks the order value: a record of type 1 with order 9 stands before one
            // of type 3 with order 0.
            const auto *a = reinterpret_cast<const Element *>(x);
            const auto *b = reinterpret_cast<const Element *>(y);
            const TVK_RESOURCE *ra = a ? a->get() : nullptr, *rb = b ? b->get() : nullptr;
            if (ra && rb && ra->type != rb->type)
                return ra->type - rb->type;
            return CompareResourceOrder(ra, rb);
        },
        0);
    QGuiApplication::restoreOverrideCursor();
}

// ---- Keys and frame -------------------------------------------------------------------------------

void CResourceListBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = true;
    CMFCListCtrl::keyPressEvent(event);
}

void CResourceListBase::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = false;
    // Either source for Ctrl is enough: the flag kept by the two key handlers or the modifiers of
    // this event.
    if (event->key() == Qt::Key_C && (m_ctrlDown || (event->modifiers() & Qt::ControlModifier))) {
        std::vector<int> selected;
        for (int row = GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, ui::LVNI_SELECTED))
            selected.push_back(row);
        const bool shift = (event->modifiers() & Qt::ShiftModifier) || IsKeyDown(VK_SHIFT);
        // A single row without Shift is copied without its name; two rows, or one row with Shift,
        // carry their names.
        const bool withName = selected.size() != 1 || shift;
        std::wstring text;
        for (int row : selected)
            if (const auto r = GetItemResource(row))
                CopyResToString(r.get(), withName, text);
        CopyStrToClipboard(this, text);
    }
    CMFCListCtrl::keyReleaseEvent(event);
}

bool CResourceListBase::event(QEvent *event)
{
    // The base class handles the paint event first, so the frame ends up on top of what it drew.
    const bool handled = CMFCListCtrl::event(event);
    if (event->type() == QEvent::Paint && m_border)
        PaintControlFrame(this);
    return handled;
}

} // namespace pluginkit
