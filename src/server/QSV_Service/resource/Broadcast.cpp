// The one place where the resource manager reaches the host's broadcaster:
// change messages leave through here (BroadcastMessages in ResourceMgr.h), so
// when the broadcaster's interface changes only this function follows.
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "msg_broadcaster.h"

#include <QSV_ResourceRecords/MessageXml.h>

namespace qsv {

void SendThroughBroadcaster(const TVKMSG &msg)
{
    // The broadcaster takes records over; a copy read back from the body is
    // the same record as every client reads it.
    const std::u16string body = WriteMessageText(msg);
    TVKMSG_PTR copy = ReadMessageBody(msg.code, body.data(), body.size());
    if (copy)
        CTVKMsgBroadcaster::GetInstance().Broadcast(copy);
}

} // namespace qsv
