// Command and message tasks: a session hands each received batch of complete
// packets to one task on the command pool. The task answers every packet but
// keep-alives with exactly one reply, in request order: the request's nine
// header words (marker and request id come back unchanged) with word 8 set to
// the body the handler appended.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <QSV_Wire/StreamBuffer.h>

#include <cstdint>
#include <string>

namespace qsv {

class CRemoteClient;

class CCmdTask : public ITask {
public:
    // Takes one reference on the session and one on the batch.
    CCmdTask(CRemoteClient *session, IBuffer *batch);
    ~CCmdTask() override;
    void Run() override;


protected:
    virtual void HandleFrame(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                             wire::CTVKStreamBuffer *reply);

    CRemoteClient *m_session;
    IBuffer *m_batch;
};

class CMsgTask : public CCmdTask {
public:
    // `seq`: the batch's number in its session's arrival order.
    CMsgTask(CRemoteClient *session, IBuffer *batch, std::uint64_t seq) : CCmdTask(session, batch), m_seq(seq) {}

protected:
    void HandleFrame(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                     wire::CTVKStreamBuffer *reply) override;

private:
    std::uint64_t m_seq = 0;
};

} // namespace qsv
