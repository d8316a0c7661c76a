// The link to one central-control host: commands of the command table go to
// the host's address as UDP datagrams; the host answers from its port 8932 to
// local port 7999. Every link shares one receive socket on that port, which
// hands each datagram to the link of its sender's address, so several hosts
// work at once; a link runs one exchange at a time, and a reply is the first
// datagram from its host within 200 ms of the command.
//
// Threads and locks: Control runs on command-pool threads, QueryLightStates
// on resource-query threads; a link's exchange mutex serialises them. The
// item states of the host record are read and written under the caller's
// record mutex, never across a network wait. Volume repeats run on the
// module's task pool; Stop of the pool waits for them.
#pragma once

#include "central_cmd.h"
#include "transports.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace svc {
struct CENTRAL_CTRL_STATE;
}

namespace qsv {

class CCentralReceiver;

// Ports of the central-control protocol (fixed by the hosts).
struct CentralPorts {
    int localReceive = 7999;
    int hostReply = 8932;
};

// Held in shared ownership (the volume repeats keep their link alive).
class CentralCtrl : public std::enable_shared_from_this<CentralCtrl> {
public:
    explicit CentralCtrl(std::shared_ptr<CENTRAL_RESOURCE> record, CentralPorts ports = {});
    ~CentralCtrl();

    // Opens the send client and joins the receive socket; sends the status
    // query once. False when the light table has no status query.
    bool Connect(const std::wstring &host, int port);
    // Sends one command; with `reply`, waits up to 200 ms for the host's answer.
    void send(const std::vector<std::uint8_t> &bytes, std::vector<std::uint8_t> *reply);
    // One flag per light unit (true = on); false without a valid reply.
    bool QueryLightStates(std::vector<bool> &flags);
    // Sends the commands of the request and updates the item states of
    // `record` under `recordLock`. False when some requested action had no
    // command in the table (the others are still sent).
    bool Control(const svc::CENTRAL_CTRL_STATE &request, CENTRAL_RESOURCE &record, std::mutex &recordLock);

    const std::wstring &Host() const { return m_host; }
    int Port() const { return m_port; }
    void OnReply(const std::uint8_t *bytes, std::size_t count);

private:
    std::shared_ptr<CENTRAL_RESOURCE> m_record;
    CentralPorts m_ports;
    std::wstring m_host;
    int m_port = 0;
    std::unique_ptr<CUDP> m_send;
    std::shared_ptr<CCentralReceiver> m_receiver;
    std::mutex m_exchange; // one exchange at a time
    std::mutex m_replyLock;
    std::condition_variable m_replyCv;
    bool m_replied = false;
    std::vector<std::uint8_t> m_reply;
};

// Runs the delayed volume repeats; Stop waits for those queued.
void StartCentralTasks();
void StopCentralTasks();

} // namespace qsv
