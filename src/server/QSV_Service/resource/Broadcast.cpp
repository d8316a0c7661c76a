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

std::shared_ptr<void> WriteAheadForBroadcaster(const std::vector<const TVKMSG *> &msgs)
{
    auto copies = std::make_shared<CTVKMsgBroadcaster::PreparedCopies>();
    CTVKMsgBroadcaster::PrepareCopies(msgs, *copies);
    return copies;
}

void SendWrittenThroughBroadcaster(const std::vector<const TVKMSG *> &before, const std::shared_ptr<void> &written,
                                   const std::vector<const TVKMSG *> &after)
{
    CTVKMsgBroadcaster::PreparedCopies all;
    CTVKMsgBroadcaster::PrepareCopies(before, all);
    auto &ahead = *static_cast<CTVKMsgBroadcaster::PreparedCopies *>(written.get());
    for (auto *list : {&ahead.main, &ahead.kvmClients, &ahead.kvm}) {
        auto &to = list == &ahead.main ? all.main : list == &ahead.kvmClients ? all.kvmClients : all.kvm;
        to.insert(to.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
        list->clear();
    }
    CTVKMsgBroadcaster::PrepareCopies(after, all);
    CTVKMsgBroadcaster::GetInstance().QueueCopies(all);
}

} // namespace qsv
