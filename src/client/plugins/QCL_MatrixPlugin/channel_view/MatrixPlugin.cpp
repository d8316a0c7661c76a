// The matrix plug-in's identity and texts (see MatrixPlugin.h).
#include "channel_view/MatrixPlugin.h"

#include <QCL_PluginKit/PluginTexts.h>

namespace matrixplugin {

namespace {

// Built at the first call and shared by every function below. Initialisation of a local static is
// thread-safe, so two first callers still get one object.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kMatrixPluginGuid, kModuleName, L"IDC_PLUGIN_NAME", L"IDC_PLUGIN_DESC",
                                         L"Matrix", L"Matrix plugin for TVK6.0");
    return texts;
}

} // namespace

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

const std::wstring &ResultLanguage()
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::wstring language = L"CHS";
    return language;
}

} // namespace matrixplugin
