// The central-control plug-in's identity and texts (see CentralPlugin.h).
#include "config/CentralPlugin.h"

#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_SoftwareUI/Types.h>

#include <QWidget>

namespace centralctl {

namespace {

// The texts, the language folder and the descriptor all come from one CPluginTexts object built at
// the first call, so every caller shares its state; the control helper writes an id twice, as the
// toolkit's control id and as a decimal object name, so 1303 is found as "1303".
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kCentralPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"CentralControl", L"Central Control plugin for TVK_Plexa2.0");
    return texts;
}

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

void SetControlId(QWidget *control, int id)
{
    ui::SetCtrlId(control, id);
    control->setObjectName(QString::number(id));
}

} // namespace centralctl
