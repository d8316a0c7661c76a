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
    CTVKMsgBroadcaster::GetInstance().BroadcastPacket(static_cast<std::uint32_t>(msg.code), WriteMessageText(msg));
}

} // namespace qsv
