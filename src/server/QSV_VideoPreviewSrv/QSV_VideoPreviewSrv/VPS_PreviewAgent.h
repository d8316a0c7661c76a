// The plug-in preview agent: the sink a preview plug-in delivers one signal's
// pictures to. It hands every picture to the viewers that asked for the
// signal, each an IVideoImageReceiver that sends live image frames (0x90002)
// on the viewer's connection, and drops viewers whose connection fails.
//
// Two receiver lists: the plain one hands pictures on as they came; the
// header-aware one (every viewer the host adds) gives header pictures only
// to the receivers that joined since the last regular picture, and hands on
// a frame copy of a picture that is not frame-backed (a plug-in's picture is
// valid only during its call). Receivers are called under their list's lock.
//
// H.264 packets that come as IIFrameVideoImage (format 0) are passed on with
// their key-frame mark read from the fifth byte. Raw screens (format 8
// RGB565, 9 BGRA) are encoded to H.264 by the agent's own encoder, opened
// with the first raw picture at its size capped at 1920 x 1080 and kept; the
// first picture and every one until the encoder reports a key frame are
// forced key frames. A plug-in delivers from one thread at a time, so the
// encoder has no lock.
#pragma once

#include "VPS_NetServer.h"

#include <QSV_VideoImage/PreviewPluginApi.h>

#include "H264Encoder.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace vps {

class CPluginEventWrapper {
public:
    virtual ~CPluginEventWrapper() = default;
    // Puts the receiver at the front of the list (newest first).
    void AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver);
    // Hands the picture to every receiver, dropping those answering non-zero;
    // the receiver count from before the calls.
    virtual int Deliver(int kind, IVideoImage *image, int header);
    // Tells every receiver; drops those answering false.
    void Message(int kind, int a, int b, void *data, int extra);
    std::size_t ReceiverCount() const;

protected:
    mutable std::mutex m_lock;
    std::list<std::shared_ptr<IVideoImageReceiver>> m_receivers;
    int m_served = 0;
};

class CPluginEventHdrWrapper final : public CPluginEventWrapper {
public:
    int Deliver(int kind, IVideoImage *image, int header) override;
};

class CPluginPreviewAgent final : public IPluginEvent {
public:
    // One reference, held by the host.
    CPluginPreviewAgent();

    long AddRef() override;
    long Release() override;
    int OnVideoImage(int kind, IVideoImage *image, int header) override;
    void OnMessage(int kind, int a, int b, void *data, int extra) override;

    // Adds a viewer to the header-aware list.
    void AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver) { m_hdr->AddReceiver(std::move(receiver)); }
    CPluginEventWrapper &Plain() { return *m_plain; }
    CPluginEventHdrWrapper &HeaderAware() { return *m_hdr; }

    std::atomic<std::uint32_t> moduleNumber{0};
    std::uint32_t handle = 0; // written by the plug-in's create call

    // The encoder's output size (0 x 0 before the first raw picture).
    int EncoderWidth() const { return m_encoder ? m_encoder->OutputWidth() : 0; }
    int EncoderHeight() const { return m_encoder ? m_encoder->OutputHeight() : 0; }

private:
    ~CPluginPreviewAgent() override = default;
    void HandleFrameImage(int kind, IIFrameVideoImage &image);

    std::atomic<long> m_refs{1};
    std::shared_ptr<CPluginEventWrapper> m_plain;
    std::shared_ptr<CPluginEventHdrWrapper> m_hdr;
    void EncodeRaw(int kind, IIFrameVideoImage &image, const VideoImageDesc &desc);

    std::shared_ptr<CRecycleOwner> m_pool;
    std::shared_ptr<vcodec::CH264Encoder> m_encoder;
    bool m_forceKey = true;
};

} // namespace vps
