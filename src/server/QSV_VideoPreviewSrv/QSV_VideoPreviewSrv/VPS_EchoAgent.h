// The plug-in echo agent: the sink of one plug-in echo instance of a wall
// echo (one per index of the echo, usually one per source). It sends each
// picture to the connections watching the wall as live image frames, in one
// of four ways the wall echo record chooses:
//   - merged: pictures with a part count above 1 go to the echo's merger,
//     which sends to its own subscribers;
//   - old echo (a channel 255): the picture is copied into the group's canvas
//     of the whole wall (160 x 120 pixels a screen), and each finished
//     canvas (the first repeated source) is encoded to H.264 and sent;
//   - tiles (several sources of a tile model): the picture marked with the
//     source's place on the wall grid;
//   - otherwise as it came.
// Whatever the agent keeps or sends after the plug-in's call is a frame
// copy: a plug-in's picture is valid only during the call.
//
// Locks: the agent's lock (viewers, receivers), the group's lock (agent
// list) and its canvas lock; no two are held together, sends run on a copy
// of the viewer map without any lock. Pictures arrive on plug-in threads;
// viewers are added on the command thread; the idle-echo watcher reads the
// viewer count and the idle time.
#pragma once

#include "VPS_MergeImages.h"
#include "VPS_NetServer.h"

#include <QSV_VideoImage/PreviewPluginApi.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace vcodec {
class CH264Encoder;
}

namespace vps {

class CPluginEchoAgentGroup;

class CPluginEchoAgent final : public IPluginEvent {
public:
    // One reference, held by the host.
    CPluginEchoAgent(std::shared_ptr<CMergeImages> merger, std::shared_ptr<const VPWallEcho> record, unsigned index);

    long AddRef() override;
    long Release() override;
    int OnVideoImage(int kind, IVideoImage *image, int header) override;
    void OnMessage(int kind, int a, int b, void *data, int extra) override;

    // Adds a viewer (to the merger's subscribers when there is a merger),
    // taking one reference; a connection already there changes nothing.
    bool AddViewer(CRemoteClient *connection, std::uint8_t flag);
    // Own viewers plus the merger's subscribers.
    int ViewerCount() const;
    void AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver);
    const std::shared_ptr<CMergeImages> &Merger() const { return m_merger; }
    unsigned Index() const { return m_index; }

    std::atomic<std::uint32_t> moduleNumber{0};
    std::uint32_t handle = 0; // written by the plug-in's create call
    // Written by the idle-echo watcher only (-1: not idle).
    std::atomic<std::int64_t> idleSinceMs{-1};

private:
    friend class CPluginEchoAgentGroup;
    ~CPluginEchoAgent() override;
    std::vector<CRemoteClient *> CopyViewers() const; // each with one more reference
    void Send(const std::vector<CRemoteClient *> &viewers, CTVKVideoImage *picture);
    CTVKVideoImage *TilePicture(IVideoImage &image, const VideoImageDesc &desc);

    unsigned m_index = 0;
    mutable std::shared_mutex m_lock;
    std::map<CRemoteClient *, std::uint8_t> m_viewers;
    std::atomic<long> m_refs{1};
    std::shared_ptr<const VPWallEcho> m_record;
    std::weak_ptr<CPluginEchoAgentGroup> m_group;
    std::shared_ptr<CRecycleOwner> m_pool;
    std::shared_ptr<CMergeImages> m_merger;
    std::map<IVideoImageReceiver *, std::shared_ptr<IVideoImageReceiver>> m_receivers;
};

class CPluginEchoAgentGroup final : public std::enable_shared_from_this<CPluginEchoAgentGroup> {
public:
    explicit CPluginEchoAgentGroup(std::shared_ptr<const VPWallEcho> record);
    ~CPluginEchoAgentGroup();
    CPluginEchoAgentGroup(const CPluginEchoAgentGroup &) = delete;
    CPluginEchoAgentGroup &operator=(const CPluginEchoAgentGroup &) = delete;

    void AddAgent(std::shared_ptr<CPluginEchoAgent> agent);
    void AddViewer(CRemoteClient *connection);
    std::vector<std::shared_ptr<CPluginEchoAgent>> Agents() const;
    std::size_t AgentCount() const;

    // Copies the source's picture into the wall canvas; when the source was
    // already in it, the finished canvas is encoded first and its picture
    // (one reference, the caller's) returned. Null otherwise.
    CTVKVideoImage *Compose(IVideoImage &image, unsigned index);

    // The canvas of a wall grid and its pixels (FFmpeg format, bytes each)
    // for a tile picture format.
    static int CanvasWidth(const VPWallEcho &record) { return record.columns * 160; }
    static int CanvasHeight(const VPWallEcho &record) { return record.rows * 120; }
    static int CanvasPixelFormat(std::uint32_t tileFormat);
    static int BytesPerPixel(std::uint32_t tileFormat);
    // Tests: the current canvas (empty when none) and its source set.
    std::vector<std::uint8_t> CanvasBytes() const;
    std::set<unsigned> CanvasSources() const;
    int EncoderWidth() const;

private:
    mutable std::shared_mutex m_lock;
    std::vector<std::shared_ptr<CPluginEchoAgent>> m_agents;
    std::shared_ptr<const VPWallEcho> m_record;
    std::shared_ptr<CRecycleOwner> m_pool;
    mutable std::mutex m_canvasLock;
    FrameBlock m_canvas;
    std::size_t m_canvasBytes = 0;
    std::set<unsigned> m_tiles;
    std::shared_ptr<vcodec::CH264Encoder> m_encoder;
    bool m_forceKey = true;
};

} // namespace vps
