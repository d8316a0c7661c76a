// The echo card client (see OrvClient.h).
#include "OrvClient.h"
#include "EchoTiming.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace echo {

namespace {

// Turns the byte stream of one TCP connection into decoded mosaic pictures. Received bytes pass
// from the connection into a parser local to the decode thread, which cuts out at most one frame
// per pass, and the result goes into a bounded queue that a consumer empties through WaitFrames
// and GetImage. Two locks split the shared state: m_stopLock covers the stop flag, m_frameLock
// covers the queue and its two wake-up flags. OnConnected starts the thread, and Stop, the idle
// limit or the destructor brings it to its end.
const std::uint8_t kMarker[] = {'<', 'i', 'm', 'a', 'g', 'e'};

// Optional sign and leading decimal digits; 0 without digits.
std::int32_t LeadingDecimal(const std::string &t)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    long long v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        // Clamping on each digit keeps the sum far from overflow however long the text is:
        // "99999999999" gives 2147483647, and "-12ab" gives -12 because reading stops at the first
        // non-digit.
        if (v > 0x7FFFFFFFLL) {
            v = 0x7FFFFFFFLL;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

std::int32_t Hex(const std::string &t) { return static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 16)); }

} // namespace

// ---- Parser -------------------------------------------------------------------------

OrvStreamParser::OrvStreamParser() { m_buffer.reserve(2048000); }

void OrvStreamParser::Append(const std::uint8_t *data, std::size_t size) { m_buffer.insert(m_buffer.end(), data, data + size); }

void OrvStreamParser::KeepFrom(std::size_t offset)
{
    // The tail is copied into a new vector, so iterators into m_buffer are invalid afterwards. An
    // offset past the end is clamped and leaves the buffer empty.
    std::vector<std::uint8_t> rest(m_buffer.begin() + static_cast<std::ptrdiff_t>(std::min(offset, m_buffer.size())),
                                   m_buffer.end());
    m_buffer.swap(rest);
}

bool OrvStreamParser::ReadHeader(const std::string &header, EchoImageFrame &frame)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= header.size()) {
        const auto comma = header.find(',', start);
        std::string f = header.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the stored copy is trimmed; the emptiness test below looks at the raw piece, so a
        // field of blanks still counts and later reads as 0.
        shared::StringTrim(f);
        // As strtok: consecutive separators make no empty field.
        if (!header.substr(start, comma == std::string::npos ? std::string::npos : comma - start).empty())
            fields.push_back(f);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() < 7)
        return false;
    // Field 0 is the marker itself. "<image,7,a,b,1f,20,5000" gives number 7, quarters 10, 11, 31
    // and 32, and length 5000.
    frame.number = LeadingDecimal(fields[1]);
    for (int i = 0; i < 4; ++i)
        frame.quarterChannels[static_cast<std::size_t>(i)] = Hex(fields[static_cast<std::size_t>(2 + i)]);
    frame.dataLength = LeadingDecimal(fields[6]);
    return true;
}

ParseOutcome OrvStreamParser::Parse(EchoImageFrame &frame)
{
    const std::size_t size = m_buffer.size();
    // Below the threshold nothing is searched, so even a complete small frame waits until more
    // bytes have arrived behind it.
    if (size < kParseThreshold)
        return ParseOutcome::NeedMore;
    std::size_t marker = std::string::npos;
    // Up to the bound frames are taken in order from the first marker. Beyond it the parser has
    // fallen behind, so it jumps to the last marker and drops everything older.
    if (size <= kBufferBound) {
        auto it = std::search(m_buffer.begin(), m_buffer.end(), std::begin(kMarker), std::end(kMarker));
        if (it == m_buffer.end())
            return ParseOutcome::NeedMore;
        marker = static_cast<std::size_t>(it - m_buffer.begin());
    } else {
        auto it = std::find_end(m_buffer.begin(), m_buffer.end(), std::begin(kMarker), std::end(kMarker));
        if (it == m_buffer.end()) {
            // A stream without any marker would grow without bound.
            m_buffer.clear();
            return ParseOutcome::Emptied;
        }
        KeepFrom(static_cast<std::size_t>(it - m_buffer.begin()));
        marker = 0;
    }
    const auto brace = std::find(m_buffer.begin() + static_cast<std::ptrdiff_t>(marker), m_buffer.end(), '{');
    if (brace == m_buffer.end())
        return ParseOutcome::NeedMore;
    const std::size_t bracePos = static_cast<std::size_t>(brace - m_buffer.begin());
    const std::string header(m_buffer.begin() + static_cast<std::ptrdiff_t>(marker), brace);
    EchoImageFrame parsed;
    if (!ReadHeader(header, parsed)) {
        LogHelper::GetInstance()->Debug(L"COrvClient::threadImgDecode", __LINE__, L"[error]:header");
        m_buffer.clear();
        return ParseOutcome::HeaderError;
    }
    if (parsed.dataLength < 0) {
        // A negative length would pass the completeness test and then be used
        // as a copy count: skip past this marker and look for the next.
        LogHelper::GetInstance()->Debug(L"COrvClient::threadImgDecode", __LINE__, L"[error]:header");
        // Dropping the "<" alone is enough to keep the next search from finding this marker again.
        KeepFrom(marker + 1);
        return ParseOutcome::HeaderError;
    }
    const std::size_t start = bracePos + 1;
    // The comparison needs at least one byte beyond the JPEG: with start 30 and length 5000 the
    // buffer must hold 5031 bytes. Until then the marker stays in place and the next pass reads
    // the header again.
    if (start + static_cast<std::size_t>(parsed.dataLength) >= m_buffer.size())
        return ParseOutcome::NeedMore;
    if (parsed.dataLength == 0) {
        m_buffer.clear();
        return ParseOutcome::Emptied;
    }
    parsed.jpeg.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(start),
                       m_buffer.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(parsed.dataLength)));
    try {
        parsed.image = cv::imdecode(parsed.jpeg, cv::IMREAD_COLOR);
    } catch (const cv::Exception &) {
        parsed.image.release(); // queued all the same, without picture
    }
    KeepFrom(start + static_cast<std::size_t>(parsed.dataLength));
    // The caller's frame is written on this path alone; with the other outcomes it keeps its old
    // content.
    frame = std::move(parsed);
    return ParseOutcome::Frame;
}

