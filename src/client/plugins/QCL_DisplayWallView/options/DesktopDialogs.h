// The cube desktop dialogs.
//
// - CDlgDesktopSet, the desktop settings dialog: a cube's desktop type, its
//   double-desktop switch mode, the DRGB backup switch and whether the
//   wall's windows close before a switch, for one cube or every cube of the
//   wall. It offers only what the cube's own description holds; every change
//   goes out at once behind the parameter progress dialog. Modal.
// - CDlgDesktopPorM, the desktop selection pane: one per plug-in, shown as
//   a pane of the main window. It follows the current wall (0x7E8, posted
//   with the id owned by the event), draws the wall's cubes coloured by their
//   double-desktop state, takes desktop changes made elsewhere (0x7E9, the
//   payload owned by the event) and switches every cube with three buttons.
//   Its requests run on its own worker; answers come back as queued calls
//   and an answer for a wall no longer shown is dropped.
//
// GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QColor>
#include <QWidget>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace wallview {

class CTVKWall;

inline constexpr unsigned WM_DESKTOP_CHANGED = 0x7E9;

// A desktop change for the pane: cube id (empty: every cube), the desktop
// type key and the switch mode key (either may be empty).
struct DesktopChange {
    std::wstring cubeId;
    DEVICE_OPTION_VALUE content; // oid = desktop type key, value = switch mode key
};
// Tells the plug-in's pane of a change on the wall, when the pane shows it.
void NotifyDesktopPane(const std::wstring &wallId, const std::wstring &cubeId, const std::wstring &type,
                       const std::wstring &mode);

class CDlgDesktopSet : public CSUIDialog {
    Q_OBJECT
public:
    // canvas: told of every successful change (may be null).
    CDlgDesktopSet(std::shared_ptr<TVK_RESOURCE> wall, std::wstring cubeId, std::wstring desktopType, bool ravond,
                   CTVKWall *canvas, QWidget *parent = nullptr);
    ~CDlgDesktopSet() override;

    void OnDesktopTypeChanged();
    void OnSwitchModeChanged();
    void OnApplyAllClicked();
    void SetDrgbSwitch(bool on);

    const std::wstring &CurrentType() const { return m_currentType; }
    const std::wstring &CubeId() const { return m_cubeId; }
    QComboBox *TypeBox() const { return m_typeBox; }
    QComboBox *ModeBox() const { return m_modeBox; }
    QLabel *ModeLabel() const { return m_modeLabel; }
    QCheckBox *AllBox() const { return m_all; }
    QCheckBox *CloseWindowsBox() const { return m_closeWindows; }
    QPushButton *CloseButton() const { return m_close; }
    QRadioButton *DrgbOn() const { return m_drgbOn; }
    QRadioButton *DrgbOff() const { return m_drgbOff; }
    QLabel *CubeLabel() const { return m_cubeLabel; }

protected:
    bool OnInitDialog() override;

private:
    void Load();
    void RefreshDrgb(const std::wstring &key);
    std::wstring Target() const;
    // Sends options behind the progress dialog; false when abandoned.
    bool Send(const std::list<DEVICE_OPTION_VALUE> &options, bool closeWindows, std::uint64_t &result,
              std::wstring &reply);
    void ShowFailure(std::uint64_t result, const std::wstring &reply);
    void Notify(const std::wstring &type, const std::wstring &mode);

    std::shared_ptr<TVK_RESOURCE> m_hold;
    const WALL_RESOURCE *m_wall = nullptr;
    CTVKWall *m_canvas = nullptr;
    bool m_ravond = false;
    bool m_drgbSupported = false, m_backupOffered = false, m_modeSupported = false;
    std::list<std::wstring> m_modeKeys;
    std::list<std::pair<std::wstring, std::wstring>> m_typeOptions; // (oid, name)
    std::wstring m_currentType, m_cubeId;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QLabel *m_cubeLabel = nullptr, *m_typeLabel = nullptr, *m_modeLabel = nullptr, *m_hint = nullptr;
    QComboBox *m_typeBox = nullptr, *m_modeBox = nullptr;
    QCheckBox *m_all = nullptr, *m_closeWindows = nullptr;
    QPushButton *m_close = nullptr;
    QGroupBox *m_drgbBox = nullptr, *m_closeBox = nullptr;
    QRadioButton *m_drgbOn = nullptr, *m_drgbOff = nullptr;
};

class CDlgDesktopPorM : public QWidget {
    Q_OBJECT
public:
    static constexpr wchar_t kAuto[] = L"DoubleDesktop_AutoSwitch";
    static constexpr wchar_t kManual[] = L"DoubleDesktop_ManualSwitch";
    static constexpr wchar_t kPrimary[] = L"KXL.Desktop.DRGB";
    static constexpr wchar_t kBackup[] = L"KXL.Desktop.DRGB.back";

    explicit CDlgDesktopPorM(QWidget *parent = nullptr);
    ~CDlgDesktopPorM() override;

    // 2026: the wall the pane shows (a direct call on the GUI thread).
    const std::wstring &WallId() const { return m_wallId; }
    // 2024 and 2025 in their direct form.
    void SetWall(const std::wstring &wallId);
    void OnDesktopChanged(const std::wstring &cubeId, const std::wstring &type, const std::wstring &mode);
    // The buttons.
    void OnPrimary();
    void OnSlave();
    void OnAuto();

    struct Entry {
        std::wstring desktop; // the language text of the desktop type
        std::wstring mode;    // the switch mode key as reported
    };
    const std::map<std::wstring, Entry> &Desktops() const { return m_desktops; }
    QColor CellColour(const Entry &e) const;
    const std::wstring &PrimaryText() const { return m_primaryText; }

    struct GridGeometry {
        int cellWidth = 0, cellHeight = 0, width = 0, height = 0, offsetX = 0, offsetY = 0;
    };
    static GridGeometry Layout(unsigned areaWidth, unsigned areaHeight, unsigned rows, unsigned columns);
    QWidget *Area() const { return m_area; }
    QPushButton *PrimaryButton() const { return m_primary; }
    QPushButton *SlaveButton() const { return m_slave; }
    QPushButton *AutoButton() const { return m_auto; }
    // Reloads in flight (tests wait for them).
    int Pending() const { return m_pending; }

    // Which canvas shows a wall (the wall view's by default; tests replace it).
    using CanvasLookup = std::function<CTVKWall *(const std::wstring &wallId)>;
    void SetCanvasLookup(CanvasLookup lookup) { m_lookup = std::move(lookup); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void Reload();
    void SendAll(std::list<DEVICE_OPTION_VALUE> options, std::function<void()> onSuccess);
    void LayoutControls();

    std::wstring m_wallId;
    std::map<std::wstring, Entry> m_desktops;
    std::wstring m_primaryText, m_backupText;
    unsigned m_serial = 0;
    int m_pending = 0;
    CanvasLookup m_lookup;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QPushButton *m_primary = nullptr, *m_slave = nullptr, *m_auto = nullptr;
    QWidget *m_area = nullptr;
};

} // namespace wallview
