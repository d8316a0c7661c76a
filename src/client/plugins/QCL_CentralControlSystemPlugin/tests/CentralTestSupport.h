// What the central-control plug-in's tests share: the client core logged in
// to the request API's fake master on 127.0.0.1 as the administrator, the
// local store's hosts (type 4116) answered by a test agent, one application
// on the offscreen platform, and an event-loop wait.
#pragma once

#include "OneTableFixture.h"
#include "UiTestSupport.h"

#include "config/CentralPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace centraltest {

using uitest::SpinUntil;

inline std::shared_ptr<CENTRAL_RESOURCE> Host(const std::wstring &id, const std::wstring &name,
                                              const std::wstring &model = L"CR-PGM3")
{
    auto h = std::make_shared<CENTRAL_RESOURCE>();
    h->oid = id;
    h->type = RT_CREATOR;
    h->name = name;
    h->model = model;
    h->ctrlstring = model + L"://127.0.0.2:5000";
    return h;
}

class CentralFixture : public store_double::OneTableFixture<CENTRAL_RESOURCE, RT_CREATOR, &centralctl::SetLangFolderForTest> {
protected:
    void SetHosts(std::vector<std::shared_ptr<CENTRAL_RESOURCE>> list) { SetRecords(std::move(list)); }
};

} // namespace centraltest
