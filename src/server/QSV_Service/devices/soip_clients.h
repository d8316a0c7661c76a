// Serial-over-IP clients of the master: a serial port named "SOIP: <id>" is
// served by a device controller. GetSoipClient (host export) hands out a
// CHAlvo2Soip, which finds on first use the controller serving the port and
// forwards every operation either to the controller (CHAlvoSoipClient: slots
// 29 and 27) or to the raw TCP relay the controller names (CHAlvoTelnetClient,
// the serial library's TCP client). Once bound it keeps its target; an
// unserved port sends nothing, answers kSoipNotSent so the caller knows the
// bytes went nowhere, and is looked up again next time.
#pragma once

#include "device_controller_mgr.h"

#include <QSV_SerialPortClient/HAlvoClient.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qsv {

// What a send answers when no controller serves the port or the controller
// refused the bytes (0 is "sent", as for the serial library's own clients).
inline constexpr int kSoipNotSent = -1;

class CHAlvoSoipClient : public CHAlvoClient {
public:
    CHAlvoSoipClient(ControllerPtr controller, std::wstring portId, std::wstring setting);
    int send(const std::uint8_t *bytes, std::size_t count) override;
    // sendPackets is the serial clients' own: the packets are one sequence,
    // ended by the first one that was not sent, whose answer is the list's.
    bool BeginSend() override;
    void FinishSend(int flag) override;
    std::wstring GetHost() override { return {}; }
    int GetPort() override { return 0; }

private:
    ControllerPtr m_controller;
    std::wstring m_portId;
    std::wstring m_setting;
    std::mutex m_lock;
    std::map<std::thread::id, devctl::ByteBatch> m_batches; // each thread's open batch
};

class CHAlvoTelnetClient : public CHAlvoTcpClient {
public:
    CHAlvoTelnetClient(const std::wstring &host, int port, std::wstring portId, std::wstring setting);

private:
    std::wstring m_portId;
    std::wstring m_setting;
};

class CHAlvo2Soip : public CHAlvoClient {
public:
    // The manager is the one whose controllers serve the ports.
    CHAlvo2Soip(std::wstring portId, std::wstring setting, CDeviceControllerMgr &manager);
    ~CHAlvo2Soip() override;
    int Connect() override;
    int Disconnect() override;
    int send(const std::uint8_t *bytes, std::size_t count) override;
    int sendString(const std::string &text) override;
    int sendHex(const std::string &hexDigits) override;
    int sendBytes(const std::vector<std::uint8_t> &bytes) override;
    int sendPacket(const std::vector<std::uint8_t> &packet) override;
    int sendPackets(const std::list<std::vector<std::uint8_t>> &packets) override;
    int GetPorts(std::set<int> &ports) override;
    int SetSerial(const std::wstring &setting) override;
    std::wstring GetHost() override { return m_portId; }
    int GetPort() override { return 0; }
    bool BeginSend() override;
    void FinishSend(int flag) override;

    // Whether the inner client is bound, and to which kind (for tests).
    CHAlvoClient *Inner();

private:
    CHAlvoClient *EnsureClient();

    std::wstring m_portId;
    std::wstring m_setting;
    CDeviceControllerMgr &m_manager;
    std::mutex m_lock;
    std::unique_ptr<CHAlvoClient> m_inner;
};

// The GetSoipClient export's work: null unless the name begins with the SOIP
// prefix; the port id is the rest without leading white space.
CHAlvoClient *MakeSoipClient(const wchar_t *portName, const wchar_t *setting, CDeviceControllerMgr &manager);

} // namespace qsv
