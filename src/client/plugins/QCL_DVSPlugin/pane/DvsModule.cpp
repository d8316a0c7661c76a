// The distribution-box plug-in's life (see DvsModule.h).
#include "pane/DvsModule.h"
#include "dialogs/DvsPlugin.h"
#include "pane/CodecBoxDlg.h"

namespace dvsplugin {

// One module object, built at the first Instance() call, gives the kit the plug-in's identity and
// tool-bar data and supplies the pane, its caption and the loading of the texts when the kit asks.
CDvsModule::CDvsModule()
    : CPanePluginModule({&kDvsPluginGuid, {}, kDvsToolbarCommand, kDvsToolbarPosition, kDvsPanePlacement, kDvsPaneKey,
                         L"/Skin/toolbar/dvs.png", kPluginFile})
{}

CDvsModule &CDvsModule::Instance()
{
    static CDvsModule module;
    return module;
}

// Null while there is no pane widget.
CCodecBoxDlg *CDvsModule::Pane() const { return qobject_cast<CCodecBoxDlg *>(PaneWidget()); }

QWidget *CDvsModule::MakePane() { return new CCodecBoxDlg(nullptr); }

std::wstring CDvsModule::Caption() const { return Text(L"IDC_PLUGIN_NAME_PDX", L"Distribution box"); }

void CDvsModule::BeforeStart() { EnsureTexts(); }

} // namespace dvsplugin