// ---- Client -------------------------------------------------------------------------

COrvClient::COrvClient() = default;

COrvClient::~COrvClient()
{
    Wake();
    EndConnection();
    Stop();
    if (m_parser.joinable()) {
        // A thread cannot join itself, and destroying a std::thread that is still joinable ends
        // the process, so one of the two calls must happen.
        if (m_parser.get_id() == std::this_thread::get_id())
            m_parser.detach(); // the parser dropped the last reference itself
        else
            m_parser.join();
    }
}

void COrvClient::Shutdown()
{
    Stop();
    EndConnection();
    Wake();
    if (m_parser.joinable() && m_parser.get_id() != std::this_thread::get_id())
        m_parser.join();
}

void COrvClient::Stop()
{
    // Setting the flag under the lock keeps a waiter from missing it between its test and its
    // sleep.
    std::lock_guard g(m_stopLock);
    m_stop = true;
    m_stopCv.notify_all();
}

void COrvClient::OnConnected()
{
    if (m_parser.joinable())
        m_parser.join(); // the parser of an earlier connection has ended (state 0 or 3)
    {
        std::lock_guard g(m_stopLock);
        // Cleared after the join, so that an earlier parser still sees its stop request.
        m_stop = false;
    }
    auto self = shared_from_this(); // throws when not owned by a shared pointer
    m_parser = std::thread([self] { self->ThreadImgDecode(); });
}

void COrvClient::OnDisconnected()
{
    LogHelper::GetInstance()->Debug(L"COrvClient::OnDisconnected", __LINE__, L"The TCP connection to the processor closed");
    Stop();
}

void COrvClient::ThreadImgDecode()
{
    // Local to the run, so a new connection never continues with half a frame of the previous one.
    OrvStreamParser parser;
    int idle = 0;
    std::vector<std::uint8_t> chunk;
    auto waitStop = [this](int ms) {
        std::unique_lock g(m_stopLock);
        return m_stopCv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_stop; });
    };
    for (;;) {
        // While paused no bytes are taken from the connection and the idle count stands still.
        while (m_pause.load())
            if (waitStop(30))
                return;
        chunk.clear();
        TakeReceived(chunk);
        if (!chunk.empty()) {
            idle = 0;
            parser.Append(chunk.data(), chunk.size());
            EchoImageFrame frame;
            if (parser.Parse(frame) == ParseOutcome::Frame)
                PushImage(frame);
            continue;
        }
        ++idle;
        // The lower bound of 1 prevents a division by zero in the remainder. The idle limit is
        // tested only on these cycles: with every = 1000 and a limit of 2500 the thread gives up
        // at 3000.
        const int every = std::max(1, Timings().idleLogEvery.load());
        if (idle % every == 0) {
            LogHelper::GetInstance()->Debug(L"COrvClient::threadImgDecode", __LINE__,
                                            L"long time no video input,please check device-----------");
            LogHelper::GetInstance()->Debug(L"COrvClient::threadImgDecode", __LINE__, L"{0}", State());
            if (idle >= Timings().idleLimitCycles.load()) {
                SetState(kOrvGivenUp);
                return;
            }
        }
        if (waitStop(1))
            return;
    }
}

void COrvClient::PushImage(const EchoImageFrame &frame)
{
    std::lock_guard g(m_frameLock);
    // The copy duplicates the JPEG bytes, but its cv::Mat shares the pixels with the caller's
    // frame.
    m_frames.push_back(frame);
    while (m_frames.size() > kMaxQueuedFrames)
        m_frames.pop_front();
    m_framesAvailable = true;
    m_frameCv.notify_all();
}

bool COrvClient::GetImage(EchoImageFrame &frame, int *count)
{
    std::lock_guard g(m_frameLock);
    if (count)
        *count = static_cast<int>(m_frames.size());
    // The event is reset here, not when the last frame is taken, so a consumer should call until
    // it gets false. The count reported above includes the frame about to be returned.
    if (m_frames.empty()) {
        m_framesAvailable = false;
        return false;
    }
    frame = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

bool COrvClient::WaitFrames(int timeoutMs)
{
    std::unique_lock g(m_frameLock);
    m_frameCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_framesAvailable || m_woken; });
    // A Wake that comes before the wait is kept and ends the next one at once; without frames the
    // result is then false.
    m_woken = false; // one wake-up per Wake
    return m_framesAvailable;
}

std::size_t COrvClient::QueuedFrames() const
{
    std::lock_guard g(m_frameLock);
    return m_frames.size();
}

void COrvClient::Wake()
{
    std::lock_guard g(m_frameLock);
    m_woken = true;
    m_frameCv.notify_all();
}

} // namespace echo
