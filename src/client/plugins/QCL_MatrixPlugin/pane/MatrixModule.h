// The matrix plug-in's life: the kit's pane-plug-in life with the tool-bar
// button 4000 at position 8, the pane handed over as {pane, 0x108, key 3},
// and the pushed device events (the client core's message thread) copied
// and posted to the pane. GUI thread but OnOtherEvent.
#pragma once

#include <QCL_PluginKit/PanePluginModule.h>

namespace matrixplugin {

class CMatrixDlg;

inline constexpr std::int32_t kMatrixToolbarCommand = 4000, kMatrixToolbarPosition = 8, kMatrixPaneKey = 3,
                              kMatrixPanePlacement = 0x108;

class CMatrixModule : public pluginkit::CPanePluginModule {
public:
    static CMatrixModule &Instance();
    CMatrixDlg *Pane() const;

protected:
    QWidget *MakePane() override;
    std::wstring Caption() const override;
    void BeforeStart() override;
    void OnOtherEvent(MONITOR_EVENT *event) override;

private:
    CMatrixModule();
};

} // namespace matrixplugin
