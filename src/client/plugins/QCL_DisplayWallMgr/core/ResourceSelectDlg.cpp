// The resource selection dialog (see ResourceSelectDlg.h).
#include "ResourceSelectDlg.h"

#include "PortKinds.h"
#include "WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>

#include <algorithm>

namespace wallmgr {

namespace {

// The template's 442 x 227 dialog units in pixels, and its controls.
constexpr int kClientWidth = 663, kClientHeight = 360;
// Positions at the template's size. __ES__RepositionControls derives its margins from these same
// rectangles, so moving a control here also moves where it goes after a resize. The hint ends at 9
// + 490 = 499, seven pixels before OK begins at 506.
const QRect kTreeRect(6, 6, 170, 317), kListRect(182, 6, 475, 317), kOkRect(506, 330, 75, 24),
    kCancelRect(582, 330, 75, 24), kHintRect(9, 330, 490, 24);

// The lowest byte is red and the third is blue: 0x00F3F0ED gives red 0xED, green 0xF0, blue 0xF3.
QColor FromColorRef(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// The skin's body colours on a list or tree.
void ApplyBodyColours(QWidget *w)
{
    // Starting from the widget's own palette keeps its present colour for a role the skin does not
    // define.
    QPalette palette = w->palette();
    if (ui::GlobalManager::HasTextColor(L"clr_txt_noraml"))
        palette.setColor(QPalette::Text, FromColorRef(ui::GlobalManager::GetTextColorRef(L"clr_txt_noraml")));
    if (ui::GlobalManager::HasTextColor(L"clr_bk_body")) {
        const QColor back = FromColorRef(ui::GlobalManager::GetTextColorRef(L"clr_bk_body"));
        palette.setColor(QPalette::Base, back);
        palette.setColor(QPalette::Window, back);
    }
    w->setPalette(palette);
}

// Output kinds that may be chosen several at a time.
bool AllowsSeveral(const std::set<int> &kinds)
{
    // An empty set gives false, so a caller that names no kinds gets single selection from
    // OnInitDialog even when it did not ask for it.
    return std::any_of(kinds.begin(), kinds.end(), [](int k) { return k == 3 || k == 17 || k == 18 || k == 36; });
}

} // namespace

bool DefaultPortKindMatch(const std::shared_ptr<TVK_RESOURCE> &resource, const std::set<int> &kinds,
                          const std::wstring &kindText)
{
    if (!resource)
        return false;
    // A caller that names no kinds filters nothing by kind.
    if (kinds.empty())
        return true;
    return CanFeed(*resource, std::set<int32_t>(kinds.begin(), kinds.end()), kindText);
}

// ---- Tree --------------------------------------------------------------------------------------

void CResSelectTreeCtrl::InitImageList()
{
    // The base fills its pictures first and the group picture is appended after them, so its index
    // is the new size minus one. GetItemImage returns that index for every resource. If the
    // picture cannot be loaded, the index stays 0.
    CResourceTreeBaseEx::InitImageList();
    const QImage group = LoadTVKBmpFromHelper(1, 0, false, false, false);
    m_groupImage = 0;
    if (!group.isNull()) {
        Images().push_back(QPixmap::fromImage(group.scaled(16, 16)));
        m_groupImage = static_cast<int>(Images().size()) - 1;
    }
}

// ---- List --------------------------------------------------------------------------------------

CResSelectListCtrl::CResSelectListCtrl(QWidget *parent) : CMyListCtrl(parent)
{
    // The small-icon view: one column of names, no header.
    header()->hide();
    InsertColumn(0, L"", ui::LVCFMT_LEFT, 300);
    header()->setStretchLastSection(true);
    m_note = new QLabel(viewport());
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    // The label is a child of the viewport and lies over the rows' area, so mouse events have to
    // pass through it to reach the list.
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_note->hide();
}

// The text colour is taken from the list's palette at each call, because the dialog applies the
// skin's colours to the list only after this label has been created. An empty text hides the
// label.
void CResSelectListCtrl::SetEmptyNote(const std::wstring &text)
{
    m_note->setText(QString::fromStdWString(text));
    QPalette palette = m_note->palette();
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::Text));
    m_note->setPalette(palette);
    m_note->setGeometry(viewport()->rect().adjusted(16, 16, -16, -16));
    m_note->setVisible(!text.empty());
}

