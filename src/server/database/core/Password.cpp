// The administrator's first password: a setting beside the executable with
// the designed default. Hashing and checking are the OS layer's, the same
// functions the master's login verifies with.
#include "Engine_p.h"

#include <plexa_os/Secrets.h>

#include <pugixml.hpp>

namespace resdb {

std::string HashPassword(const std::string &password) { return plexa::os::HashPassword(password); }
bool IsPasswordHash(const std::string &stored) { return plexa::os::IsPasswordHash(stored); }
bool VerifyPassword(const std::string &password, const std::string &stored)
{
    return plexa::os::VerifyPassword(password, stored);
}

std::string InitialAdminPassword(const std::filesystem::path &folder)
{
    pugi::xml_document doc;
    if (doc.load_file((folder / "QSV_DatabaseConfig.xml").c_str())) {
        // The key is compared as data, never built into an XPath.
        for (auto item : doc.child("result").child("config").children("item"))
            if (std::string(item.attribute("oid").value()) == "AdminInitialPassword" && item.attribute("value"))
                return item.attribute("value").value();
    }
    return "482957";
}

} // namespace resdb
