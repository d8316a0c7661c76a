// CProcessorInfoDlg: the status and version items of the boards of a wall's
// processors, two boards side by side to compare them (see StatusPanesDlg.h).
// The boards come from EnumProcessorBoards, grouped by host with each
// processor's master board first; the opener's text preselects the first
// board whose label begins with it (else the first board). A failure other
// than a time-out shows the per-device result window; a time-out shows
// nothing. Modal. GUI thread.
#pragma once

#include "../options/WallDeviceOptionSettingDlg.h"
#include "StatusPanesDlg.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>

namespace wallview::cubes {

class CProcessorInfoDlg : public CStatusPanesDlg {
    Q_OBJECT
public:
    CProcessorInfoDlg(const std::wstring &processor, std::shared_ptr<TVK_RESOURCE> wall, QWidget *parent = nullptr);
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
