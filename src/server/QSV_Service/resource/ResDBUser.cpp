// The user a plug-in query is restricted to (see ResDBUser_p.h). The resource
// database reads the records library's online-user record itself, so the view
// is a copy of the session's record: the database never holds the session's
// own object, which the session may change while a query runs.
#include "ResDBUser_p.h"

#include <QSV_Database/ResDBTypes.h>

namespace qsv {

struct ResDBUser : INNER_ONLINE_USER_RESOURCE {
    explicit ResDBUser(const INNER_ONLINE_USER_RESOURCE &user) : INNER_ONLINE_USER_RESOURCE(user) {}
};

std::shared_ptr<const ResDBUser> MakeResDBUser(const INNER_ONLINE_USER_RESOURCE &user)
{
    return std::make_shared<ResDBUser>(user);
}

} // namespace qsv
