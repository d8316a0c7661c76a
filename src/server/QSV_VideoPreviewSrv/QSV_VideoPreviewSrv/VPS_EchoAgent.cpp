// The plug-in echo agent and its group (see VPS_EchoAgent.h).
#include "VPS_EchoAgent.h"

#include "H264Encoder.h"

#include <QSV_CommonHelper/Constants.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>

namespace vps {

namespace {

// A channel of 255 anywhere in the record sends its pictures through the group's shared canvas
// instead of straight to the viewers.
bool IsOldEcho(const VPWallEcho &record)
{
    return std::find(record.channels.begin(), record.channels.end(), 255) != record.channels.end();
}

bool IsTileModel(const VPWallEcho &record)
{
    for (const WALL_ECHO_SRC_RESOURCE &s : record.sources)
        if (s.model == MORAVIK_NOXA700_MODEL || s.model == MORAVIK_VASK3000_MODEL)
            return true;
    return false;
}

// The pointer goes into the record and lasts only as long as the record does. An index past the
// end gives null.
const WALL_ECHO_SRC_RESOURCE *SourceAt(const VPWallEcho &record, unsigned index)
{
    if (index >= record.sources.size())
        return nullptr;
    return &*std::next(record.sources.begin(), static_cast<long>(index));
}

// The picture itself when frame-backed (one more reference), else a frame
// copy; null when none can be made. The caller releases it.
CTVKVideoImage *FramePicture(IVideoImage &image)
{
    if (auto *framed = dynamic_cast<CTVKVideoImage *>(&image)) {
        framed->AddRef();
        return framed;
    }
    auto *copy = new CTVKVideoImage();
    if (!copy->CopyFrom(image)) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

} // namespace

// ---- agent ---------------------------------------------------------------------------

CPluginEchoAgent::CPluginEchoAgent(std::shared_ptr<CMergeImages> merger, std::shared_ptr<const VPWallEcho> record,
                                   unsigned index)
    : m_index(index), m_record(std::move(record)), m_pool(std::make_shared<CRecycleOwner>()),
      m_merger(std::move(merger))
{
}

// Each viewer in the map carries one reference of the agent, given back here. The map is emptied
// first so that the releases run without the lock.
CPluginEchoAgent::~CPluginEchoAgent()
{
    std::map<CRemoteClient *, std::uint8_t> viewers;
    {
        std::unique_lock g(m_lock);
        viewers.swap(m_viewers);
    }
    for (auto &[connection, flag] : viewers)
        connection->Release();
}

long CPluginEchoAgent::AddRef() { return ++m_refs; }

// The count is kept in a local, because no member may be read once the object has deleted itself.
long CPluginEchoAgent::Release()
{
    const long left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// With a merger the connection is handed to it and m_viewers stays empty. Otherwise a connection
// already listed is refused, keeps its first flag and takes no second reference.
bool CPluginEchoAgent::AddViewer(CRemoteClient *connection, std::uint8_t flag)
{
    if (!connection)
        return false;
    if (m_merger)
        return m_merger->AddSubscriber(connection, flag);
    {
        std::unique_lock g(m_lock);
        if (!m_viewers.emplace(connection, flag).second)
            return false;
    }
    connection->AddRef();
    return true;
}

// The two counts never overlap, since AddViewer uses either the merger or the agent's own map.
int CPluginEchoAgent::ViewerCount() const
{
    std::shared_lock g(m_lock);
    return static_cast<int>(m_viewers.size()) + (m_merger ? m_merger->GetSubscriberCount() : 0);
}

void CPluginEchoAgent::AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver)
{
    if (!receiver)
        return;
    std::unique_lock g(m_lock);
    IVideoImageReceiver *key = receiver.get();
    m_receivers.emplace(key, std::move(receiver));
}

// The references are taken under the lock, so a viewer removed meanwhile by Send stays alive for
// the copy's user. The caller must release every entry.
std::vector<CRemoteClient *> CPluginEchoAgent::CopyViewers() const
{
    std::vector<CRemoteClient *> copy;
    std::shared_lock g(m_lock);
    copy.reserve(m_viewers.size());
    for (auto &[connection, flag] : m_viewers) {
        connection->AddRef();
        copy.push_back(connection);
    }
    return copy;
}

// Copies the source's bytes unchanged and rewrites the descriptor, so that a viewer can place the
// tile on the wall. An empty picture is allowed and gives a descriptor without data.
CTVKVideoImage *CPluginEchoAgent::TilePicture(IVideoImage &image, const VideoImageDesc &desc)
{
    const WALL_ECHO_SRC_RESOURCE *source = SourceAt(*m_record, m_index);
    const std::int32_t length = image.GetDataLength();
    const std::uint8_t *data = image.GetData();
    if (!source || length < 0 || (length > 0 && !data))
        return nullptr;
    auto *picture = new CRecycleImage(m_pool, length);
    VideoImageDesc *out = picture->GetDescriptor();
    if (!out) {
        picture->Release();
        return nullptr;
    }
    *out = VideoImageDesc{};
    // Only the fields named here are carried over or set; the others, such as frameNumber, stay at
    // their defaults.
    out->format = desc.format;
    out->keyFrame = desc.keyFrame;
    out->reserved16 = desc.reserved16;
    out->pixelWidth = desc.pixelWidth;
    out->pixelHeight = desc.pixelHeight;
    out->positioned = 1;
    out->originX = static_cast<std::uint16_t>(source->left);
    out->originY = static_cast<std::uint16_t>(source->top);
    // The tile edges are inclusive: left 2 and right 3 make a width of 2.
    out->imageWidth = static_cast<std::uint16_t>(source->right - source->left + 1);
    out->imageHeight = static_cast<std::uint16_t>(source->bottom - source->top + 1);
    out->totalWidth = static_cast<std::uint16_t>(m_record->columns);
    out->totalHeight = static_cast<std::uint16_t>(m_record->rows);
    if (length > 0)
        std::memcpy(picture->GetData(), data, static_cast<std::size_t>(length));
    return picture;
}

// Receivers come first and get the picture even when nobody views it. Then a picture in several
// parts goes to the merger, if there is one, and any other is composed, tiled or passed on whole.
// A refused call returns -1; otherwise the result is 0 even if no viewer was reached.
int CPluginEchoAgent::OnVideoImage(int kind, IVideoImage *image, int /*header*/)
{
    if (kind != 0 || !image || !m_record || m_record->sources.empty())
        return -1;
    const VideoImageDesc *desc = image->GetDescriptor();
    if (!desc)
        return 0;
    {
        std::unique_lock g(m_lock);
        // A receiver that answers other than 0 is dropped. It is called with m_lock held
        // exclusively, so it must not call back into agent methods that take this lock.
        for (auto it = m_receivers.begin(); it != m_receivers.end();)
            it = it->second->OnVideoImage(0, image) != 0 ? m_receivers.erase(it) : std::next(it);
    }
    std::vector<CRemoteClient *> viewers = CopyViewers();
    const auto release = [&] {
        for (CRemoteClient *c : viewers)
            c->Release();
    };
    // No release is needed on this way out, because the copied list is empty.
    if (viewers.empty() && (!m_merger || m_merger->HasNoSubscribers()))
        return 0;
    if (desc->partCount > 1 && m_merger) {
        m_merger->PushImage(image);
        release();
        return 0;
    }
    CTVKVideoImage *picture = nullptr;
    // The old-echo test comes first, so such a record is composed even if its sources are of a
    // tile model. An agent whose group is gone, or that never had one, produces no picture here.
    if (IsOldEcho(*m_record)) {
        if (std::shared_ptr<CPluginEchoAgentGroup> group = m_group.lock())
            picture = group->Compose(*image, m_index);
    } else if (m_record->sources.size() > 1 && IsTileModel(*m_record)) {
        picture = TilePicture(*image, *desc);
    } else {
        picture = FramePicture(*image);
    }
    // Null is an ordinary result: Compose gives nothing until a round of tiles is complete.
    if (picture) {
        Send(viewers, picture);
        picture->Release();
    }
    release();
    return 0;
}

// Drops viewers whose send fails. The caller's own references keep each connection alive through
// the loop, even after the agent's reference is gone.
void CPluginEchoAgent::Send(const std::vector<CRemoteClient *> &viewers, CTVKVideoImage *picture)
{
    for (CRemoteClient *connection : viewers) {
        if ((connection->SendVideoImage(0, picture) & 0xFFFFFFFFu) == 0)
            continue;
        bool removed = false;
        {
            std::unique_lock g(m_lock);
            // Two threads may fail on the same viewer at once; only the one whose erase found the
            // entry releases it, so the agent's reference is given back once.
            removed = m_viewers.erase(connection) > 0;
        }
        if (removed)
            connection->Release(); // the agent's reference
    }
}

void CPluginEchoAgent::OnMessage(int kind, int a, int b, void *data, int extra)
{
    std::vector<CRemoteClient *> viewers = CopyViewers();
    if (viewers.empty())
        return;
    for (CRemoteClient *connection : viewers)
        connection->Notify(kind, a, b, data, extra);
    {
        std::unique_lock g(m_lock);
        // The sense is the reverse of the picture call: here a receiver is dropped when it answers
        // false, there when it answers other than 0.
        for (auto it = m_receivers.begin(); it != m_receivers.end();)
            it = !it->second->OnMessage(kind, a, b, data, extra) ? m_receivers.erase(it) : std::next(it);
    }
    for (CRemoteClient *connection : viewers)
        connection->Release();
}

// ---- group ---------------------------------------------------------------------------

CPluginEchoAgentGroup::CPluginEchoAgentGroup(std::shared_ptr<const VPWallEcho> record)
    : m_record(std::move(record)), m_pool(std::make_shared<CRecycleOwner>())
{
}

CPluginEchoAgentGroup::~CPluginEchoAgentGroup()
{
    std::vector<std::shared_ptr<CPluginEchoAgent>> agents;
    {
        std::unique_lock g(m_lock);
        agents.swap(m_agents);
    }
    {
        std::lock_guard g(m_canvasLock);
        CTVKVideoImage::FreeBlock(m_canvas);
    }
    agents.clear(); // release hooks run here when these were the last references
}

// The group must already be owned by a shared_ptr, or weak_from_this gives an empty link and the
// agent can never reach Compose. The link is weak because the group owns its agents, and a strong
// one would keep both alive for ever.
void CPluginEchoAgentGroup::AddAgent(std::shared_ptr<CPluginEchoAgent> agent)
{
    if (!agent)
        return;
    agent->m_group = weak_from_this();
    std::unique_lock g(m_lock);
    m_agents.push_back(std::move(agent));
}

// Works on a copy of the agent list, so the group's lock is not held while each agent takes its
// own.
void CPluginEchoAgentGroup::AddViewer(CRemoteClient *connection)
{
    for (const auto &agent : Agents())
        agent->AddViewer(connection, 1);
}

std::vector<std::shared_ptr<CPluginEchoAgent>> CPluginEchoAgentGroup::Agents() const
{
    std::shared_lock g(m_lock);
    return m_agents;
}

std::size_t CPluginEchoAgentGroup::AgentCount() const
{
    std::shared_lock g(m_lock);
    return m_agents.size();
}

int CPluginEchoAgentGroup::CanvasPixelFormat(std::uint32_t tileFormat)
{
    return tileFormat == 10 ? AV_PIX_FMT_BGRA : tileFormat == 11 ? AV_PIX_FMT_BGR565LE : AV_PIX_FMT_RGB565LE;
}

// Must agree with CanvasPixelFormat: BGRA takes four bytes and both 565 formats two. A mismatch
// would put every row offset of the canvas in the wrong place.
int CPluginEchoAgentGroup::BytesPerPixel(std::uint32_t tileFormat) { return tileFormat == 10 ? 4 : 2; }

// Collects one tile from each source on a shared canvas and returns an encoded picture when a
// source sends again. With sources 0 and 1, the pictures 0 and 1 return null; the next 0 closes
// the canvas holding both, starts a new one with its own tile and returns the closed one encoded.
// The result is thus always the round before the picture just given.
CTVKVideoImage *CPluginEchoAgentGroup::Compose(IVideoImage &image, unsigned index)
{
    const VideoImageDesc *desc = image.GetDescriptor();
    const WALL_ECHO_SRC_RESOURCE *source = m_record ? SourceAt(*m_record, index) : nullptr;
    if (!desc || !source)
        return nullptr;
    const int tileColumns = source->right - source->left + 1;
    const int tileRows = source->bottom - source->top + 1;
    const int width = CanvasWidth(*m_record), height = CanvasHeight(*m_record);
    if (tileColumns <= 0 || tileRows <= 0 || width <= 0 || height <= 0)
        return nullptr;
    const int format = CanvasPixelFormat(desc->format);
    const int bpp = BytesPerPixel(desc->format);
    const std::size_t rowBytes = std::size_t(width) * bpp;

    // Held to the end, encoding included, so canvases reach the shared encoder one at a time and
    // in order.
    std::lock_guard g(m_canvasLock);
    FrameBlock finished;
    std::size_t finishedBytes = 0;
    // Ownership of the block passes to `finished`, and m_canvas is cleared so that the two never
    // free the same memory. From here on every way out must free `finished`.
    if (m_tiles.count(index)) {
        finished = m_canvas;
        finishedBytes = m_canvasBytes;
        m_canvas = {};
        m_canvasBytes = 0;
        m_tiles.clear();
    }
    if (!m_canvas.data) {
        // An alignment of 1 means rows without padding, which rowBytes relies on: 1920 by 1080 in
        // BGRA has 7680 bytes a row and 8294400 in all.
        const int needed = av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
        if (needed <= 0 || CTVKVideoImage::EnsureCapacity(m_canvas, std::uint64_t(needed)) == 0) {
            CTVKVideoImage::FreeBlock(finished);
            return nullptr;
        }
        m_canvasBytes = static_cast<std::size_t>(needed);
        // Sources that have not sent again keep their last picture.
        if (finished.data)
            std::memcpy(m_canvas.data, finished.data, std::min(finishedBytes, m_canvasBytes));
    }
    // The picture's sizes come from the plug-in: rows are read only within
    // its data and written only inside the canvas.
    const std::int32_t length = image.GetDataLength();
    const std::uint8_t *data = image.GetData();
    // A stride of 0 is taken as rows packed without a gap.
    const std::size_t pictureRow = desc->stride0 ? desc->stride0 : std::size_t(desc->imageWidth) * bpp;
    // Scales the tile's wall position to this picture's pixels: left 2, two tile columns and an
    // image width of 960 give x = 2 * 960 / 2 = 960. Multiplying first keeps the fraction from
    // being lost early.
    const long x = long(source->left) * desc->imageWidth / tileColumns;
    const long y = long(source->top) * desc->imageHeight / tileRows;
    if (data && length > 0 && x >= 0 && y >= 0 && x < width && pictureRow > 0) {
        // Cuts the row at the canvas edge: with width 1920, x 1440 and 4 bytes a pixel, a row of
        // 3840 bytes is cut to 7680 - 5760 = 1920. The test of x against width keeps the
        // subtraction from wrapping.
        const std::size_t copy = std::min(pictureRow, rowBytes - std::size_t(x) * bpp);
        for (long r = 0; r < desc->imageHeight && y + r < height; ++r) {
            const std::size_t from = std::size_t(r) * pictureRow;
            if (from + copy > std::size_t(length))
                break;
            std::memcpy(m_canvas.data + std::size_t(y + r) * rowBytes + std::size_t(x) * bpp, data + from, copy);
        }
    }
    // The source counts as arrived even if no row was copied, so its next picture still closes the
    // round.
    m_tiles.insert(index);
    if (!finished.data)
        return nullptr;
    CTVKVideoImage *picture = nullptr;
    // Opened with the first finished canvas and then kept. Each side is capped by itself, so 1920
    // by 1080 is opened as 1440 by 1080. A failed opening is tried again at the next finished
    // canvas.
    if (!m_encoder) {
        auto encoder = std::make_shared<vcodec::CH264Encoder>();
        if (encoder->Open(5, std::min(width, 1440), std::min(height, 1080)))
            m_encoder = std::move(encoder);
    }
    vcodec::EncodedPacket packet;
    if (m_encoder && m_encoder->Encode({m_forceKey, format, finished.data, width, height, &packet})) {
        // Cleared only after a successful encode, so a wanted key frame is asked for again after a
        // failure.
        m_forceKey = false;
        auto *encoded = new CRecycleImage(m_pool, packet.length);
        if (VideoImageDesc *out = encoded->GetDescriptor()) {
            *out = VideoImageDesc{};
            out->keyFrame = packet.keyFrame ? 1 : 0;
            std::memcpy(encoded->GetData(), packet.data, static_cast<std::size_t>(packet.length));
            picture = encoded;
        } else {
            encoded->Release();
        }
    }
    // Freed only now because the encoder reads the block directly.
    CTVKVideoImage::FreeBlock(finished);
    return picture;
}

// Returns the canvas still being filled, not the one last encoded; empty before the first tile.
std::vector<std::uint8_t> CPluginEchoAgentGroup::CanvasBytes() const
{
    std::lock_guard g(m_canvasLock);
    if (!m_canvas.data)
        return {};
    return std::vector<std::uint8_t>(m_canvas.data, m_canvas.data + m_canvasBytes);
}

std::set<unsigned> CPluginEchoAgentGroup::CanvasSources() const
{
    std::lock_guard g(m_canvasLock);
    return m_tiles;
}

// Gives 0 until an encoder has been opened, which needs a first finished canvas.
int CPluginEchoAgentGroup::EncoderWidth() const
{
    std::lock_guard g(m_canvasLock);
    return m_encoder ? m_encoder->OutputWidth() : 0;
}

} // namespace vps
