// The rights tab of the account manager (administrator only): for wall
// areas, signals, modes and plans the account's option (all, none or
// custom) and, when custom, the areas of each wall drawn on a picture of
// its grid of screens and the signals, modes and plans ticked in the right
// trees. OnApply writes the four options into the account and builds the
// rights to grant and to withdraw; only custom rights are sent.
//
// Right look-ups that may ask the master (the account's wall right, the
// trees' group loads) go through the runner the dialog installs (its
// request worker). UI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/SUIPropertySheet.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CSUIBox;
class CSUIButton;
class CSUIStatic;
class QListWidget;
class QRubberBand;

namespace usermgr {

class CResourceTreeCtrl;

inline constexpr int IDD_USER_PRIORITY_PAGE = 4027;
inline constexpr int IDC_KIND_WALL = 4203, IDC_KIND_SIGNAL = 4204, IDC_KIND_MODE = 4205, IDC_KIND_PLAN = 4206;
// The first of each kind's three option radios (all, none, custom).
inline constexpr int IDC_WALL_ALL = 4031, IDC_SIGNAL_ALL = 4034, IDC_MODE_ALL = 4037, IDC_PLAN_ALL = 4040;
inline constexpr int IDC_WALL_LIST = 4048, IDC_RESET = 4049, IDC_WALL_PICTURE = 4051;
inline constexpr int kOptionAll = 0, kOptionCustom = 1, kOptionNone = 2;

// The wall picture's grid: cells 4:3, bound by the tighter side, centred.
struct WallGrid {
    int rows = 0, columns = 0;
    int cellWidth = 0, cellHeight = 0;
    QRect grid; // empty: nothing drawn, no area taken
};
WallGrid ComputeWallGrid(const QRect &area, std::uint32_t rows, std::uint32_t columns);
// The cell under a point of the grid; false outside.
bool CellAt(const WallGrid &g, const QPoint &point, int &column, int &row);

// One area being edited.
struct EditArea {
    std::wstring wallId;
    bool enabled = true;
    std::uint32_t startCol = 0, startRow = 0, endCol = 0, endRow = 0;
    bool operator==(const EditArea &) const = default;
};

class CUserPriorityPage : public CSUIPropertyPage {
    Q_OBJECT
public:
    // Runs `work` off the UI thread when it likes, then `apply` on it.
    using Runner = std::function<void(std::function<USER_RIGHT_PTR()> work, std::function<void(USER_RIGHT_PTR)> apply)>;

    explicit CUserPriorityPage(QWidget *parent = nullptr);
    ~CUserPriorityPage() override;

    void SetUserRights(const std::list<USER_RIGHT_PTR> &granted, const std::list<USER_RIGHT_PTR> &withdrawn, int mode,
                       std::shared_ptr<USER_RESOURCE> account, bool builtIn);
    // False, nothing taken, while Unread() is not 0.
    bool OnApply() override;
    // The status of a right of the account that could not be read, for a
    // kind whose option is custom (its list would be sent): the wall right
    // or a tree's (0: all read). The account is then not saved; the dialog
    // shows the result window with it.
    std::uint64_t Unread() const;
    // The sentence the picture shows for it (empty while all read).
    QString UnreadText() const;
    void GetRightChanges(std::list<USER_RIGHT_PTR> &granted, std::list<USER_RIGHT_PTR> &withdrawn) const;

    // The runner of the wall right look-up; the trees get theirs through Tree().
    void SetRunner(Runner r) { m_runner = std::move(r); }
    // The wall right look-up (the local store's unless a test gives one).
    void SetWallRightLookup(
        std::function<LocalLookup(const std::wstring &user, USER_RIGHT_PTR &out, std::uint64_t *status)> lookup)
    {
        m_wallLookup = std::move(lookup);
    }

    // Kind 0 walls, 1 signals, 2 modes, 3 plans.
    void ShowKind(int kind);
    void ChooseOption(int kind, int option);
    void ResetSelectedWall();
    // Draws an area from one cell to another (the rubber band's corners).
    void DrawArea(const QPoint &from, const QPoint &to);

    int Option(int kind) const { return m_options[kind]; }
    const std::vector<EditArea> &Areas() const { return m_areas; }
    const WallGrid &Grid() const { return m_grid; }
    // 0 signals, 1 modes, 2 plans.
    CResourceTreeCtrl *Tree(int index) const { return m_trees[index]; }
    CResourceTreeCtrl *NoneTree(int index) const { return m_noneTrees[index]; }
    CSUIButton *OptionButton(int kind, int option) const { return m_radios[kind][option]; }
    CSUIButton *KindButton(int kind) const { return m_kinds[kind]; }
    QListWidget *WallList() const { return m_walls; }
    CSUIBox *PictureBox() const { return m_picture; }
    int Mode() const { return m_mode; }
    // The picture area inside box 4051 (page coordinates).
    QRect DrawingArea() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void LoadWallRight();
    void ShowKindContent(int kind);
    void SelectWall(int index);
    void UpdateGrid();
    void PaintPicture(QPainter &p);
    const BASE_WALL_RESOURCE *SelectedWall() const;

    int m_mode = 2;
    std::shared_ptr<USER_RESOURCE> m_account;
    bool m_builtIn = false;
    int m_options[4] = {0, 0, 0, 0};
    int m_kind = 0;
    unsigned m_loadGeneration = 0;
    std::shared_ptr<WALL_RIGHT> m_wallRight;
    std::uint64_t m_wallUnread = 0; // not 0: the wall right could not be read (its status)
    USER_RIGHT_PTR m_granted[3], m_withdrawn[3];
    std::vector<EditArea> m_areas;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_wallRecords;
    WallGrid m_grid;
    std::list<USER_RIGHT_PTR> m_grantList, m_withdrawList;
    int m_lastWall = -1;

    CSUIBox *m_kindBox = nullptr, *m_separator = nullptr, *m_picture = nullptr;
    CSUIButton *m_kinds[4] = {};
    CSUIStatic *m_caption = nullptr, *m_wallCaption = nullptr;
    CSUIButton *m_radios[4][3] = {};
    CResourceTreeCtrl *m_trees[3] = {}, *m_noneTrees[3] = {};
    QListWidget *m_walls = nullptr;
    CSUIButton *m_reset = nullptr;
    QRubberBand *m_band = nullptr;
    QPoint m_bandOrigin;
    bool m_tracking = false;
    Runner m_runner;
    std::function<LocalLookup(const std::wstring &, USER_RIGHT_PTR &, std::uint64_t *)> m_wallLookup;
};

} // namespace usermgr
