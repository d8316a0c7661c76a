// Serial-over-IP clients (see soip_clients.h).
#include "soip_clients.h"

#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <cwctype>

namespace qsv {

// ---- through the controller ---------------------------------------------------------

CHAlvoSoipClient::CHAlvoSoipClient(ControllerPtr controller, std::wstring portId, std::wstring setting)
    : m_controller(std::move(controller)), m_portId(std::move(portId)), m_setting(std::move(setting))
{}

int CHAlvoSoipClient::send(const std::uint8_t *bytes, std::size_t count)
{
    if (!m_controller || !bytes)
        return kSoipNotSent;
    std::lock_guard guard(m_lock);
    if (auto it = m_batches.find(std::this_thread::get_id()); it != m_batches.end()) {
        it->second.emplace_back(bytes, bytes + count);
        return 0;
    }
    try {
        return m_controller->SoipSend(m_portId, m_setting, bytes, count) ? 0 : kSoipNotSent;
    } catch (...) {
        return kSoipNotSent;
    }
}

bool CHAlvoSoipClient::BeginSend()
{
    std::lock_guard guard(m_lock);
    m_batches.try_emplace(std::this_thread::get_id());
    return true;
}

void CHAlvoSoipClient::FinishSend(int flag)
{
    std::lock_guard guard(m_lock);
    auto it = m_batches.find(std::this_thread::get_id());
    if (it == m_batches.end())
        return;
    bool sent = false;
    if (m_controller) {
        try {
            sent = m_controller->SoipSendBatch(m_portId, m_setting, flag, it->second);
        } catch (...) {}
    }
    // The serial client interface the drivers share gives FinishSend no
    // answer to carry: a batch that did not go out is logged.
    if (!sent && !it->second.empty())
        ServiceLog(LogLevel::Error, "CHAlvoSoipClient::FinishSend",
                   "a batch of " + std::to_string(it->second.size()) + " packet(s) to serial port \"" +
                       ToUtf8(m_portId) + "\" was not sent");
    m_batches.erase(it);
}

// ---- through a raw TCP relay ----------------------------------------------------------

CHAlvoTelnetClient::CHAlvoTelnetClient(const std::wstring &host, int port, std::wstring portId, std::wstring setting)
    : CHAlvoTcpClient(ToUtf8(host), port, {}), m_portId(std::move(portId)), m_setting(std::move(setting))
{}

// ---- the lazy front -------------------------------------------------------------------

CHAlvo2Soip::CHAlvo2Soip(std::wstring portId, std::wstring setting, CDeviceControllerMgr &manager)
    : m_portId(std::move(portId)), m_setting(std::move(setting)), m_manager(manager)
{}

CHAlvo2Soip::~CHAlvo2Soip() = default;

CHAlvoClient *CHAlvo2Soip::EnsureClient()
{
    std::lock_guard guard(m_lock);
    if (m_inner)
        return m_inner.get();
    std::wstring host;
    int port = 0;
    ControllerPtr controller;
    if (!m_manager.FindController(m_portId, m_setting, host, port, controller))
        return nullptr;
    if (!host.empty() && port > 0) {
        auto telnet = std::make_unique<CHAlvoTelnetClient>(host, port, m_portId, m_setting);
        telnet->Connect();
        m_inner = std::move(telnet);
    } else {
        m_inner = std::make_unique<CHAlvoSoipClient>(controller, m_portId, m_setting);
    }
    return m_inner.get();
}

CHAlvoClient *CHAlvo2Soip::Inner()
{
    std::lock_guard guard(m_lock);
    return m_inner.get();
}

int CHAlvo2Soip::Connect()
{
    auto *c = EnsureClient();
    return c ? c->Connect() : kSoipNotSent;
}

int CHAlvo2Soip::Disconnect()
{
    auto *c = EnsureClient();
    return c ? c->Disconnect() : kSoipNotSent;
}

int CHAlvo2Soip::send(const std::uint8_t *bytes, std::size_t count)
{
    auto *c = EnsureClient();
    return c ? c->send(bytes, count) : kSoipNotSent;
}

int CHAlvo2Soip::sendString(const std::string &text)
{
    auto *c = EnsureClient();
    return c ? c->sendString(text) : kSoipNotSent;
}

int CHAlvo2Soip::sendHex(const std::string &hexDigits)
{
    auto *c = EnsureClient();
    return c ? c->sendHex(hexDigits) : kSoipNotSent;
}

int CHAlvo2Soip::sendBytes(const std::vector<std::uint8_t> &bytes)
{
    auto *c = EnsureClient();
    return c ? c->sendBytes(bytes) : kSoipNotSent;
}

int CHAlvo2Soip::sendPacket(const std::vector<std::uint8_t> &packet)
{
    auto *c = EnsureClient();
    return c ? c->sendPacket(packet) : kSoipNotSent;
}

int CHAlvo2Soip::sendPackets(const std::list<std::vector<std::uint8_t>> &packets)
{
    auto *c = EnsureClient();
    return c ? c->sendPackets(packets) : kSoipNotSent;
}

int CHAlvo2Soip::GetPorts(std::set<int> &ports)
{
    auto *c = EnsureClient();
    return c ? c->GetPorts(ports) : kSoipNotSent;
}

int CHAlvo2Soip::SetSerial(const std::wstring &setting)
{
    auto *c = EnsureClient();
    return c ? c->SetSerial(setting) : kSoipNotSent;
}

bool CHAlvo2Soip::BeginSend()
{
    auto *c = EnsureClient();
    return c ? c->BeginSend() : false;
}

void CHAlvo2Soip::FinishSend(int flag)
{
    if (auto *c = EnsureClient())
        c->FinishSend(flag);
}

CHAlvoClient *MakeSoipClient(const wchar_t *portName, const wchar_t *setting, CDeviceControllerMgr &manager)
{
    if (!portName || !setting || !IsSoip(portName))
        return nullptr;
    std::wstring id(portName + SOIP_PREFIX.size());
    std::size_t lead = 0;
    while (lead < id.size() && std::iswspace(id[lead]))
        ++lead;
    return new CHAlvo2Soip(id.substr(lead), setting, manager);
}

} // namespace qsv
