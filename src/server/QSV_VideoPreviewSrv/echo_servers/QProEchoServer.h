// CQProEchoServer: the echo server of an HTTP-controlled ("q.series")
// processor. It logs in to the processor's web interface (the shared Q Series
// client), plays the processor's echo video (one RTSP stream showing every
// input as a mosaic of 240 x 135 tiles, 8 across) through CQProDecode, cuts
// each picture into one image per input and per decoded IP-camera stream
// (a 120 x 67 quarter of its input's tile), and queues each on the record of
// the signal on that input. A watchdog restarts the echo video and the master
// login; the master's resource and window messages reload the signal list
// and the camera-stream map.
//
// Threads: Initialize starts the watchdog and the distribution thread even
// when the master login failed (the watchdog logs in); Uninitialize joins
// them. The distribution thread's wait for a picture has a time limit, so a
// stop or a replaced decoder ends it. The cut lock guards the input set and
// the stream map and is never held during a web request. The decoder and the
// web client are shared: each user holds its own reference for the use.
// The processor password is never logged.
#pragma once

#include "EchoServer.h"
#include "QProDecode.h"

#include <QSV_QSeries/QProRecords.h>

#include <condition_variable>
#include <map>
#include <set>
#include <thread>

class CQProHttpClient;

namespace echo {

// Mosaic geometry: the tile of an input and the quarter of a camera stream
// inside the tile of its input; a camera stream's key.
cv::Rect QProInputTile(int input);
cv::Rect QProCameraQuarter(int inputId, int decodeId);
inline int QProCameraKey(int streamId) { return streamId + 128; }

class CQProEchoServer : public CEchoServer {
public:
    using StreamMap = std::map<int, QProcessor::QProLayerSource>;

    CQProEchoServer();
    ~CQProEchoServer() override;

    bool Initialize() override;
    void Uninitialize() override;
    void SignalProcessorEvent() override {}
    bool ConnectProcessor() override;
    void DisconnectProcessor() override;
    void GetSignalChannel(const std::wstring &signalId, SignalVideo &record) override;

    bool RefreshInputs();
    bool RefreshLayerSources();
    // Views of the picture by key: the tile of each input of the input set
    // and the quarter of each stream of the map. A region reaching outside
    // the picture is clipped to it; one wholly outside is left out.
    void CutEchoImage(const cv::Mat &picture, std::map<int, cv::Mat> &out) const;
    // One distribution pass over a decoded picture (the thread's body; tests
    // call it directly).
    void DistributePicture(const cv::Mat &picture);
    // A pushed message of the master (the message thread's callback).
    void OnMasterMessage(const TVKMSG &message);

    // Puts the input set and the stream map in place (tests, benchmarks).
    void SetCutTables(std::set<int> inputs, StreamMap streams);

    std::wstring StreamAddress() const;
    std::set<int> Inputs() const;
    StreamMap Streams() const;
    bool HasIpStreams() const { return m_ipStreams.load(); }
    std::shared_ptr<CQProDecode> Decoder() const;
    std::shared_ptr<CQProHttpClient> WebClient() const;
    // Host (with ":port" when the control string gives one) of the processor.
    std::wstring ProcessorAddress() const;

protected:
    // The update after a burst of signal or processor messages also reloads
    // the stream map (read from the processor, whatever the lists say).
    bool ApplyResourceChange() override;
    void ThreadWatchDog();
    void ThreadDistribute();

private:
    bool WaitStop(int ms);
    void StopThreads();

    mutable std::mutex m_linkLock; // decoder, web client, address, credentials
    std::shared_ptr<CQProDecode> m_decoder;
    std::shared_ptr<CQProHttpClient> m_web;
    std::wstring m_streamAddress;
    std::wstring m_processorAddress;
    std::wstring m_userName;
    std::wstring m_password;

    mutable std::mutex m_cutLock;
    std::set<int> m_inputs;
    StreamMap m_streams;
    std::atomic<bool> m_ipStreams{false};

    std::mutex m_threadLock;
    std::condition_variable m_stopCv;
    std::thread m_watchdog;
    std::thread m_distribute;
};

} // namespace echo
