// The ZAD UDP request client (see ZadUdp.h) and the shared ZAD helpers.
#include "ZadUdp.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cwctype>

namespace ledsdk {

// ---------------------------------------------------------------- shared helpers

ZadWaits &Waits()
{
    static ZadWaits waits;
    return waits;
}

std::uint16_t Crc16Xmodem(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

std::uint16_t Crc16Modbus(const std::uint8_t *data, std::size_t size)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

OpStatTree CubeRecord(const BASE_CUBE_RESOURCE *cube, std::uint32_t code)
{
    OpStatTree r;
    r.status = Result(code);
    r.oid = cube ? cube->oid : std::wstring();
    r.type = RT_CUBE;
    return r;
}

void ZadLog(const std::string &text) { LOG4CPLUS_INFO(tvk_logger::CTvkLoggerMgr::GetLog("COBY6-SDK"), text); }

// ---------------------------------------------------------------- request client

namespace {

bool ZadNameIs(const std::wstring &name, const wchar_t *what)
{
    const std::wstring other(what);
    if (name.size() != other.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::towlower(name[i]) != std::towlower(other[i]))
            return false;
    return true;
}

// ZAD boxes are named by dotted IPv4 addresses only: a text that is not one
// is never handed to a name lookup.
bool IsDottedIPv4(const std::string &text)
{
    int parts = 0, digits = 0, value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255)
                return false;
        } else if (c == '.' && digits > 0 && parts < 3) {
            ++parts;
            digits = value = 0;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0;
}

} // namespace

CZadUdpClient::CZadUdpClient(CVIoRuntime *runtime) : CVUdpSocketIO(runtime) {}

ZadUdpClientPtr MakeZadUdpClient(CVIoRuntime *runtime)
{
    return ZadUdpClientPtr(new CZadUdpClient(runtime), [](CZadUdpClient *c) {
        c->Close();
        c->Release();
    });
}

VResult CZadUdpClient::SendRequest(ZadUdpRequest &request, const std::string &localIp, const std::string &host,
                                   int port, bool broadcast)
{
    std::lock_guard one(requestMu_);
    const bool discovery = ZadNameIs(request.name, L"GetZadIpList");
    const bool answered = discovery || ZadNameIs(request.name, L"GetBrightValue");
    ZadUdpRequest collected = request;
    collected.answers.clear();
    {
        std::lock_guard lock(mu_);
        pending_ = answered ? &collected : nullptr;
        collectAll_ = discovery;
        expectedFrom_ = discovery ? std::string() : host;
        woken_ = false;
    }
    VResult result = IsDottedIPv4(host) ? SetServerInfo(localIp.c_str(), host.c_str(), port, broadcast)
                                        : VAsyncError(VASYNC_INVALID_ARGUMENT);
    if (VSucceeded(result)) {
        const std::size_t length = std::min<std::size_t>(request.payloadLength, request.payload.size());
        IBuffer *buffer = CVMemoryBuffer::Create(request.payload.data(), length);
        result = SendTo(buffer);
        buffer->Release();
    }
    if (answered && VSucceeded(result)) {
        std::unique_lock lock(mu_);
        answered_.wait_for(lock, std::chrono::milliseconds(Waits().answerMs.load()), [&] { return woken_; });
        pending_ = nullptr;
        request.answers = std::move(collected.answers);
    } else {
        std::lock_guard lock(mu_);
        pending_ = nullptr;
    }
    return result;
}

int CZadUdpClient::OnReceive(IBuffer *buffer)
{
    const std::size_t size = buffer->GetBufferSize();
    const std::uint8_t *bytes = buffer->GetBuffer();
    std::string from;
    int fromPort = 0;
    GetLastSender(from, fromPort);
    std::lock_guard lock(mu_);
    if (!pending_ || woken_) {
        ++dropped_;
        return 0;
    }
    if (!expectedFrom_.empty() && from != expectedFrom_) {
        ++dropped_; // an answer of another box, not the one asked
        return 0;
    }
    pending_->answers.push_back({ZadBytes(bytes, bytes + size), size});
    if (!collectAll_) {
        woken_ = true;
        answered_.notify_all();
    }
    return static_cast<int>(size);
}

} // namespace ledsdk
