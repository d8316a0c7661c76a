// CProcessorInfoDlg: the status and version items of the boards of a wall's
// processors, two boards side by side to compare them (see StatusPanesDlg.h).
// The boards come from EnumProcessorBoards, grouped by host with each
// processor's master board first; the opener preselects a board with
// PickBoard. A page not read says so and why in its pane (the driver's or
// the master's words, or the wait that ended); a failure other than the
// client's own time-out also shows the per-device result window. Modal.
// GUI thread.
#pragma once

#include "../options/WallDeviceOptionSettingDlg.h"
#include "StatusPanesDlg.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>
#include <vector>

namespace wallview::cubes {

// The board a processor window opens on: the first board of `processorId`
// (the processor of the unit the user acted on) whose text begins with
// `label`, else that processor's first board (its master board); without
// such a board, the first board whose text begins with `label`. A wall's
// processors often share one host and their outputs carry no address, so
// the text alone would pick whichever processor sorts first. -1 when there
// is no board; `texts` are the boards' texts, in order.
int PickBoard(const std::vector<std::shared_ptr<DEVICE_KEYINFO>> &boards, const std::vector<QString> &texts,
              const std::wstring &label, const std::wstring &processorId);

// The text a board is listed by: its processor's stored name with the
// board's address text ("Demo ORV 600T (127.0.0.1)"), the address alone for
// a processor without a name. A wall's processors may share one address.
QString BoardLabel(const std::wstring &processorId, const QString &address);

class CProcessorInfoDlg : public CStatusPanesDlg {
    Q_OBJECT
public:
    // `processor`: the opener's text; `processorId`: the processor of the
    // unit acted on (empty: the text alone picks).
    CProcessorInfoDlg(const std::wstring &processor, std::shared_ptr<TVK_RESOURCE> wall, QWidget *parent = nullptr,
                      const std::wstring &processorId = {});
    ~CProcessorInfoDlg() override;

protected:
    std::function<StatusAnswer()> MakeQuery(int index, bool status) override;
    std::list<DEVICE_OPTION_VALUE> TakeAnswer(StatusAnswer &answer, bool status) override;
    void ShowRows(CKeepSelHighLightList *grid, const std::list<DEVICE_OPTION_VALUE> &rows) override;
    QRect ToggledGeometry(const QRect &now, const QSize &target) const override;

private:
    std::shared_ptr<TVK_RESOURCE> m_wall;
    DeviceKeySet m_boardSet;
    std::vector<std::shared_ptr<DEVICE_KEYINFO>> m_boards; // the selectors' entries
};

} // namespace wallview::cubes
