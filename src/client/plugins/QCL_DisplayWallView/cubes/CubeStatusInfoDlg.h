// CCubeStatusInfoDlg: the status and version items of one display cube of a
// wall, two cubes side by side to compare them (see StatusPanesDlg.h). The
// selectors list every display unit of the wall by its label "row-column"
// ("03-12"), sorted as text; the clicked cube is preselected on the left.
// RaVond controllers are asked with their own keys and their packed
// readings expanded (CubeStatusFields.h). The multi-wall button opens the
// all-cubes dialog of the same wall (AllCubesStatusDlg.h). In the
// interface-board variant only the left pane is used: its selector, refresh,
// the compare toggle and the multi-wall button are disabled. A failed query after the opening shows the per-device
// result window; the opening's own query shows none. Modal. GUI thread.
#pragma once

#include "CubeStatusFields.h"
#include "StatusPanesDlg.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>

namespace wallview::cubes {

// "%.2d-%.2d" of (row, column).
QString CubeLabel(int row, int column);

class CCubeStatusInfoDlg : public CStatusPanesDlg {
    Q_OBJECT
public:
    CCubeStatusInfoDlg(const std::wstring &cubeId, std::shared_ptr<TVK_RESOURCE> wall, bool interfaceBoard,
                       bool ravond, QWidget *parent = nullptr);
    ~CCubeStatusInfoDlg() override;
    CubeKind Kind() const { return m_kind; }
    QPushButton *MultiWallButton() const { return m_multiWall; }
    void OnMultiWallQuery();

protected:
    std::function<StatusAnswer()> MakeQuery(int index, bool status) override;
    std::list<DEVICE_OPTION_VALUE> TakeAnswer(StatusAnswer &answer, bool status) override;

private:
    std::shared_ptr<TVK_RESOURCE> m_wall;
    CubeKind m_kind = CubeKind::Plain;
    bool m_ravond = false;
    QPushButton *m_multiWall = nullptr;
    bool m_reportErrors = false; // false while the dialog opens
};

} // namespace wallview::cubes
