// The rights tab.
#include "UserPriorityPage.h"

#include "module/UserMgrModule.h"
#include "rights_trees/ResourceRightTree.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace usermgr {

namespace {

// Edits what one account may use of walls, signals, modes and plans, and turns the result into
// rights to grant and to withdraw. SetUserRights takes the account, refills the wall list and the
// trees and starts LoadWallRight, whose answer fills m_areas, possibly later when a runner is
// installed. ShowKind and ChooseOption then decide which widgets show, while mouse events on the
// picture, caught in eventFilter, end in DrawArea and change m_areas. m_options, indexed by kind,
// steers painting, drawing and the check in Unread. OnApply has to run before GetRightChanges,
// because it builds the lists from the edited state.
constexpr int kMarginX = 22, kMarginY = 20, kKindWidth = 146, kKindHeight = 32;
constexpr int kWallListWidth = 162, kResetHeight = 30, kGap = 6;
constexpr int kRadioWidth = 120, kRadioHeight = 28, kCaptionHeight = 28;
// Indexed by tree, not by kind: walls have no tree, so tree t belongs to kind t + 1 (signals are
// tree 0 but kind 1). The four-entry tables below are indexed by kind, walls first.
constexpr int kTypes[3] = {RT_SIGNAL, RT_MODE, RT_PLAN};
const wchar_t *const kKindKeys[4] = {L"ID_RADIO_WALLAREA_AUTHORITY", L"ID_RADIO_SIGNAL_AUTHORITY",
                                     L"ID_RADIO_MODE_AUTHORITY", L"ID_RADIO_PLAN_AUTHORITY"};
const wchar_t *const kCaptionKeys[4] = {L"ID_STATIC_AUTHORITY_CAPTION_WALLAREA", L"ID_STATIC_AUTHORITY_CAPTION_SIGNAL",
                                        L"ID_STATIC_AUTHORITY_CAPTION_MODE", L"ID_STATIC_AUTHORITY_CAPTION_PLAN"};
const wchar_t *const kOptionKeys[4][3] = {
    {L"IDC_RADIO_WALLAREA_ALL", L"IDC_RADIO_WALLAREA_NONE", L"IDC_RADIO_WALLAREA_CUSTOM"},
    {L"IDC_RADIO_SIGNAL_ALL", L"IDC_RADIO_SIGNAL_NONE", L"IDC_RADIO_SIGNAL_CUSTOM"},
    {L"IDC_RADIO_MODE_ALL", L"IDC_RADIO_MODE_NONE", L"IDC_RADIO_MODE_CUSTOM"},
    {L"IDC_RADIO_PLAN_ALL", L"IDC_RADIO_PLAN_NONE", L"IDC_RADIO_PLAN_CUSTOM"}};
// The three option radios of a kind have consecutive ids in screen order, so the id is the first
// one plus the position: signals custom is 4034 + 2 = 4036.
const int kFirstRadio[4] = {IDC_WALL_ALL, IDC_SIGNAL_ALL, IDC_MODE_ALL, IDC_PLAN_ALL};

// Radio order on screen: all, none, custom; the option values: all 0,
// custom 1, none 2.
constexpr int kRadioOption[3] = {kOptionAll, kOptionNone, kOptionCustom};
// The inverse of kRadioOption: option 2 (none) gives position 1 and option 1 (custom) gives
// position 2. A value outside the three known ones also ends up at custom.
int RadioOf(int option) { return option == kOptionAll ? 0 : option == kOptionNone ? 1 : 2; }

QColor Skin(const wchar_t *key, QColor fallback)
{
    // The skin is asked first because a key may be missing from it; the fallback keeps the picture
    // and the list readable then.
    return ui::GlobalManager::HasTextColor(key) ? QColor::fromRgba(ui::GlobalManager::GetTextColor(key)) : fallback;
}

// A radio button; `groupStart` begins a group of its own (a group runs over
// the following sibling radio buttons up to the next start).
CSUIButton *Radio(QWidget *parent, int id, const std::wstring &text, bool groupStart)
{
    auto *b = new CSUIButton(parent);
    // Created at the origin; Layout gives the radio its real place once its kind is the one shown.
    b->CreateRadioButton(QRect(0, 0, kRadioWidth, kRadioHeight), parent, id, text.c_str(), ui::BS_AUTORADIOBUTTON,
                         groupStart);
    b->setObjectName(QString::number(id));
    return b;
}

} // namespace

// ---- Grid arithmetic ------------------------------------------------------------------------

