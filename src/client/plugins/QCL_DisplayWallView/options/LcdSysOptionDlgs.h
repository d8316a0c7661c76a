// The system-option pages of LCD cubes: CDlgSetLBOSysOption (the LBO family,
// SDK configuration "lbomisc") and CDlgSetLCDKSysOption (the LCD-K family,
// "kmisc"). Each shows the master's description of the configuration in an
// XML property grid filled with the cube's current gains and back light, and
// turns every edit at once into device options of the cube (or, for the
// broadcast items with the box ticked, of the whole wall) and into the
// option list sent back as the configuration. A set the cube refuses is
// shown in the per-device result window; the grid keeps what was entered.
//
// BuildOptionListXml writes the option list as both pages send it.
//
// Requests run on the dialog's worker while its event loop keeps running.
// Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDialog>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;

namespace wallview {

// Root "VResource" (version 1), one element named `element`, one "item" per
// option (oid, value, then the colours for "Brightnesspct" or else the port
// link); one line without declaration.
void BuildOptionListXml(std::wstring &out, const std::list<DEVICE_OPTION_VALUE> &options, const std::wstring &element);

// One device option a changed item turns into.
struct LcdOptionSend {
    std::wstring key, value;
    bool broadcast = false;
};
// The grid's value of an item, exact case (empty when the grid holds none).
using GridValueFn = std::function<std::wstring(const std::wstring &oid)>;

class CLcdSysOptionDlg : public QDialog {
    Q_OBJECT
public:
    ~CLcdSysOptionDlg() override;
    int OnPropertyChanged(const PROPERTY_ITEM_ARRAY &items);
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }
    QCheckBox *BroadcastBox() const { return m_broadcast; }
    bool Opened() const { return m_opened; }

protected:
    CLcdSysOptionDlg(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, std::wstring configName, QWidget *parent);
    // The item's device option, if the page knows the item.
    virtual std::optional<LcdOptionSend> Translate(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid) const = 0;
    // The opening values by oid, read from the cube (runs on the worker).
    virtual std::function<std::map<std::wstring, std::wstring>()> OpeningReads() const = 0;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *e) override;

    std::wstring m_wallId, m_cubeId;
    unsigned m_indexX = 0, m_indexY = 0;

private:
    void Open();

    std::wstring m_configName;
    std::map<std::wstring, std::wstring> m_gridValues;
    bool m_opened = false, m_started = false;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    QCheckBox *m_broadcast = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

class CDlgSetLBOSysOption : public CLcdSysOptionDlg {
    Q_OBJECT
public:
    CDlgSetLBOSysOption(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, QWidget *parent = nullptr);
    static std::optional<LcdOptionSend> TranslateItem(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid,
                                                      unsigned indexX, unsigned indexY);

protected:
    std::optional<LcdOptionSend> Translate(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid) const override
    {
        return TranslateItem(item, grid, m_indexX, m_indexY);
    }
    std::function<std::map<std::wstring, std::wstring>()> OpeningReads() const override;
};

class CDlgSetLCDKSysOption : public CLcdSysOptionDlg {
    Q_OBJECT
public:
    CDlgSetLCDKSysOption(std::wstring wallId, const BASE_CUBE_RESOURCE &cube, QWidget *parent = nullptr);
    static std::optional<LcdOptionSend> TranslateItem(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid);

protected:
    std::optional<LcdOptionSend> Translate(const PROPERTY_ITEM_DATA &item, const GridValueFn &grid) const override
    {
        return TranslateItem(item, grid);
    }
    std::function<std::map<std::wstring, std::wstring>()> OpeningReads() const override;
};

} // namespace wallview
