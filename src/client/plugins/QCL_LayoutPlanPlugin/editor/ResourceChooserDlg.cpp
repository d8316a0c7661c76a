// The resource chooser (see ResourceChooserDlg.h).
#include "editor/ResourceChooserDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QPushButton>
#include <QTreeWidget>

#include <set>

namespace modeplugin {

namespace {

// Compares without regard to case: with equal lengths, a match found at the very start must cover
// the whole string. "Lab" equals "LAB", while "Lab" and "Lab 2" already differ in length.
bool SameName(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && __StrIStrW(a.c_str(), b.c_str()) == a.c_str();
}

} // namespace

// An empty result has two meanings: with *unread at 0 the user has no walls to choose, otherwise a
// read failed and *unread holds its code. Both pointers may be null.
ResourceVector OfferedWalls(std::uint64_t *unread, bool *rightUnread)
{
    // Set before the first return, so every path leaves a defined value.
    if (rightUnread)
        *rightUnread = false;
    std::list<std::shared_ptr<TVK_RESOURCE>> walls;
    const std::uint64_t read = EnumLocalResourceByType(RT_WALL, walls);
    // Only the low 32 bits decide failure, but the full value is handed on. A result with nothing
    // but high bits set is reported as 0.
    if (unread)
        *unread = (read & 0xFFFFFFFFu) != 0 ? read : 0;
    if ((read & 0xFFFFFFFFu) != 0)
        return {};
    ResourceVector all(walls.begin(), walls.end());
    if (IsAdmin())
        return all;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_USER, GetCurUerID(), found);
    const auto *user = dynamic_cast<const BASE_USER_RESOURCE *>(found.get());
    // A user record that is missing or of another type counts as option 2 and gets no walls.
    // Option 1 goes on to the wall rights below, and any other value offers all walls.
    const int option = user ? user->walloption : 2;
    if (option == 2)
        return {};
    if (option != 1)
        return all;
    ResourceVector out;
    std::shared_ptr<USER_RIGHT> right;
    // A right the master could not read is no empty choice: the caller says
    // why instead of offering none.
    std::uint64_t rightRead = 0;
    const LocalLookup got = LookUpLocalUserRightByID(GetCurUerID(), RT_WALL, L"", right, &rightRead);
    if (got == LocalLookup::kNotRead) {
        if (unread)
            *unread = rightRead;
        // Lets the caller tell a failed read of the user's right from a failed read of the walls,
        // since both report through unread.
        if (rightUnread)
            *rightUnread = true;
        return out;
    }
    if (got != LocalLookup::kFound)
        return out;
    const auto *wallRight = dynamic_cast<const WALL_RIGHT *>(right.get());
    // A right can name several areas of one wall. Areas on walls A, A, B offer A and B once each,
    // in that order; a wall that can't be found locally is left out.
    std::set<std::wstring> seen;
    for (const WALL_AREA &a : wallRight ? wallRight->areas : std::list<WALL_AREA>{}) {
        std::shared_ptr<TVK_RESOURCE> wall;
        if (seen.insert(a.wallid).second && FindLocalResourceByID(RT_WALL, a.wallid, wall) && wall)
            out.push_back(wall);
    }
    return out;
}

CDlgAddWall::CDlgAddWall(int type, ResourceVector &output, std::shared_ptr<TVK_RESOURCE> current,
                         ResourceVector offered, QWidget *parent)
    : CSUIDialog(parent), m_type(type), m_output(output), m_current(std::move(current)), m_offered(std::move(offered))
{
    const std::wstring title =
        type == RT_MODE ? Text(L"IDS_MODE", L"Mode") : Text(L"IDD_DLG_ADDWALL", L"Walls");
    setWindowTitle(QString::fromStdWString(title));
    resize(320, 380);
    m_tree = new QTreeWidget(Client());
    ui::SetCtrlId(m_tree, 6151);
    m_tree->setHeaderHidden(true);
    m_tree->setGeometry(12, 12, 296, 316);
    auto *ok = new QPushButton(QString::fromStdWString(Text(L"ID_SAVEALL", L"OK")), Client());
    ui::SetCtrlId(ok, 6152);
    ok->setGeometry(132, 340, 84, 28);
    auto *cancel = new QPushButton(QString::fromStdWString(Text(L"IDCANCEL", L"Cancel")), Client());
    cancel->setGeometry(224, 340, 84, 28);
    connect(ok, &QPushButton::clicked, this, &CDlgAddWall::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // All choices hang under this single top-level item; SetTicked and OnOK reach them through
    // topLevelItem(0).
    auto *root = new QTreeWidgetItem(m_tree, {QString::fromStdWString(
                                                 type == RT_MODE ? Text(L"IDS_MODE", L"Mode") : Text(L"ID_STRWALL", L"Wall"))});
    for (std::size_t at = 0; at < m_offered.size(); ++at) {
        const auto &r = m_offered[at];
        if (!r || (m_current && SameName(r->name, m_current->name)))
            continue; // the current resource is kept, never offered
        auto *item = new QTreeWidgetItem(root, {QString::fromStdWString(r->name)});
        // The index into m_offered is stored because skipped entries shift the tree rows. If the
        // second of three resources is the current one, the third becomes child 1 but keeps index
        // 2.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(at));
        bool ticked = false;
        // Earlier choices are matched by name, not by object, so a separately loaded record of the
        // same resource is still ticked.
        for (const auto &pre : m_output)
            ticked = ticked || (pre && SameName(pre->name, r->name));
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    root->setExpanded(true);
}

// Changes only the check marks, for each item whose name matches apart from case; an unknown name
// does nothing. The output is not touched until OnOK.
void CDlgAddWall::SetTicked(const std::wstring &name, bool on)
{
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (SameName(root->child(i)->text(0).toStdWString(), name))
            root->child(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void CDlgAddWall::OnOK()
{
    // The output is rebuilt from the ticks, so repeated choices don't pile up. This happens only
    // here, so Cancel leaves the earlier contents alone.
    m_output.clear();
    // The current wall was left out of the tree and can't be ticked, so it is added here and comes
    // first. For modes the current one is not added.
    if (m_type == RT_WALL && m_current)
        m_output.push_back(m_current);
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    // The stored indexes hold only while m_offered keeps the order it had when the tree was built.
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->checkState(0) == Qt::Checked)
            m_output.push_back(m_offered[root->child(i)->data(0, Qt::UserRole).toULongLong()]);
    accept();
}

} // namespace modeplugin