WallGrid ComputeWallGrid(const QRect &area, std::uint32_t rows, std::uint32_t columns)
{
    WallGrid g;
    if (rows == 0 || columns == 0 || area.isEmpty())
        return g; // nothing drawn: no division by a zero count
    // The cap bounds the number of cells painted and keeps the counts within int. A wall of 2000
    // columns is drawn, and can be edited, for its first 1024 only.
    g.rows = static_cast<int>(std::min<std::uint32_t>(rows, 1024));
    g.columns = static_cast<int>(std::min<std::uint32_t>(columns, 1024));
    const std::int64_t w = area.width(), h = area.height();
    // Compares the 4:3 cell width that fits across with the one that fits down, multiplied out to
    // stay in integers. For an area of 400 x 300 with 2 rows and 4 columns: 1200 / 4 = 300 is less
    // than 1200 / 2 = 600, so the width binds and the cells become 100 x 75.
    if (w * 3 / g.columns < h * 4 / g.rows) {
        g.cellWidth = static_cast<int>(w / g.columns);
        g.cellHeight = g.cellWidth * 3 / 4;
    } else {
        g.cellHeight = static_cast<int>(h / g.rows);
        g.cellWidth = g.cellHeight * 4 / 3;
    }
    // Rounding down can leave a side at 0, for example a cell width of 1 gives a height of 1 * 3 /
    // 4 = 0. An empty grid is returned then, so CellAt never divides by zero.
    if (g.cellWidth <= 0 || g.cellHeight <= 0)
        return WallGrid{};
    // The grid is an exact multiple of the cell size, and the space left over is split evenly on
    // both sides. In the 400 x 300 example it is 400 x 150, placed 75 below the top of the area.
    const std::int64_t gw = std::int64_t(g.cellWidth) * g.columns, gh = std::int64_t(g.cellHeight) * g.rows;
    g.grid = QRect(static_cast<int>(area.left() + (w - gw) / 2), static_cast<int>(area.top() + (h - gh) / 2),
                   static_cast<int>(gw), static_cast<int>(gh));
    return g;
}

// Works in the coordinates of the grid rectangle and leaves column and row untouched when the
// point is outside. With 100 x 75 cells and the grid at (0, 75), the point (250, 160) gives column
// 2 and row (160 - 75) / 75 = 1.
bool CellAt(const WallGrid &g, const QPoint &point, int &column, int &row)
{
    if (g.grid.isEmpty() || !g.grid.contains(point))
        return false;
    column = (point.x() - g.grid.left()) / g.cellWidth;
    row = (point.y() - g.grid.top()) / g.cellHeight;
    return column < g.columns && row < g.rows;
}

// ---- Construction ---------------------------------------------------------------------------

