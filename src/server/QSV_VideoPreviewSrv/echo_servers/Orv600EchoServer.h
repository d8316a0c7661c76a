// COrv600EchoServer: the echo server of a 600-series processor. Its echo card
// shows four processor inputs at a time as a two-by-two mosaic (COrvClient);
// a video matrix in front of the processor switches signals onto those inputs
// (orvUdpClient). A watchdog thread keeps the card, the master login and the
// matrix link up; a distribution thread cuts every mosaic into its quarters,
// shrinks them by the scale factor and queues each on the record of the
// signal shown there, then sends one frame per record.
//
// The watchdog and the distribution thread are started by Initialize even
// when the master or the matrix is not there yet (they retry every cycle) and
// joined by Uninitialize; both look at the stop flag and never wait without a
// time limit.
#pragma once

#include "EchoServer.h"
#include "MatrixLink.h"
#include "OrvClient.h"

#include <condition_variable>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MATRIX_RESOURCE;

namespace echo {

// A processor input that has a feed: the device (or signal) of its first feed,
// that feed's port, and the input's number.
struct EchoChannel {
    std::wstring feedDevice;
    int feedPort = 0;
    int processorInput = 0;
};

// The quarters of a mosaic by processor input: top-left, top-right,
// bottom-left, bottom-right under inputs[0..3] (a later equal input wins);
// views of the picture, not copies.
std::map<int, cv::Mat> SplitQuadrants(const cv::Mat &image, const std::array<std::int32_t, 4> &inputs);

class COrv600EchoServer : public CEchoServer {
public:
    COrv600EchoServer();
    ~COrv600EchoServer() override;

    bool Initialize() override;
    void Uninitialize() override;
    void SignalProcessorEvent() override;
    bool ConnectProcessor() override;
    void DisconnectProcessor() override;
    bool UpdateProRes() override;
    void GetSignalChannel(const std::wstring &signalId, SignalVideo &record) override;
    virtual bool ConnectMatrix();

    // One pass of the distribution thread over a frame (tests call it).
    void DistributeFrame(const EchoImageFrame &frame);
    // The first output of that matrix that shows the input and feeds a
    // processor input, or -1. Only inputs fed by that matrix count: port 1 of
    // another device is not this matrix's output 1.
    int QueryMatrixOutput(int input, const std::wstring &matrixId);
    // Matrix input of the signal (position in the matrix's input list), or -1;
    // the matrix found is handed out when asked for.
    int FindMatrixInput(const std::wstring &signalId, std::shared_ptr<MATRIX_RESOURCE> *matrix = nullptr);
    // The processor input fed from that output of that matrix (the last match).
    void FindProcessorInput(int output, const std::wstring &matrixId, SignalVideo &record);
    bool UpdateMtxRes();

    void SetMatrixList(TVK_RESOURCE_LIST list);
    std::vector<EchoChannel> EchoChannelList() const;
    std::shared_ptr<COrvClient> ImageClient() const;
    bool MatrixAnswered() const { return m_matrixAnswered.load(); }
    std::wstring CardAddress() const { return m_cardAddress; }
    // The card's address as the start reads it from the settings (tests).
    void SetCardAddress(std::wstring address) { m_cardAddress = std::move(address); }
    // The card's port as the start reads it (tests).
    void SetCardPort(int port) { m_cardPort = port; }
    int CardPort() const { return m_cardPort; }

protected:
    // The matrices beside the processors and signals, in the refresh and in
    // what the placing of signals reads.
    void RefreshDeviceLists() override;
    std::wstring ResourcePrint() const override;
    void ThreadWatchDog();
    void ThreadDistribute();
    void ChooseEchoProcessor();
    std::vector<EchoChannel> BuildEchoChannelList(const TVK_RESOURCE_LIST &processors) const;

private:
    void WatchdogCycle();
    bool WaitStop(int ms);

    std::wstring m_cardAddress;
    int m_cardPort = 8000;

    mutable std::mutex m_clientLock;
    std::shared_ptr<COrvClient> m_client;

    std::mutex m_matrixLock;
    std::wstring m_matrixHost;
    unsigned m_matrixPort = 5000;
    std::shared_ptr<orvUdpClient> m_matrixLink;
    std::atomic<bool> m_matrixAnswered{false};

    std::vector<EchoChannel> m_echoChannels; // under m_processors.lock
    ResourceListState m_matrices;

    std::mutex m_threadLock;
    std::condition_variable m_stopCv;
    std::thread m_watchdog;
    std::thread m_distribute;
};

} // namespace echo
