// CDlgGetCubeIP: the network addresses of display cubes as they report them
// ("GetCubeIP"): the clicked cube, or with "show all" ticked every cube of
// the wall that answers, in row and column order. A failed request shows the
// per-device result window; the cubes that answered are listed anyway.
//
// Requests run on the dialog's worker while its event loop keeps running.
// Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

class CSUIListCtrl;
class QCheckBox;

namespace wallview::cubes {

// "%.2d - %.2d" of (row, column).
std::wstring CubeIpLabel(unsigned row, unsigned column);
// The first parameter's value of every answering unit of the wall (device
// id compared exactly), by (row, column); a later answer for a place wins.
std::map<std::pair<unsigned, unsigned>, std::wstring> PlaceCubeAddresses(const WALL_RESOURCE &wall,
                                                                          const std::list<DEVICE_OPTION_ITEM> &answers);

class CDlgGetCubeIP : public CSUIDialog {
    Q_OBJECT
public:
    CDlgGetCubeIP(std::shared_ptr<TVK_RESOURCE> wall, std::wstring cubeId, QWidget *parent = nullptr);
    ~CDlgGetCubeIP() override;
    CSUIListCtrl *List() const { return m_list; }
    QCheckBox *ShowAll() const { return m_showAll; }
    void FillList();

protected:
    bool OnInitDialog() override;

private:
    std::shared_ptr<TVK_RESOURCE> m_wall;
    std::wstring m_cubeId;
    CSUIListCtrl *m_list = nullptr;
    QCheckBox *m_showAll = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