CUserPriorityPage::CUserPriorityPage(QWidget *parent)
    : CSUIPropertyPage(QString::fromStdWString(TextOr(L"IDD_DIALOG_USERPRIORITY", L"Rights")), parent)
{
    ui::SetCtrlId(this, IDD_USER_PRIORITY_PAGE);
    m_kindBox = new CSUIBox(this);
    m_kindBox->CreateBox(QRect(), this, 4044, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_kindBox->SetColorBorder(L"clr_line_1", 0);
    m_kindBox->SetBkColor(L"clr_lbl_bk_noraml", 0);
    m_kindBox->SetIsDrawBkColor(true);
    m_kindBox->SetSizeBorder(1, 0);
    // The ids follow the kind numbers from IDC_KIND_WALL on, so k serves as index, id offset and
    // argument of ShowKind. Only the first button starts a group, which makes the four exclude
    // each other.
    for (int k = 0; k < 4; ++k) {
        m_kinds[k] = new CSUIButton(this);
        m_kinds[k]->CreateRadioButton(QRect(0, 0, kKindWidth, kKindHeight), this, IDC_KIND_WALL + k,
                                      TextOr(kKindKeys[k], L"").c_str(), ui::BS_AUTORADIOBUTTON, k == 0);
        m_kinds[k]->setObjectName(QString::number(IDC_KIND_WALL + k));
        connect(m_kinds[k], &QPushButton::clicked, this, [this, k] { ShowKind(k); });
    }
    // After the four kinds (one group): each kind's all / none / custom is a
    // group of its own, so choosing one kind's option keeps the others'.
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 3; ++r) {
            m_radios[k][r] = Radio(this, kFirstRadio[k] + r, Text(kOptionKeys[k][r]), r == 0);
            // r is the position on screen and has to be translated: the second radio passes
            // kOptionNone, which is 2, not 1.
            connect(m_radios[k][r], &QPushButton::clicked, this, [this, k, r] { ChooseOption(k, kRadioOption[r]); });
        }
    m_separator = new CSUIBox(this);
    m_separator->CreateBox(QRect(), this, 4207, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_separator->SetColorBorder(L"clr_line_3", 0);
    m_separator->SetSizeBorder(1, 0);
    m_caption = new CSUIStatic(this);
    m_caption->CreateStatic(QRect(), this, 4208, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_caption->SetFont(101410);
    for (int t = 0; t < 3; ++t) {
        // Each kind but walls gets two trees of the same class: m_trees holds the ticks that
        // OnApply collects, m_noneTrees is shown in its place while the option is none. The
        // context given here is a placeholder until SetUserRights supplies the account.
        auto make = [this, t](int id) -> CResourceTreeCtrl * {
            CResourceTreeCtrl *tree = t == 0   ? static_cast<CResourceTreeCtrl *>(new CSignalResourceTreeCtrl(this))
                                      : t == 1 ? static_cast<CResourceTreeCtrl *>(new CModeResourceTreeCtrl(this))
                                               : static_cast<CResourceTreeCtrl *>(new CPlanResourceTreeCtrl(this));
            tree->setObjectName(QString::number(id));
            ui::SetCtrlId(tree, id);
            tree->SetRightContext(kTypes[t], 2, L"", nullptr, nullptr);
            tree->Initialize(false, false);
            tree->hide();
            return tree;
        };
        m_trees[t] = make(4045 + t);
        m_noneTrees[t] = make(4210 + t);
    }
    m_wallCaption = new CSUIStatic(this);
    m_wallCaption->CreateStatic(QRect(), this, 4050, Text(L"IDC_STATIC_WALLLIST").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    m_walls = new QListWidget(this);
    m_walls->setObjectName(QString::number(IDC_WALL_LIST));
    m_walls->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3; }")
                               .arg(Skin(L"clr_lbl_bk_noraml", QColor(42, 43, 46)).name(),
                                    Skin(L"clr_txt_noraml", QColor(230, 230, 230)).name(),
                                    Skin(L"clr_line_1", QColor(74, 76, 80)).name()));
    connect(m_walls, &QListWidget::currentRowChanged, this, [this](int row) { SelectWall(row); });
    m_reset = new CSUIButton(this);
    m_reset->CreatePushButton(QRect(), this, IDC_RESET, TextOr(L"IDC_BUTTON_RESET", L"Reset").c_str(), 0);
    m_reset->setObjectName(QString::number(IDC_RESET));
    connect(m_reset, &QPushButton::clicked, this, [this] { ResetSelectedWall(); });
    m_picture = new CSUIBox(this);
    m_picture->CreateBox(QRect(), this, IDC_WALL_PICTURE, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_picture->setObjectName(QString::number(IDC_WALL_PICTURE));
    m_picture->SetColorBorder(L"clr_line_1", 0);
    m_picture->SetSizeBorder(1, 0);
    // The picture is painted and its mouse input handled in eventFilter, not in the box itself.
    m_picture->installEventFilter(this);
    // A child of the picture, so the band's geometry is in the same coordinates as the mouse
    // positions and m_grid.
    m_band = new QRubberBand(QRubberBand::Rectangle, m_picture);
    // The default look-up; SetWallRightLookup can replace it, which takes effect at the next
    // LoadWallRight, since that copies the function.
    m_wallLookup = [](const std::wstring &user, USER_RIGHT_PTR &out, std::uint64_t *status) {
        return LookUpLocalUserRightByID(user, RT_WALL, L"", out, status);
    };
    // Has to stay last: it shows, hides and lays out every widget created above.
    ShowKind(0);
}

// The child widgets belong to their Qt parents, so nothing is deleted by hand.
CUserPriorityPage::~CUserPriorityPage() = default;

// ---- Loading an account ---------------------------------------------------------------------

void CUserPriorityPage::SetUserRights(const std::list<USER_RIGHT_PTR> &granted,
                                      const std::list<USER_RIGHT_PTR> &withdrawn, int mode,
                                      std::shared_ptr<USER_RESOURCE> account, bool builtIn)
{
    m_account = std::move(account);
    // Any mode but 1 counts as 2. Mode 1 starts from empty rights with every option at all; mode 2
    // uses the stored options and looks the rights up.
    m_mode = mode == 1 ? 1 : 2;
    m_builtIn = builtIn;
    m_grantList = granted;
    m_withdrawList = withdrawn;
    // In mode 2 the wall right stays null until LoadWallRight has found a record, so null tells
    // OnApply that there is nothing to write areas into.
    m_wallRight.reset();
    for (int t = 0; t < 3; ++t) {
        m_granted[t].reset();
        m_withdrawn[t].reset();
    }
    if (m_mode == 1) {
        m_wallRight = std::make_shared<WALL_RIGHT>();
        m_wallRight->type = RT_WALL;
        for (int t = 0; t < 3; ++t) {
            auto g = std::make_shared<RESOURCE_RIGHT>();
            auto w = std::make_shared<RESOURCE_RIGHT>();
            g->type = w->type = kTypes[t];
            m_granted[t] = g;
            m_withdrawn[t] = w;
        }
    }
    // In kind order, matching m_options. Without an account each is 0, which is kOptionAll.
    const int stored[4] = {m_account ? m_account->walloption : 0, m_account ? m_account->signaloption : 0,
                           m_account ? m_account->modeoption : 0, m_account ? m_account->planoption : 0};
    for (int k = 0; k < 4; ++k)
        m_options[k] = m_mode == 1 ? kOptionAll : stored[k];
    m_areas.clear();
    // Blocked while the rows and m_wallRecords are replaced, so that SelectWall cannot run on a
    // list and records that do not belong together.
    m_walls->blockSignals(true);
    m_walls->clear();
    m_wallRecords.clear();
    // Walls that could not be read are said in the list's place, as a line
    // nothing can choose, never an empty list of walls.
    if (const std::uint64_t read = EnumLocalResourceByType(RT_WALL, m_wallRecords); (read & 0xFFFFFFFFu) != 0) {
        const QString sentence = QString::fromStdWString(ReadFailureText(Text(L"IDS_STR_UNREAD_WALL"), read));
        auto *line = new QListWidgetItem(sentence, m_walls);
        line->setFlags(Qt::NoItemFlags);
        line->setToolTip(sentence);
    }
    for (const auto &w : m_wallRecords)
        if (w)
            m_walls->addItem(QString::fromStdWString(w->name));
    m_walls->blockSignals(false);
    m_lastWall = -1;
    const std::wstring user = m_account ? m_account->oid : std::wstring();
    for (int t = 0; t < 3; ++t) {
        if (m_mode != 1)
            DeleteLocalUserRightByID(user, kTypes[t], L""); // the trees ask the master again
        for (CResourceTreeCtrl *tree : {m_trees[t], m_noneTrees[t]}) {
            tree->SetRightContext(kTypes[t], m_mode, user, m_granted[t], m_withdrawn[t]);
            // Check boxes appear only where there is something to choose, so not for the option
            // all. Tree t takes the option of kind t + 1.
            tree->SetCheckBoxes(m_options[t + 1] != kOptionAll);
            tree->Reload(false, false);
        }
        // The tree for none shows its bare root, so it is emptied after its Reload, not before.
        m_noneTrees[t]->DeleteAllBelowRoot();
    }
    LoadWallRight();
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 3; ++r) {
            m_radios[k][r]->SetCheck(r == RadioOf(m_options[k]));
            // For a built-in account the options can be looked at but not switched; the kind
            // buttons stay usable.
            m_radios[k][r]->setEnabled(!m_builtIn);
        }
    m_kinds[0]->SetCheck(true);
    ShowKind(0);
}

// Fetches the account's wall right and turns it into m_areas. Mode 1 or a missing account has
// nothing stored, so the areas are just cleared. The local copy is deleted before the look-up, so
// that an older one is not taken for the current right.
void CUserPriorityPage::LoadWallRight()
{
    m_areas.clear();
    m_wallUnread = 0;
    if (m_mode == 1 || !m_account)
        return;
    const std::wstring user = m_account->oid;
    DeleteLocalUserRightByID(user, RT_WALL, L"");
    // Each look-up gets its own number, and `apply` drops its result once a newer look-up has
    // started. Otherwise a slow answer for the previous account could fill the areas of the one
    // now shown.
    const unsigned generation = ++m_loadGeneration;
    auto lookup = m_wallLookup;
    // Written by `work` before the runner hands its result to `apply`.
    auto unread = std::make_shared<std::uint64_t>(0);
    // Captures copies and not `this`, because a runner may call it off the UI thread. Null is
    // returned both for no record and for a failed read; `unread` tells the two apart.
    auto work = [lookup, user, unread]() {
        USER_RIGHT_PTR right;
        if (!lookup || lookup(user, right, unread.get()) != LocalLookup::kFound)
            right.reset();
        return right;
    };
    // Touches widgets and members through a bare `this`, so a runner must call it on the UI thread
    // and only while the page exists.
    auto apply = [this, generation, unread](USER_RIGHT_PTR right) {
        if (generation != m_loadGeneration)
            return;
        // Not read: the picture says so, and nothing is saved as if the
        // account held no area (OnApply).
        if (*unread != 0) {
            m_wallUnread = *unread;
            m_picture->update();
            return;
        }
        if (!right)
            return; // no record: the areas drawn for this account are not sent
        auto wall = std::dynamic_pointer_cast<WALL_RIGHT>(right);
        // A fresh object is made even if the record has another type or no areas: from here on
        // m_wallRight is set, and OnApply may write into it.
        m_wallRight = std::make_shared<WALL_RIGHT>();
        m_wallRight->type = RT_WALL;
        if (wall)
            for (const WALL_AREA &a : wall->areas) {
                constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
                // One unset corner is enough to leave the area out, since its rectangle could not
                // be drawn or compared with cells.
                if (a.startcol == kUnset || a.startrow == kUnset || a.endcol == kUnset || a.endrow == kUnset)
                    continue;
                m_areas.push_back({a.wallid, true, a.startcol, a.startrow, a.endcol, a.endrow});
            }
        m_picture->update();
    };
    // Without a runner the look-up runs at once, so the areas are there when this method returns.
    if (m_runner)
        m_runner(work, apply);
    else
        apply(work());
}

// ---- Kinds and options ----------------------------------------------------------------------

void CUserPriorityPage::ShowKind(int kind)
{
    // Set before Layout, which places only the radios of m_kind.
    m_kind = kind;
    for (int k = 0; k < 4; ++k) {
        m_kinds[k]->SetCheck(k == kind);
        for (int r = 0; r < 3; ++r)
            m_radios[k][r]->setVisible(k == kind);
    }
    m_caption->SetText(TextOr(kCaptionKeys[kind], L""));
    // Comes before Layout because that reads whether the wall list is hidden to decide how wide
    // the picture is.
    ShowKindContent(kind);
    Layout();
    update();
}

// Hides everything kind-specific first and then shows what the kind and its option need. It sets
// visibility only, so ShowKind and ChooseOption call Layout afterwards.
void CUserPriorityPage::ShowKindContent(int kind)
{
    for (int t = 0; t < 3; ++t) {
        m_trees[t]->hide();
        m_noneTrees[t]->hide();
    }
    m_wallCaption->hide();
    m_walls->hide();
    m_reset->hide();
    m_picture->hide();
    const int option = m_options[kind];
    if (kind == 0) {
        m_picture->show();
        if (option == kOptionCustom) {
            m_wallCaption->show();
            m_walls->show();
            m_reset->show();
        }
        // A first visit has no current row, and without a selected wall there is no grid to draw.
        // The row change reaches SelectWall through the signal.
        if (m_walls->count() > 0 && m_walls->currentRow() < 0)
            m_walls->setCurrentRow(0);
        UpdateGrid();
        m_picture->update();
        return;
    }
    const int t = kind - 1;
    if (option == kOptionNone)
        m_noneTrees[t]->show();
    else
        m_trees[t]->show();
}

// Switches one kind's option and rebuilds what is shown for it. For walls m_areas is left alone,
// so going from custom to all and back brings the drawn areas up again. For the other kinds the
// tree is reloaded with or without check boxes.
void CUserPriorityPage::ChooseOption(int kind, int option)
{
    for (int r = 0; r < 3; ++r)
        m_radios[kind][r]->SetCheck(r == RadioOf(option));
    m_options[kind] = option;
    if (kind > 0) {
        CResourceTreeCtrl *tree = m_trees[kind - 1];
        // Set before Reload, so that the items are built for the new option.
        tree->SetCheckBoxes(option != kOptionAll);
        tree->Reload(false, false);
        if (option == kOptionNone) {
            // Shown ticked everywhere on the hidden tree; nothing of it is sent.
            if (HTREEITEM root = tree->RootItem()) {
                for (int i = 0; i < root->childCount(); ++i)
                    tree->ExpandAll(root->child(i));
                tree->ExpandAll(root);
                tree->CheckAllLeaves(root);
            }
        }
    }
    ShowKindContent(kind);
    Layout();
}

// ---- Wall areas -----------------------------------------------------------------------------

const BASE_WALL_RESOURCE *CUserPriorityPage::SelectedWall() const
{
    // Null when no row is current, when the row lies past the records, or when the record is not a
    // wall; callers take null as no grid and no editing.
    const int row = m_walls->currentRow();
    if (row < 0)
        return nullptr;
    auto it = m_wallRecords.begin();
    // The row is limited to the list's size, because advancing a list iterator beyond its end is
    // undefined.
    std::advance(it, std::min<size_t>(row, m_wallRecords.size()));
    return it == m_wallRecords.end() ? nullptr : dynamic_cast<const BASE_WALL_RESOURCE *>(it->get());
}

void CUserPriorityPage::SelectWall(int index)
{
    if (index >= 0 && index != m_lastWall)
        m_lastWall = index;
    UpdateGrid();
    m_picture->update();
}

// The result is relative to the picture box, as are the painter and the mouse positions. A box of
// 300 x 200 gives an area at (8, 24) of 284 x 168. A box too small for the margins gives an empty
// area and so an empty grid.
QRect CUserPriorityPage::DrawingArea() const
{
    const QRect box = m_picture->rect();
    if (box.width() < 8 || box.height() < 16)
        return {};
    return box.adjusted(8, 24, -8, -8);
}

// m_grid is a cached result of the selected wall and the picture's size, so this has to run
// whenever either changes; painting and hit testing both rely on it.
void CUserPriorityPage::UpdateGrid()
{
    const BASE_WALL_RESOURCE *wall = SelectedWall();
    m_grid = wall ? ComputeWallGrid(DrawingArea(), wall->row, wall->column) : WallGrid{};
}

void CUserPriorityPage::DrawArea(const QPoint &from, const QPoint &to)
{
    const BASE_WALL_RESOURCE *wall = SelectedWall();
    // Areas not read are no base to draw on: nothing is drawn.
    if (!wall || m_options[0] != kOptionCustom || m_wallUnread != 0)
        return;
    // Normalised so that the drag may start at any corner; the start cell is then never behind the
    // end cell.
    const QRect band = QRect(from, to).normalized();
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    // Both corners must hit a cell, else nothing changes. With 100 x 75 cells and the grid at (0,
    // 75), a drag from (110, 80) to (250, 160) gives columns 1 to 2 and rows 0 to 1, both ends
    // included.
    if (!CellAt(m_grid, band.topLeft(), c1, r1) || !CellAt(m_grid, band.bottomRight(), c2, r2))
        return;
    const EditArea area{wall->oid, true, std::uint32_t(c1), std::uint32_t(r1), std::uint32_t(c2), std::uint32_t(r2)};
    // The same area again changes nothing, so there is no repaint.
    if (std::find(m_areas.begin(), m_areas.end(), area) != m_areas.end())
        return;
    // The new area takes the place of the first one held for this wall; areas of other walls are
    // kept.
    auto same = std::find_if(m_areas.begin(), m_areas.end(), [&](const EditArea &a) { return a.wallId == wall->oid; });
    if (same != m_areas.end())
        m_areas.erase(same);
    m_areas.push_back(area);
    m_picture->update();
}

// Removes all areas of the selected wall. When no wall has an area left, custom would grant
// nothing, so the option and its radio go to none, and the picture then paints no grid.
void CUserPriorityPage::ResetSelectedWall()
{
    const BASE_WALL_RESOURCE *wall = SelectedWall();
    if (wall)
        m_areas.erase(std::remove_if(m_areas.begin(), m_areas.end(),
                                     [&](const EditArea &a) { return a.wallId == wall->oid; }),
                      m_areas.end());
    if (m_areas.empty()) {
        m_options[0] = kOptionNone;
        for (int r = 0; r < 3; ++r)
            m_radios[0][r]->SetCheck(r == RadioOf(kOptionNone));
    }
    m_picture->update();
}

// Has three outcomes: the failure sentence, the bare background (option none, no wall or no room
// for a grid), or the grid with the allowed cells highlighted. It relies on m_grid being current
// and does not compute it.
void CUserPriorityPage::PaintPicture(QPainter &p)
{
    p.fillRect(m_picture->rect().adjusted(1, 1, -1, -1), Skin(L"clr_lbl_bk_noraml", QColor(42, 43, 46)));
    if (m_wallUnread != 0) {
        // No grid of areas he would seem to hold none of.
        p.setPen(Skin(L"clr_txt_noraml", QColor(230, 230, 230)));
        p.drawText(m_picture->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, UnreadText());
        return;
    }
    const BASE_WALL_RESOURCE *wall = SelectedWall();
    if (m_options[0] == kOptionNone || !wall || m_grid.grid.isEmpty())
        return;
    const QColor normal = Skin(L"clr_wallArea_normal", QColor(58, 60, 64)),
                 hot = Skin(L"clr_wallArea_hot", QColor(45, 111, 179)), frame = Skin(L"clr_line_4", QColor(16, 17, 19)),
                 text = Skin(L"clr_txt_noraml", QColor(230, 230, 230));
    if (const QFont *f = ui::GlobalManager::GetFont(101410))
        p.setFont(*f);
    for (int r = 0; r < m_grid.rows; ++r)
        for (int c = 0; c < m_grid.columns; ++c) {
            const QRect cell(m_grid.grid.left() + c * m_grid.cellWidth, m_grid.grid.top() + r * m_grid.cellHeight,
                             m_grid.cellWidth, m_grid.cellHeight);
            p.fillRect(cell, normal);
            p.setPen(frame);
            // One pixel less on each side, because a rectangle drawn with a one-pixel pen extends
            // that far beyond its size and would run into the next cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            // With the option all every cell starts as allowed; otherwise a cell is allowed when
            // at least one enabled area of this wall covers it, borders included.
            bool inside = m_radios[0][0]->GetCheck();
            for (const EditArea &a : m_areas)
                inside = inside || (a.enabled && a.wallId == wall->oid && a.startRow <= std::uint32_t(r) &&
                                    std::uint32_t(r) <= a.endRow && a.startCol <= std::uint32_t(c) &&
                                    std::uint32_t(c) <= a.endCol);
            if (inside) {
                p.fillRect(cell.adjusted(1, 1, -1, -1), hot);
                p.drawRect(cell.adjusted(0, 0, -1, -1));
            }
            p.setPen(text);
            const QRect label(cell.center().x() - 40, cell.center().y() - 10, 80, 20);
            // Row first, then column, both counted from 0: the third cell of the second row reads
            // "01 - 02".
            p.drawText(label, Qt::AlignCenter, QString::fromStdWString(fmt::format(L"{:02d} - {:02d}", r, c)));
        }
}

// Handles the picture box's events in its place. Returning true keeps an event from the box;
// events that break out of the switch go on to the base class.
bool CUserPriorityPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_picture) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(m_picture);
            PaintPicture(p);
            p.setPen(Skin(L"clr_line_1", QColor(74, 76, 80)));
            p.drawRect(m_picture->rect().adjusted(0, 0, -1, -1));
            // The box's own painting is skipped, which would otherwise cover the grid; that is why
            // the border is drawn here, after the content.
            return true;
        }
        case QEvent::Resize:
            // The box already has its new size when this event arrives. The event is passed on, as
            // the box may need it too.
            UpdateGrid();
            break;
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(event);
            const QPoint at = m->position().toPoint();
            // A drag starts only inside the grid and only while the wall list is visible, which
            // ShowKindContent arranges for the option custom.
            if (m->button() == Qt::LeftButton && m_walls->isVisible() && m_grid.grid.contains(at)) {
                m_tracking = true;
                m_bandOrigin = at;
                m_band->setGeometry(QRect(at, QSize()));
                m_band->show();
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_tracking) {
                QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                // The band stays inside the grid (no cursor confinement here).
                at.setX(std::clamp(at.x(), m_grid.grid.left(), m_grid.grid.right()));
                at.setY(std::clamp(at.y(), m_grid.grid.top(), m_grid.grid.bottom()));
                m_band->setGeometry(QRect(m_bandOrigin, at).normalized());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_tracking) {
                m_tracking = false;
                m_band->hide();
                QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
                // A release outside the grid still counts, at the nearest edge. right() and
                // bottom() are inclusive: in a grid 400 wide from 0 the limit is 399, and 399 /
                // 100 = 3 is the last column.
                at.setX(std::clamp(at.x(), m_grid.grid.left(), m_grid.grid.right()));
                at.setY(std::clamp(at.y(), m_grid.grid.top(), m_grid.grid.bottom()));
                DrawArea(m_bandOrigin, at);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return CSUIPropertyPage::eventFilter(watched, event);
}

