// Private helpers of the mode editor, shared by DlgModeProperty.cpp and the
// DlgModeProperty*.cpp beside it.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QString>

#include <memory>
#include <string>

namespace modeplugin {
namespace {

const std::wstring kAdmin = L"RT_USER.admin";

inline QString Q(const std::wstring &s) { return QString::fromStdWString(s); }

inline std::shared_ptr<TVK_RESOURCE> Cached(int type, const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> found;
    if (!id.empty())
        FindLocalResourceByID(type, id, found);
    return found;
}

} // namespace
} // namespace modeplugin
