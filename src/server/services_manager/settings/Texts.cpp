// Language texts of the manager (see Texts.h).
#include "settings/Texts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

namespace svcmgr {

namespace {
// Keeps the module name under which texts are loaded and looked up. A new name must be set before
// LoadTexts, or lookups use a module that was not loaded.
std::wstring &Module()
{
    static std::wstring name = L"QSV_ServiceMgr";
    return name;
}
} // namespace

const std::wstring &ModuleName() { return Module(); }
void SetModuleName(const std::wstring &name) { Module() = name; }
void LoadTexts(const std::wstring &langFolder) { LoadLangDesc(langFolder, Module()); }
const std::wstring &Text(const std::wstring &key) { return getLangDesc(Module(), key); }

} // namespace svcmgr
