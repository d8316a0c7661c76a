// The resource chooser of the mode editor: walls of a mode (type 7) or the
// modes a replace mode replaces (type 4), as a tree of check boxes under one
// root. The current resource is never offered and, for walls, always comes
// first in the result; the walls offered are the user's (all for the
// administrator and wall option 0, those of his wall right with option 1,
// each once, none with option 2). A resource is ticked when the list handed
// in holds one of the same name (case-blind). GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <memory>
#include <vector>

class QTreeWidget;

namespace modeplugin {

using ResourceVector = std::vector<std::shared_ptr<TVK_RESOURCE>>;

// The walls a chooser offers the logged-in user. When the store could not
// read the walls, `unread` (when given) takes the read's failure and
// nothing is offered: not knowing is no "no wall". The same when the
// user's wall right could not be read, `rightUnread` (when given) then
// being true.
ResourceVector OfferedWalls(std::uint64_t *unread = nullptr, bool *rightUnread = nullptr);

class CDlgAddWall : public CSUIDialog {
    Q_OBJECT
public:
    // output: the preselection in, the chosen resources out (on OK).
    CDlgAddWall(int type, ResourceVector &output, std::shared_ptr<TVK_RESOURCE> current, ResourceVector offered,
                QWidget *parent);
    QTreeWidget *Tree() const { return m_tree; }
    // Ticks or clears the offered resource of that name.
    void SetTicked(const std::wstring &name, bool on);
    void OnOK();

private:
    int m_type;
    ResourceVector &m_output;
    std::shared_ptr<TVK_RESOURCE> m_current;
    ResourceVector m_offered;
    QTreeWidget *m_tree = nullptr;
};

} // namespace modeplugin
