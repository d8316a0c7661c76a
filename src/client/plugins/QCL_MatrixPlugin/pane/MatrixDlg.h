// The matrix pane: the docked window whose only control is the list of the
// site's matrices (RT_MATRIX) in the local store, each row online (the
// matrix picture) or offline (a crossed-out one) as the master's online
// states (0xA0B0) say after every load and after every pushed addition or
// change, and as the pushed device events of matrices say. Hovering a row
// asks the master for that matrix (one request at a time, the newest
// hovered row replacing a waiting one) and the tooltip gains "IP: ..." and
// the online text when the answer comes.
//
// Its context menu views, adds and modifies a matrix through the shared
// resource dialogs, deletes the selected ones, reloads (or, for a Digibird
// matrix, asks the master to re-read its channels: 0x5013), powers off or
// reboots a matrix of the one model that supports it after a question
// (0x4011; a refusal shows the per-device result window), and opens the
// channel view of a matrix with BILX outputs. For an operator who is not
// the administrator the kit's role rule greys all but view and refresh.
//
// Every request runs on the pane's worker and is applied on the GUI thread.
// GUI thread only (the module posts the device events here).
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PluginKit/DevicePane.h>
#include <QCL_PluginKit/PaneResourceList.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSUIMenu;
class TVK_RESOURCE;
struct STU_EVENT_INFO;

namespace pluginkit {
class CVPluginResourceMgr;
}

namespace matrixplugin {

enum MatrixCommand : unsigned {
    kCmdView = 32800,
    kCmdRefresh = 32802,
    kCmdModify = 32804,
    kCmdDelete = 32805,
    kCmdControl = 32806,
    kCmdAdd = 32807,
    kCmdChannelView = 32808,
    kCmdPowerOff = 32809,
    kCmdReboot = 32810,
};
inline constexpr int kMatrixListId = 6000;
// Picture indexes of the list: online (the matrix picture), offline.
inline constexpr int kImageOnline = 1, kImageOffline = 2;
// The only model that is powered off and rebooted from the pane.
inline constexpr wchar_t kPowerModel[] = L"VETHI3000(ipvideo-out)";
inline constexpr std::int32_t kBilxOutput = 21;

// The plug-in's matrix manager (RT_MATRIX with its notifier); lives with
// the module.
pluginkit::CVPluginResourceMgr &MatrixMgr();

// The row a device event's device name marks: the first row whose control
// string's host (before any ':') equals the name, else the first whose
// control string contains it; -1 for none or an empty name.
int RowOfDeviceName(const std::vector<std::wstring> &controlStrings, const std::wstring &device);

// The list: the kit's pane list with the offline picture as image 2; every
// load ends with the pane's online refresh.
class CMatrixListCtrl : public pluginkit::CPaneResourceList {
    Q_OBJECT
public:
    explicit CMatrixListCtrl(QWidget *parent = nullptr);
    void InitImageList() override;
    void LoadResources(bool fullNames) override;
    std::function<void()> afterLoad;
    // The row under the mouse changed (-1: off the rows).
    std::function<void(int row)> rowEntered;
    int HoveredRow() const { return m_hovered; }
    // What a mouse move onto a row does (tests drive it).
    void HoverRow(int row);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    int m_hovered = -1;
};

class CMatrixDlg : public pluginkit::CDevicePane {
    Q_OBJECT
public:
    explicit CMatrixDlg(QWidget *parent = nullptr);
    ~CMatrixDlg() override;

    CMatrixListCtrl *List() const { return m_list; }

    // ---- Menu ------------------------------------------------------------------------------------
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command) override;

    // ---- Commands --------------------------------------------------------------------------------
    void OnMenuView();
    void OnMenuAdd();
    void OnMenuModify();
    void OnMenuDelete(); // asked first unless Ctrl is held
    void OnMenuRefresh();
    void OnMenuChannelView();
    void OnMenuPower(bool reboot);

    // ---- States ----------------------------------------------------------------------------------
    // Asks the online states of every row on the worker; the answer sets
    // the rows' pictures (rows the answer lacks keep theirs; a failure
    // changes nothing).
    void RefreshOnline();
    // A device event of a matrix or network decoder: the matched row goes
    // online for code 1, offline otherwise.
    void OnDeviceEvent(const std::shared_ptr<STU_EVENT_INFO> &event);
    // The hover of a row: its online state asked (see above).
    void OnRowHovered(int row);

    // ---- Replaceable windows and requests (tests) ------------------------------------------------
    std::function<void(int type, const std::wstring &id)> viewResource, modifyResource;
    std::function<void(int type)> addResource;
    std::function<void(const std::shared_ptr<const TVK_RESOURCE> &matrix)> runChannelView;
    // The power question: true for OK.
    std::function<bool(const std::wstring &text, const std::wstring &caption)> askPower;
    std::function<void(std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &)> showDeviceFailure;

protected:
    // A pushed addition or change: the online states are asked again.
    void RowsAddedOrChanged() override;

private:
    void PostTipRequest(const std::wstring &id);
    std::shared_ptr<const TVK_RESOURCE> SelectedDetail() const;

    CMatrixListCtrl *m_list = nullptr;
    bool m_tipRunning = false;
    std::map<std::wstring, std::wstring> m_tipLines; // by matrix id, the last answer's line
    std::optional<std::wstring> m_tipNext;
};

} // namespace matrixplugin