// isHidden is true only after an explicit hide, whereas isVisible would also need the dialog to be
// on screen. The note can therefore be read before the dialog is shown.
QString CResSelectListCtrl::EmptyNote() const { return m_note->isHidden() ? QString() : m_note->text(); }

void CResSelectListCtrl::resizeEvent(QResizeEvent *event)
{
    CMyListCtrl::resizeEvent(event);
    // No layout manages the label, so its 16 pixel inset has to be set again at every size change.
    m_note->setGeometry(viewport()->rect().adjusted(16, 16, -16, -16));
}

// The picture is chosen from three values. A null resource counts as type 3, and anything that is
// not a signal keeps output 0 without sound. A signal with output 19 is reported without sound
// whatever its own flag says.
void CResSelectListCtrl::GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio)
{
    type = resource ? resource->type : 3;
    output = 0;
    withAudio = false;
    if (const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource)) {
        output = signal->output;
        withAudio = signal->output == 19 ? false : signal->AttachAudo;
    }
}

// The rows carry raw pointers to the records as item data, and m_resources holds the shared
// pointers that keep those records alive. The old rows are therefore deleted before the list that
// owns their records is replaced.
void CResSelectListCtrl::FillList(const std::wstring &groupId, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                                  const std::wstring &excludedId, const std::set<int> &kinds,
                                  const std::wstring &kindText, const PortKindMatch &match)
{
    m_groupId = groupId;
    DeleteAllItems();
    m_resources = std::move(resources);
    m_resources.remove_if(
        [&](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || r->type == 1 || r->oid == excludedId; });
    // Taken between the two filters, because afterwards an empty list no longer shows which one
    // emptied it. If a group holds only the excluded resource, the result is GroupHoldsNone. If it
    // holds two others and both fail the match, it is NoneFits.
    const bool heldAny = !m_resources.empty();
    // An empty match function lets every remaining resource through.
    m_resources.remove_if(
        [&](const std::shared_ptr<TVK_RESOURCE> &r) { return match && !match(r, kinds, kindText); });
    m_empty = !m_resources.empty() ? Empty::No : heldAny ? Empty::NoneFits : Empty::GroupHoldsNone;
    for (const auto &r : m_resources) {
        const int row = InsertItem(GetItemCount(), r->name.c_str());
        SetItemData(row, reinterpret_cast<std::uintptr_t>(r.get()));
    }
    Sort(true);
}

void CResSelectListCtrl::Sort(bool ascending)
{
    // The item data handed to the comparison are the record pointers stored by FillList.
    // Descending order is the same comparison with its sign turned.
    SortItems(
        [ascending](std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
            const int c = pluginkit::CResourceTreeBase::CompareListResources(
                reinterpret_cast<const TVK_RESOURCE *>(a), reinterpret_cast<const TVK_RESOURCE *>(b));
            return ascending ? c : -c;
        },
        0);
}

// Sorting reorders the rows but not m_resources, so a row number is no index into that list. The
// row's stored pointer is looked up instead, which also yields the owning shared pointer. A
// pointer that is not found gives null.
std::shared_ptr<TVK_RESOURCE> CResSelectListCtrl::ResourceAt(int row) const
{
    const auto *raw = reinterpret_cast<const TVK_RESOURCE *>(GetItemData(row));
    for (const auto &r : m_resources)
        if (r.get() == raw)
            return r;
    return nullptr;
}

// ---- Dialog ------------------------------------------------------------------------------------

