// CDevStatusDlg: a small modeless window that keeps showing the status items
// of one device of a wall, a display cube or a processor board. The canvas
// keeps one for cubes and one for processors and points it at a device with
// ShowDevice; answers are cached per device for the window's life (refresh
// shows the cache; only a device not answered yet is asked again).
//
// A device not read shows no rows but a line over the grid saying so and
// why (the master's or its driver's words, the status it answered, or the
// wait that ended); a failure the master answered also shows the
// per-device result window (a cube, which the master does not ask, answers
// its "not supported"). A successful answer without an entry for the device
// is no read either; an entry without values says the device gave none.
// Only rows read are cached.
//
// Queries run on the window's worker while its event loop keeps running.
// GUI thread.
#pragma once

#include "../options/WallDeviceOptionSettingDlg.h"
#include "StatusPanesDlg.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace wallview::cubes {

class CDevStatusDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CDevStatusDlg(QWidget *parent = nullptr);
    ~CDevStatusDlg() override;
    // Lists the wall's cubes (type RT_CUBE) or processor boards (RT_PROCESSOR)
    // and selects the first whose text begins with `label` (a processor
    // board by PickBoard, with the processor of the unit acted on).
    void ShowDevice(std::shared_ptr<TVK_RESOURCE> wall, const std::wstring &label, int type,
                    const std::wstring &processorId = {});
    QComboBox *Selector() const { return m_selector; }
    CKeepSelHighLightList *Grid() const { return m_grid; }
    QPushButton *RefreshButton() const { return m_refresh; }
    // The line over the empty grid that says why it is empty (hidden while
    // the grid shows rows or nothing was asked).
    QLabel *EmptyNote() const { return m_note; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FillGrid();
    void ShowNote(const QString &text);

    std::shared_ptr<TVK_RESOURCE> m_wall;
    int m_type = 0;
    DeviceKeySet m_records;
    std::vector<std::shared_ptr<DEVICE_KEYINFO>> m_listed;
    std::map<std::wstring, std::list<DEVICE_OPTION_VALUE>> m_cache;
    QLabel *m_label = nullptr;
    QComboBox *m_selector = nullptr;
    QPushButton *m_refresh = nullptr;
    CKeepSelHighLightList *m_grid = nullptr;
    QLabel *m_note = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
