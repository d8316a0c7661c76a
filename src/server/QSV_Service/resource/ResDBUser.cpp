// The user a plug-in query is restricted to (see ResDBUser_p.h). The resource
// database reads the records library's online-user record itself, so the view
// is the session's record: a record a session's requests share is never
// changed in place (entering scenes, say, attaches a changed copy through
// ReplaceOnlineUser, and a login fills its record before it is attached), and
// the request that asks holds it until its query returns. A copy for each
// query was six allocations of the record's texts and sets, each time.
#include "ResDBUser_p.h"

namespace qsv {

const ResDBUser *ResDBUserView(const INNER_ONLINE_USER_RESOURCE *user)
{
    // The opaque type only keeps code above the plug-in from building one;
    // the plug-in's functions take the record itself.
    return reinterpret_cast<const ResDBUser *>(user);
}

} // namespace qsv