CDlgResourceSelect::CDlgResourceSelect(const std::wstring &excludedId, int type, bool singleSelection,
                                       std::set<int> kinds, std::wstring kindText, QWidget *parent)
    : CSUIDialog(parent), m_resources(pluginkit::CreateResourceFactory(type)), m_excludedId(excludedId),
      m_kindText(std::move(kindText)), m_singleSelection(singleSelection), m_kinds(std::move(kinds)), m_type(type),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"resource selection"))
{
    // The texts have to be loaded before the first Text lookup, which is the window title below.
    EnsureTexts();
    ui::SetCtrlId(this, kSelectTemplate);
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_RESOURCE_CHOOSE")));
    QWidget *client = Client();
    m_tree = new CResSelectTreeCtrl(client);
    ui::SetCtrlId(m_tree, kSelectTree);
    m_tree->setGeometry(kTreeRect);
    m_list = new CResSelectListCtrl(client);
    ui::SetCtrlId(m_list, kSelectList);
    m_list->setGeometry(kListRect);
    m_ok = new CSUIButton(client);
    ui::SetCtrlId(m_ok, kSelectOk);
    m_ok->setGeometry(kOkRect);
    m_cancel = new CSUIButton(client);
    ui::SetCtrlId(m_cancel, kSelectCancel);
    m_cancel->setGeometry(kCancelRect);
    m_hint = new CSUIStatic(client);
    ui::SetCtrlId(m_hint, kSelectHint);
    m_hint->setGeometry(kHintRect);
    resize(kClientWidth, kClientHeight);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) // a double click on empty space does not close
            OnOK();
    });
    // A reload is handled like a choice of the root, so the list is filled once the tree has
    // loaded without the user clicking a group.
    connect(m_tree, &CSUITreeCtrl::SelChanged, this,
            [this](QTreeWidgetItem *, QTreeWidgetItem *item) { OnGroupSelected(item); });
    connect(m_tree, &pluginkit::CResourceTreeBase::Reloaded, this,
            [this](QTreeWidgetItem *root) { OnGroupSelected(root); });
}

CDlgResourceSelect::~CDlgResourceSelect()
{
    // The tree's requests read the resource manager: the tree goes first.
    m_tree->SetResourceMgr(nullptr);
    // Deleted by hand because Qt would delete the child widgets only in the base class destructor,
    // which runs after the member m_resources is gone.
    delete m_tree;
    // Listings on the worker hold a plain pointer to m_resources, so the worker is stopped here,
    // while that member still exists.
    m_worker->Stop(std::chrono::milliseconds(4000));
    // Qt stacks override cursors. Each fill whose completion did not run still has one on the
    // stack, and without this loop the whole application would keep the wait cursor.
    while (m_filling > 0) {
        --m_filling;
        QGuiApplication::restoreOverrideCursor();
    }
}

// FillGroup copies the callback and its context for each request, so a change made here applies to
// later fills and not to one already posted. Without a callback the listing comes from
// m_resources.
void CDlgResourceSelect::SetEnumCallback(EnumCallback callback, std::uintptr_t context)
{
    m_enum = std::move(callback);
    m_context = context;
}

bool CDlgResourceSelect::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // A missing text leaves the button's caption as it is.
    for (auto [button, key] : {std::pair{m_ok, L"IDC_BUTTON_OK"}, std::pair{m_cancel, L"IDC_BUTTON_CANCEL"}})
        if (const std::wstring &text = Text(key); !text.empty())
            button->setText(QString::fromStdWString(text));
    if (m_type == 0x1006)
        m_hint->SetText(Text(L"IDS_PROCERROR_LSIT_TIP"));
    // Several entries can be chosen only when the caller permits it and the kinds include one of
    // those in AllowsSeveral. With singleSelection false, kinds {3, 5} give extended selection and
    // {5} gives single selection.
    const bool single = m_singleSelection || !AllowsSeveral(m_kinds);
    m_list->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    m_list->InitImageList();
    ApplyBodyColours(m_list);
    // The tree needs its manager, the groups-only setting and its pictures before ReloadResources,
    // since the reload builds the tree from them and its signal starts the first fill.
    m_tree->SetResourceMgr(&m_resources);
    m_tree->SetGroupsOnly(true);
    m_tree->InitImageList();
    m_tree->ReloadResources();
    __ES__RepositionControls(true);
    return true;
}

