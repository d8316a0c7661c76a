// The distribution-box plug-in's life: the kit's pane-plug-in life with the
// tool-bar button 5000 at position 10 and the pane handed over as
// {pane, 0x108, key 1}. GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PluginKit/PanePluginModule.h>

namespace dvsplugin {

class CCodecBoxDlg;

inline constexpr std::int32_t kDvsToolbarCommand = 5000, kDvsToolbarPosition = 10, kDvsPaneKey = 1,
                              kDvsPanePlacement = 0x108;

class CDvsModule : public pluginkit::CPanePluginModule {
public:
    static CDvsModule &Instance();
    CCodecBoxDlg *Pane() const;

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;

private:
    CDvsModule();
};

} // namespace dvsplugin
