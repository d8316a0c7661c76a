// What the distribution-box plug-in's tests share: the client core logged
// in to the request API's fake master on 127.0.0.1 (as the administrator
// unless a test logs in again), the local store's boxes (RT_DVS) and walls
// answered by test agents, one application on the offscreen platform, and
// an event-loop wait.
#pragma once

#include "OneTableFixture.h"
#include "UiTestSupport.h"

#include "dialogs/DvsPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace dvstest {

using uitest::SpinUntil;

inline std::shared_ptr<DVS_RESOURCE> Box(const std::wstring &id, const std::wstring &name)
{
    auto b = std::make_shared<DVS_RESOURCE>();
    b->oid = id;
    b->type = RT_DVS;
    b->name = name;
    b->model = L"4";
    b->ctrlstring = L"127.0.0.1:1020";
    return b;
}

class DvsFixture : public store_double::OneTableFixture<DVS_RESOURCE, RT_DVS, &dvsplugin::SetLangFolderForTest> {
protected:
    void SetBoxes(std::vector<std::shared_ptr<DVS_RESOURCE>> list) { SetRecords(std::move(list)); }
};

} // namespace dvstest