// The tree keeps its width and grows downwards, the list grows both ways, and the buttons stay in
// the bottom right corner. For a client area of 800 x 500 the list becomes 800 - 6 - 182 = 612
// wide and 500 - 37 - 6 = 457 high, Cancel starts at 800 - 6 - 75 = 719, and both buttons have
// their top at 500 - 6 - 24 = 470.
void CDlgResourceSelect::__ES__RepositionControls(bool init)
{
    QWidget *client = Client();
    const int w = client->width(), h = client->height();
    // A listRight of 0 means not measured yet, as the measured value is 663 - (182 + 475) = 6. A
    // call with init false that comes first therefore still gets proper margins.
    if (init || m_margins.listRight == 0) {
        // Measured at the template's size.
        m_margins.treeBottom = kClientHeight - (kTreeRect.y() + kTreeRect.height());
        m_margins.listRight = kClientWidth - (kListRect.x() + kListRect.width());
        m_margins.listBottom = kClientHeight - (kListRect.y() + kListRect.height());
        m_margins.buttonsRight = kClientWidth - (kCancelRect.x() + kCancelRect.width());
        m_margins.buttonsBottom = kClientHeight - (kOkRect.y() + kOkRect.height());
        m_margins.hintRight = kClientWidth - (kHintRect.x() + kHintRect.width());
        m_margins.hintBottom = kClientHeight - (kHintRect.y() + kHintRect.height());
    }
    if (w <= 0 || h <= 0)
        return;
    // The lower bound of 20 keeps a very small window from giving a negative height; the list and
    // the hint are bounded in the same way.
    m_tree->setGeometry(kTreeRect.x(), kTreeRect.y(), kTreeRect.width(),
                        std::max(20, h - m_margins.treeBottom - kTreeRect.y()));
    m_list->setGeometry(kListRect.x(), kListRect.y(), std::max(20, w - m_margins.listRight - kListRect.x()),
                        std::max(20, h - m_margins.listBottom - kListRect.y()));
    const int buttonsTop = h - m_margins.buttonsBottom - kOkRect.height();
    const int cancelLeft = w - m_margins.buttonsRight - kCancelRect.width();
    m_cancel->setGeometry(cancelLeft, buttonsTop, kCancelRect.width(), kCancelRect.height());
    // OK keeps its template offset of 582 - 506 = 76 pixels to the left of Cancel.
    m_ok->setGeometry(cancelLeft - (kCancelRect.x() - kOkRect.x()), buttonsTop, kOkRect.width(), kOkRect.height());
    m_hint->setGeometry(kHintRect.x(), h - m_margins.hintBottom - kHintRect.height(),
                        std::max(20, w - m_margins.hintRight - kHintRect.x()), kHintRect.height());
    update();
}

// Choosing an entry also opens its branch. An entry that is not a group leaves the list and its
// note as they were.
void CDlgResourceSelect::OnGroupSelected(QTreeWidgetItem *item)
{
    const auto *data = pluginkit::CResourceTreeBase::ItemData(item);
    if (!data || !data->resource)
        return;
    item->setExpanded(true);
    if (pluginkit::CResourceTreeBase::IsGroupType(data->resource->type))
        FillGroup(data->resource->oid);
}

void CDlgResourceSelect::FillGroup(const std::wstring &groupId)
{
    // The work function runs on the worker thread, so it gets copies of the members it needs and
    // does not read them through this while the GUI thread may change them.
    const bool detailed = m_type != 3;
    const int type = m_type;
    EnumCallback callback = m_enum;
    const std::uintptr_t context = m_context;
    pluginkit::CVPluginResourceMgrBase *resources = &m_resources;
    // If group A is chosen with generation 1 and then B with 2, A's result finds 1 != 2 and is
    // dropped, whichever of the two arrives first.
    const std::uint64_t generation = ++m_fillGeneration; // only the last choice fills the list
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // m_filling counts the override cursors this dialog has set and not yet restored. Each
    // increment is paired with one decrement: in the completion, in the refused post below, or in
    // the destructor.
    ++m_filling;
    using Listed = std::shared_ptr<std::list<std::shared_ptr<TVK_RESOURCE>>>;
    const bool posted = m_worker->Post<Listed>(
        [callback, type, groupId, detailed, context, resources] {
            auto listed = std::make_shared<std::list<std::shared_ptr<TVK_RESOURCE>>>();
            if (callback)
                callback(type, groupId, *listed, detailed, context);
            else
                resources->EnumResourcesOfGroup(groupId, *listed, detailed);
            return listed;
        },
        [this, groupId, generation](Listed listed) {
            // Done before the generation check, since an outdated fill has to give back its cursor
            // too.
            --m_filling;
            QGuiApplication::restoreOverrideCursor();
            if (generation != m_fillGeneration)
                return;
            m_list->FillList(groupId, std::move(*listed), m_excludedId, m_kinds, m_kindText, m_match);
            // WhyEmpty describes the last FillList, so the note can be set only after the list is
            // filled. A filled list gives an empty text, which hides the note.
            m_list->SetEmptyNote(EmptyListText(m_list->WhyEmpty()));
        });
    // A refused request never reaches its completion, so its cursor and count are taken back here.
    if (!posted) {
        --m_filling;
        QGuiApplication::restoreOverrideCursor();
    }
}

