// QSV_SerialPortClient: clients of serial ports reached over the network (a
// serial relay). CHAlvoClient is the base every such client derives from, in
// this library and in the libraries that make their own (the master's
// serial-over-IP clients); objects are made in one library and destroyed
// through the virtual destructor in another, so the class is defined here once.
//
// CHAlvoTcpClient is the library's own client: one TCP connection to the
// relay (or to a raw TCP port), reconnecting on a timer with back-off after a
// refusal or a drop; data sent while not connected waits in a bounded FIFO
// (oldest dropped first, each drop logged) and goes out in order once the
// connection is up. A relay that is not there is reported once with the
// retry interval, then at most hourly, not once per attempt. Callbacks run on the network library's threads; every
// public operation may be called from any thread.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class PLEXA_API CHAlvoClient {
public:
    // 0, 1: connect and disconnect (0 = done).
    virtual int Connect();
    virtual int Disconnect();
    // 2: sends bytes; 3 to 5 reduce to it.
    virtual int send(const std::uint8_t *bytes, std::size_t count);
    virtual int sendString(const std::string &text);
    virtual int sendHex(const std::string &hexDigits);
    virtual int sendBytes(const std::vector<std::uint8_t> &bytes);
    // 6: sends and waits for the next received chunk (no length prefix);
    // 0 when a reply came within the time-out.
    virtual int sendAndrecvNoLen(const std::uint8_t *bytes, std::size_t count, std::vector<std::uint8_t> &reply,
                                 int timeoutMs);
    // 7: one packet, through slot 8; 8: every packet of a list through slot 3's path.
    virtual int sendPacket(const std::vector<std::uint8_t> &packet);
    virtual int sendPackets(const std::list<std::vector<std::uint8_t>> &packets);
    // 9: the relay's serial port numbers; 10: the serial setting ("9600,n,8,1").
    virtual int GetPorts(std::set<int> &ports);
    virtual int SetSerial(const std::wstring &setting);
    // 11, 12: where the client sends.
    virtual std::wstring GetHost();
    virtual int GetPort();
    // 13, 14: a send batch of the calling thread.
    virtual bool BeginSend();
    virtual void FinishSend(int flag);
    // 15.
    virtual ~CHAlvoClient();
    // 16 to 20: operations on one COM port of the relay, named by its number
    // in each call. Each answers a 64-bit result whose low 32 bits are 0 on
    // success. Exchange sends the request and waits for up to `count` reply
    // bytes; Receive waits for up to `count` bytes; both leave in `reply`
    // what arrived within the time-out (a short reply still answers 0 when
    // any byte came). The base class has no relay: each answers 1.
    virtual std::uint64_t OpenPort(std::uint16_t port, const std::string &setting);
    virtual std::uint64_t SendPort(std::uint16_t port, const std::vector<std::uint8_t> &bytes,
                                   const std::string &setting);
    virtual std::uint64_t ExchangePort(std::uint16_t port, const std::uint8_t *request, std::size_t requestSize,
                                       std::size_t count, std::vector<std::uint8_t> &reply, const std::string &setting,
                                       int timeoutMs, int flag);
    virtual std::uint64_t ReceivePort(std::uint16_t port, std::vector<std::uint8_t> &buffer, std::size_t count,
                                      int timeoutMs, int flag);
    virtual std::uint64_t ClosePort(std::uint16_t port);
};

class PLEXA_API CHAlvoTcpClient : public CHAlvoClient {
public:
    struct Options {
        int firstRetryMs = 180;
        int maxRetryMs = 5000;
        std::size_t maxQueuedBuffers = 256;
        std::size_t maxQueuedBytes = std::size_t(1) << 20;
        // A refused or failed connection is logged once (with the retry
        // interval), then at most once per this interval while it lasts.
        int refusalReportMs = 3600 * 1000;
    };
    CHAlvoTcpClient(const std::string &host, int port, Options options);
    ~CHAlvoTcpClient() override;

    int Connect() override;
    int Disconnect() override;
    int send(const std::uint8_t *bytes, std::size_t count) override;
    int sendAndrecvNoLen(const std::uint8_t *bytes, std::size_t count, std::vector<std::uint8_t> &reply,
                         int timeoutMs) override;
    int GetPorts(std::set<int> &ports) override;
    std::wstring GetHost() override;
    int GetPort() override;

    // The port-addressed requests of the relay (one at a time per client):
    // "OPEN <port> <setting>", "SEND <port> <n> <setting>" + bytes,
    // "XCHG <port> <n> <count> <ms> <setting>" + bytes, "RECV <port> <count>
    // <ms>", "CLOSE <port>", each a "\r\n"-ended line answered by "OK",
    // "ERR <status>" or "DATA <m>" + m bytes. Results: 0 done; the relay's
    // status; 5 not connected; 6 no answer in time; 7 nothing arrived.
    std::uint64_t OpenPort(std::uint16_t port, const std::string &setting) override;
    std::uint64_t SendPort(std::uint16_t port, const std::vector<std::uint8_t> &bytes,
                           const std::string &setting) override;
    std::uint64_t ExchangePort(std::uint16_t port, const std::uint8_t *request, std::size_t requestSize,
                               std::size_t count, std::vector<std::uint8_t> &reply, const std::string &setting,
                               int timeoutMs, int flag) override;
    std::uint64_t ReceivePort(std::uint16_t port, std::vector<std::uint8_t> &buffer, std::size_t count,
                              int timeoutMs, int flag) override;
    std::uint64_t ClosePort(std::uint16_t port) override;

    // 0 connected, 1 not connected, 2 closing, 3 connecting.
    int State() const;
    // Waits until the connection is up (true) or an attempt made since the
    // call failed or the time-out passed (false).
    bool WaitConnected(int timeoutMs);
    std::size_t Dropped() const;
    int Attempts() const;

    struct Core;

private:
    std::uint64_t PortRequest(const std::string &line, const std::uint8_t *data, std::size_t size, int timeoutMs,
                              std::vector<std::uint8_t> *payload);
    std::shared_ptr<Core> m_core;
};

// Makes the library's client of the relay at host:port and starts its
// connection; the caller destroys it with DestroyHAlvoClient (or delete).
PLEXA_EXTERN_C CHAlvoClient *CreateHAlvoClient(const char *host, int port, void *reserved1, void *reserved2, int flag);
PLEXA_EXTERN_C void DestroyHAlvoClient(CHAlvoClient *client);
