// The distribution-box plug-in's identity and texts (see DvsPlugin.h).
#include "dialogs/DvsPlugin.h"

#include <QCL_PluginKit/PluginTexts.h>
#include <QCL_SoftwareUI/Types.h>

#include <QWidget>

namespace dvsplugin {

namespace {

// The plug-in's texts, language folder and descriptor are served by one shared text object, and
// the free functions below only forward to it. It is built inside the first call that needs it, so
// callers depend on no start-up order among static objects.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kDvsPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"Distribution box", L"Distribution box plugin for TVK6.0");
    return texts;
}

} // namespace

std::wstring LangFolder() { return Texts().LangFolder(); }

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

// A caller that gives no fallback gets an empty string for a missing key.
std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

void SetControlId(QWidget *control, int id)
{
    ui::SetCtrlId(control, id);
    control->setObjectName(QString::number(id));
}

} // namespace dvsplugin
