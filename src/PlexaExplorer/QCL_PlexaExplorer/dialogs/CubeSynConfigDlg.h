// CCubeSynConfigDlg: from which display unit the cubes of a wall
// synchronise, or broadcast. A wall list (the wall view's current wall
// chosen first, else the first wall) and a unit list: the broadcast entry,
// then one "RR-CC" entry per unit, row by row, the wall's start index
// selected. Apply sends the choice as the device option
// "KXL3_SynchronizeMode" of the wall's cubes (empty for broadcast) off the UI
// thread; a refusal shows the per-device result dialog. A wall of more units
// than can be listed offers only the broadcast entry and says so. Modal, UI
// thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class CSUIButton;
class CSUIStatic;
class QComboBox;

class CCubeSynConfigDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 366, kUnits = 1022, kUnitsLabel = 1023, kWallsLabel = 1024, kWalls = 1025, kApply = 1090,
           kClose = 1098 };
    // Above this many units only the broadcast entry is listed.
    static constexpr std::uint64_t kMaxUnits = 65536;

    explicit CCubeSynConfigDlg(QWidget *parent = nullptr);
    ~CCubeSynConfigDlg() override;

    // "%02d-%02d" of row and column.
    static std::wstring UnitText(std::uint32_t row, std::uint32_t column);

    QComboBox *Walls() const { return m_walls; }
    QComboBox *Units() const { return m_units; }
    CSUIButton *ApplyButton() const { return m_apply; }
    CSUIStatic *Note() const { return m_note; }
    bool IsApplying() const { return m_applying; }
    void OnApply();

    // Tests: the option request (wall, option value) in place of the master's.
    using Sender = std::function<std::uint64_t(const std::wstring &wallId, const std::wstring &value)>;
    static void ReplaceOptionSender(Sender sender);

signals:
    void Applied(std::uint64_t result);

protected:
    bool OnInitDialog() override;

private:
    void WallChanged();
    void FillUnits(const std::wstring &wallId);

    std::list<std::shared_ptr<TVK_RESOURCE>> m_wallRecords;
    std::shared_ptr<TVK_RESOURCE> m_selected;
    std::wstring m_broadcast;
    QComboBox *m_walls = nullptr;
    QComboBox *m_units = nullptr;
    CSUIStatic *m_wallsLabel = nullptr, *m_unitsLabel = nullptr, *m_note = nullptr;
    CSUIButton *m_apply = nullptr, *m_close = nullptr;
    bool m_applying = false;
};
