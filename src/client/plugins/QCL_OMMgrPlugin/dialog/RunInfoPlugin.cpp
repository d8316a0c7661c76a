// The run-information plug-in's identity and texts (see RunInfoPlugin.h).
#include "dialog/RunInfoPlugin.h"

#include <QCL_PluginKit/PluginTexts.h>

namespace ommgr {

namespace {

// Serves the plug-in's descriptor and texts from one shared CPluginTexts object. It is built by
// whichever function below is called first, and C++ makes concurrent first calls wait for that
// single construction.
pluginkit::CPluginTexts &Texts()
{
    static pluginkit::CPluginTexts texts(kRunInfoPluginGuid, kModuleName, L"IDS_PLUGIN_NAME", L"IDS_PLUGIN_DESC",
                                         L"运行信息", L"RunInfoMgr plugin for plexa2.0");
    return texts;
}

} // namespace

void SetLangFolderForTest(const std::wstring &folder) { Texts().SetLangFolderForTest(folder); }

void EnsureTexts() { Texts().Ensure(); }

PLUGIN_DATA *Descriptor() { return Texts().Descriptor(); }

std::wstring Text(const wchar_t *key, const wchar_t *fallback) { return Texts().TextOr(key, fallback); }

} // namespace ommgr