// ---- Layout ---------------------------------------------------------------------------------

void CUserPriorityPage::resizeEvent(QResizeEvent *event)
{
    CSUIPropertyPage::resizeEvent(event);
    Layout();
}

// Places all widgets from the page's size. For a page of 800 x 600 the right-hand part starts at x
// = 22 + 146 + 12 = 180, with the separator at y = 54, the caption at 62 and the trees or wall
// widgets at 94. A page too small for the kind column leaves everything where it was.
void CUserPriorityPage::Layout()
{
    const QRect content = rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    if (content.width() <= kKindWidth || content.height() <= 0)
        return;
    m_kindBox->setGeometry(content.left(), content.top(), kKindWidth, content.height());
    for (int k = 0; k < 4; ++k)
        m_kinds[k]->setGeometry(content.left() + 1, content.top() + 1 + k * kKindHeight, kKindWidth - 2, kKindHeight);
    const int left = content.left() + kKindWidth + 12, right = content.right();
    // Only the shown kind's radios are placed; another kind's get their position when ShowKind
    // makes it current.
    for (int r = 0; r < 3; ++r)
        m_radios[m_kind][r]->setGeometry(left + r * (kRadioWidth + 8), content.top(), kRadioWidth, kRadioHeight);
    int y = content.top() + kRadioHeight + 6;
    m_separator->setGeometry(left, y, right - left, 2);
    y += 8;
    m_caption->setGeometry(left, y, right - left, kCaptionHeight);
    y += kCaptionHeight + 4;
    const QRect below(left, y, right - left, content.bottom() - y);
    for (int t = 0; t < 3; ++t) {
        m_trees[t]->setGeometry(below);
        m_noneTrees[t]->setGeometry(below);
    }
    // Whether the list is to show, not whether it shows now: laid out while
    // the page is hidden (another tab, not yet opened), it must still get its
    // place, or it comes up at the page's corner over the kinds.
    if (!m_walls->isHidden()) {
        m_wallCaption->setGeometry(below.left(), below.top(), kWallListWidth, 24);
        // The height leaves room for the caption above and for a gap of 4 and the button below:
        // 485 - 24 - 30 - 4 = 427 in the 800 x 600 example.
        m_walls->setGeometry(below.left(), below.top() + 24, kWallListWidth, below.height() - 24 - kResetHeight - 4);
        m_reset->setGeometry(below.left(), below.bottom() - kResetHeight + 1, kWallListWidth, kResetHeight);
        m_picture->setGeometry(below.left() + kWallListWidth + kGap, below.top(),
                               below.width() - kWallListWidth - kGap, below.height());
    } else {
        m_picture->setGeometry(below);
    }
    // Called here as well as on the picture's resize, because Qt holds back resize events of
    // hidden widgets and the grid must match the new geometry at once.
    UpdateGrid();
}