// The cases are tested from the most general to the most specific: no offered signal type fits,
// the group holds nothing, no device fits, only sound fits, and last the list of types that would
// fit.
std::wstring CDlgResourceSelect::EmptyListText(CResSelectListCtrl::Empty why) const
{
    const bool signal = m_type == RT_SIGNAL;
    if (why == CResSelectListCtrl::Empty::No)
        return {};
    auto names = [](const std::vector<int> &kinds, const wchar_t *glue) {
        std::wstring text;
        for (int k : kinds) {
            const wchar_t *name = SignalOutput2Str(k);
            // The glue goes in front of every name but the first, so kinds named A and B give
            // "A/B". A kind without a name shows as a question mark.
            text += (text.empty() ? L"" : glue) + std::wstring(name ? name : L"?");
        }
        return text;
    };
    // The input named by its kinds, as the signal-path table's Format column does.
    const std::wstring input = names(std::vector<int>(m_kinds.begin(), m_kinds.end()), L"/");
    // Which signals the administrator can make for the input: only the types
    // the signal dialog offers count (a type it does not offer cannot be given
    // to a signal from the client), and a signal with sound for a sound input.
    const std::vector<int> types =
        signal ? FeedingSignalKinds(std::set<int32_t>(m_kinds.begin(), m_kinds.end())) : std::vector<int>{};
    const bool sound = m_kinds.count(kOutAudio) != 0;
    // An empty kind set is left out because it stands for no filter, not for an input that nothing
    // fits. A sound input is left out because it has its own answers below.
    const bool noTypeFits = signal && !m_kinds.empty() && types.empty() && !sound;
    // No signal the client can make feeds the input: that is the answer
    // whatever the group holds, since adding one to the group would not help.
    if (noTypeFits) {
        std::vector<int> offered(std::begin(pluginkit::kSignalDialogOutputs), std::end(pluginkit::kSignalDialogOutputs));
        return ui::FormatLangText(Text(L"IDS_STR_CHOOSE_NO_TYPE_FITS"), {input, names(offered, L" / ")});
    }
    if (why == CResSelectListCtrl::Empty::GroupHoldsNone)
        return Text(signal ? L"IDS_STR_CHOOSE_GROUP_NO_SIGNAL" : L"IDS_STR_CHOOSE_GROUP_EMPTY");
    if (!signal)
        return ui::FormatLangText(Text(L"IDS_STR_CHOOSE_NO_DEVICE_FITS"), {input});
    // For a non-empty kind set, an empty type list here means that the input takes sound, as the
    // noTypeFits case has returned already.
    if (types.empty())
        return ui::FormatLangText(Text(L"IDS_STR_CHOOSE_ONLY_SOUND_FITS"), {input});
    std::wstring text = ui::FormatLangText(Text(L"IDS_STR_CHOOSE_NO_SIGNAL_FITS"), {input, names(types, L" / ")});
    if (sound)
        text += L" " + Text(L"IDS_STR_CHOOSE_SOUND_FITS");
    return text;
}

// The dialog also closes when nothing is selected, and GetSelection then returns false. The group
// is the one whose resources are in the list, which can differ from the tree's selection while a
// newer fill is still running.
void CDlgResourceSelect::OnOK()
{
    m_selection.clear();
    m_groupId = m_list->GroupId();
    // Starting after row -1 makes the search include row 0, and a negative result ends it.
    for (int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = m_list->GetNextItem(row, ui::LVNI_SELECTED))
        if (auto r = m_list->ResourceAt(row))
            m_selection.push_back(r);
    accept();
}

// The group and the optional list are written even when the result is false, while first is then
// left untouched. After a cancelled dialog the group is empty, because only OnOK sets it.
bool CDlgResourceSelect::GetSelection(std::wstring &groupId, std::shared_ptr<TVK_RESOURCE> &first,
                                      std::list<std::shared_ptr<TVK_RESOURCE>> *list) const
{
    groupId = m_groupId;
    if (list)
        *list = m_selection;
    if (m_selection.empty())
        return false;
    first = m_selection.front();
    return first != nullptr;
}

} // namespace wallmgr
