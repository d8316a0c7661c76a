// The decoder cards of a 600-family processor (see DecoderCards.h).
#include <QSV_OrvText/DecoderCards.h>

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverFramework/ConfigItem.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <chrono>
#include <optional>
#include <set>

namespace orv {

namespace {

constexpr PROC_RESULT kNoCardAnswer = MakeDriverResult(kStatusNothing);
const wchar_t *const kSettingsFile = L"ServiceMgrConfig.xml";

// The previous refresh of this driver, shared by all its processors.
std::mutex g_previousLock;
std::optional<int64_t> g_previous;

int64_t WallSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

bool Unset(const std::wstring &text) { return text.empty() || text == L"0.0.0.0" || text == L"0"; }

} // namespace

CDecoderCards::CDecoderCards(AbilityQuery query, Clock clock)
    : m_query(std::move(query)), m_clock(clock ? std::move(clock) : Clock(WallSeconds))
{}

CDecoderCards::~CDecoderCards()
{
    std::set<COrvTcpClient *> closed;
    for (auto &[channel, client] : m_cards)
        if (client && closed.insert(client.get()).second)
            client->Close();
}

void CDecoderCards::SetLink(std::shared_ptr<COrvTcpClient> link)
{
    std::lock_guard l(m_lock);
    if (link != m_link)
        m_link = std::move(link);
}

std::shared_ptr<COrvTcpClient> CDecoderCards::CardClient(int32_t channel)
{
    std::lock_guard l(m_lock);
    auto it = m_cards.find(channel);
    return it == m_cards.end() ? nullptr : it->second;
}

void CDecoderCards::Refresh()
{
    std::lock_guard l(m_lock);
    RefreshLocked();
}

void CDecoderCards::RefreshLocked()
{
    const int64_t now = m_clock();
    uint64_t elapsed = 0;
    {
        std::lock_guard l(g_previousLock);
        if (!g_previous)
            g_previous = now;
        // Unsigned: a clock set back since counts as a long time.
        elapsed = static_cast<uint64_t>(now - *g_previous);
        g_previous = now;
    }
    if (m_record.inputs.empty() || elapsed > static_cast<uint64_t>(kDeviceRecordMaxAgeSeconds)) {
        m_record = DeviceAbility{};
        if (m_query)
            m_query(m_record);
    }
}

int32_t CDecoderCards::GetFirstNetChannel(bool refresh)
{
    std::lock_guard l(m_lock);
    return FirstNetChannelLocked(refresh);
}

int32_t CDecoderCards::FirstNetChannelLocked(bool refresh)
{
    if (refresh)
        RefreshLocked();
    static const uint32_t ipVideo = static_cast<uint32_t>(Str2SignalOutput(L"IPVIDEO"));
    m_firstNetChannel = -1;
    for (const auto &card : m_record.inputs)
        if (card.signalOutputs.count(ipVideo)) {
            m_firstNetChannel = card.slot;
            break;
        }
    return m_firstNetChannel;
}

void CDecoderCards::CreateIpcTcpClients()
{
    std::lock_guard l(m_lock);
    CreateClientsLocked();
}

void CDecoderCards::CreateClientsLocked()
{
    if (!m_link || !m_link->IsOnline())
        return;
    const auto start = std::chrono::steady_clock::now();
    if (!m_cards.empty()) {
        DRVFW_LOG_INFO(L"sub tcps use time={0}", Milliseconds(start));
        return;
    }
    std::wstring ip1, ip2, portText;
    drvfw::ReadConfigItem(kSettingsFile, L"DECODER_CARD_IP1", ip1);
    drvfw::ReadConfigItem(kSettingsFile, L"DECODER_CARD_IP2", ip2);
    drvfw::ReadConfigItem(kSettingsFile, L"DECODER_CARD_PORT", portText);
    int port = 0;
    // A port that is no port number counts as not set, like "0".
    const bool portOk = shared::StringToInt(portText, &port) && port > 0 && port <= 65535;
    if (Unset(ip1) || Unset(ip2) || Unset(portText) || !portOk) {
        DRVFW_LOG_INFO(L"The Orv600t decoder card is not set.");
        return;
    }
    auto first = std::make_shared<COrvTcpClient>();
    first->Connect(shared::UTF16ToUTF8(ip1), port);
    // The second card always listens on its fixed port.
    auto second = std::make_shared<COrvTcpClient>();
    second->Connect(shared::UTF16ToUTF8(ip2), kSecondCardPort);
    const int32_t f = FirstNetChannelLocked(true);
    DRVFW_LOG_INFO(L"m_firstNetChannel={0}", f);
    if (f == -1) {
        DRVFW_LOG_INFO(L"error:ipc connect fail");
        first->Close();
        second->Close();
    } else {
        m_cards[f] = first;
        m_cards[f + 1] = first;
        m_cards[f + 2] = second;
        m_cards[f + 3] = second;
        DRVFW_LOG_INFO(L"ipc connect");
    }
    DRVFW_LOG_INFO(L"sub tcps use time={0}", Milliseconds(start));
}

PROC_RESULT CDecoderCards::SetMore(PROC_PARAM_MAP &params)
{
    if (!params.count(L"--ipcParm"))
        return kNoCardAnswer;
    // The url goes into the command as it is: one that would end or split
    // the command is refused.
    if (!IsSafeStreamUrl(TextParam(params, L"url")))
        return MakeDriverResult(kStatusErrReply);
    std::lock_guard l(m_lock);
    if (FirstNetChannelLocked(true) == -1) {
        CreateClientsLocked();
        if (m_firstNetChannel == -1)
            return kNoCardAnswer;
    }
    params[L"offset"] = shared::DecimalText16(m_firstNetChannel);
    drvfw::TextCommandList list;
    const int32_t channel = BuildSurlCmd(params, list);
    // A channel without a card is answered, not entered: the map stays as
    // it is, so the cards can still be built later.
    auto it = m_cards.find(channel);
    if (it == m_cards.end() || !it->second)
        return kNoCardAnswer;
    const std::shared_ptr<COrvTcpClient> card = it->second;
    PROC_RESULT result = card->SendCmdList(list, false);
    if (ProcResultStatus(result) == 0)
        DRVFW_LOG_INFO(L"The decoder cards are set");
    PROC_PARAM_MAP sub{{L"channel", L"0"}};
    BuildSmodCmd(sub, list);
    sub[L"channel"] = L"1";
    BuildSmodCmd(sub, list);
    result = card->SendCmdList(list, false);
    return result;
}

} // namespace orv