// ---- Applying -------------------------------------------------------------------------------

QString CUserPriorityPage::UnreadText() const
{
    const std::uint64_t status = Unread();
    if (status == 0)
        return {};
    return QString::fromStdWString(ReadFailureText(
        TextOr(L"IDS_STR_UNREAD_RIGHTS", L"The account's rights could not be read from the master: %s"), status));
}

// Gives the first failure found, walls before signals, modes and plans. Choosing another option
// for the failed kind brings this back to 0 and lets OnApply go through.
std::uint64_t CUserPriorityPage::Unread() const
{
    // Only a custom option sends its list: the others' trees may stay unread.
    if (m_options[0] == kOptionCustom && m_wallUnread != 0)
        return m_wallUnread;
    for (int t = 0; t < 3; ++t)
        if (m_options[t + 1] == kOptionCustom)
            if (const std::uint64_t status = m_trees[t]->Unread(); status != 0)
                return status;
    return 0;
}

// Returns false before changing anything. Otherwise it writes the options straight into the
// account object shared with the caller and rebuilds both lists from scratch, so it can be called
// repeatedly.
bool CUserPriorityPage::OnApply()
{
    // A rights list not read whole is not saved as if it were the account's.
    if (Unread() != 0)
        return false;
    if (m_wallRight) {
        m_wallRight->areas.clear();
        for (const EditArea &a : m_areas) {
            const WALL_AREA w{a.wallId, a.startCol, a.startRow, a.endCol, a.endRow};
            // Two edited areas with equal cells on the same wall are stored once.
            if (std::find(m_wallRight->areas.begin(), m_wallRight->areas.end(), w) == m_wallRight->areas.end())
                m_wallRight->areas.push_back(w);
        }
    }
    if (m_account) {
        m_account->walloption = m_options[0];
        m_account->signaloption = m_options[1];
        m_account->modeoption = m_options[2];
        m_account->planoption = m_options[3];
    }
    for (int t = 0; t < 3; ++t)
        m_trees[t]->GetRights(m_granted[t], m_withdrawn[t]);
    // Each list has four entries in kind order, whatever the options are. The wall right is one
    // object in both lists, replaced whole and not split into additions and removals. Its entry is
    // null if the account had no wall record in mode 2, so readers have to check for that.
    m_grantList = {m_wallRight, m_granted[0], m_granted[1], m_granted[2]};
    m_withdrawList = {m_wallRight, m_withdrawn[0], m_withdrawn[1], m_withdrawn[2]};
    return true;
}

// Gives the lists of the last successful OnApply; before that, the ones passed to SetUserRights.
// The lists are copied, but the rights in them are shared with the page.
void CUserPriorityPage::GetRightChanges(std::list<USER_RIGHT_PTR> &granted, std::list<USER_RIGHT_PTR> &withdrawn) const
{
    granted = m_grantList;
    withdrawn = m_withdrawList;
}

} // namespace usermgr
