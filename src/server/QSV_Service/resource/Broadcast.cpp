// The one place where the resource manager reaches the host's broadcaster:
// change messages leave through here (BroadcastMessages in ResourceMgr.h), so
// when the broadcaster's interface changes only this function follows.
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "msg_broadcaster.h"


namespace qsv {

void SendThroughBroadcaster(const TVKMSG &msg)
{
    // The sender may change parts of its record once this returns: the
    // broadcaster keeps its text, written now.
    CTVKMsgBroadcaster::GetInstance().BroadcastCopy(msg);
}

void SendAllThroughBroadcaster(const std::vector<const TVKMSG *> &msgs)
{
    CTVKMsgBroadcaster::GetInstance().BroadcastCopies(msgs);
}

} // namespace qsv
