// The dialog library's entry: binds the three exports to the sheet's entry
// points, each behind the guard that keeps exceptions inside.
#include <QCL_CommonTipPlugin/CommonTipPlugin.h>

#include "sheet/Entries.h"

#include <QCL_PluginKit/Guarded.h>

namespace {
template <class F> void Run(const wchar_t *name, F f)
{
    pluginkit::Guarded(
        name,
        [&f] {
            commontip::EnsureStarted();
            f();
            return 0;
        },
        0);
}
} // namespace

void AddTVKResource(int resourceType, int)
{
    Run(L"AddTVKResource", [&] { commontip::AddResource(resourceType); });
}

void ModifyTVKResource(int resourceType, const std::wstring &resourceId)
{
    Run(L"ModifyTVKResource", [&] { commontip::ModifyResource(resourceType, resourceId); });
}

void ViewTVKResource(int resourceType, const std::wstring &resourceId)
{
    Run(L"ViewTVKResource", [&] { commontip::ViewResource(resourceType, resourceId); });
}
