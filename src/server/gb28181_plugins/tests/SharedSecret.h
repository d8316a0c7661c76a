// The services' secret of a test's GB28181 service, for the settings of a
// master started as a process of its own: its plug-ins read the secret
// beside the program, and present this one to the test's service.
#pragma once

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <string>

namespace gbtest {

// The settings item (for MasterRun::mgrItems) holding the secret the
// service made in `folder` (with a trailing '/'), in clear.
inline std::string SecretItemOf(const std::wstring &folder)
{
    return "<item oid=\"" + shared::UTF16ToUTF8(serviceauth::kServiceSecretItem) + "\" value=\"" +
           serviceauth::ReadServiceSecret(folder) + "\"/>";
}

} // namespace gbtest
