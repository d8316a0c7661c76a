// KVM packets to a simulated KVM target over UDP and TCP, and the bounded
// KVM request queue.
#include "kvm_req_mgr.h"
#include "net_server.h"
#include "simulators.h"

#include <QSV_Wire/Packet.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace qsv;
using namespace devtest;

namespace {

KvmEvent Event(std::uint32_t x, std::uint32_t y, std::uint32_t mouseType = 513)
{
    KvmEvent e;
    e.mouseType = mouseType;
    e.x = x;
    e.y = y;
    e.mouseWheel = 0x0102;
    e.keyCodeType = 0x0304;
    e.keyVirtualCode = 0x0506;
    e.keyScanCode = 0x0708;
    return e;
}

const Bytes kExpected = {0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x01,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x64,
                         0x00, 0x00, 0x00, 0xC8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(Kvm, PacketLayoutIsBigEndianAndThirtySixBytes)
{
    const KvmPacket p = BuildKvmPacket(Event(100, 200), 65535);
    EXPECT_EQ(Bytes(p.begin(), p.end()), kExpected);
}

TEST(Kvm, UdpPacketReachesTheTarget)
{
    UdpDevice target;
    CKVMCommMgr comm;
    EXPECT_EQ(comm.Send(L"127.0.0.1", target.Port(), false, Event(100, 200), 65535), MakeMasterResult(0));
    ASSERT_TRUE(target.WaitDatagrams(1, 2000));
    EXPECT_EQ(target.Datagrams().front(), kExpected);
    EXPECT_EQ(comm.Send(L"", target.Port(), false, Event(1, 2), 65535), MakeMasterResult(0x1010));
}

TEST(Kvm, DefaultPortSevenThousandInsideANamespace)
{
    RUN_IN_NETNS();
    UdpDevice udp(7000);
    TcpDevice tcp(7000);
    ASSERT_TRUE(udp.Bound());
    ASSERT_TRUE(tcp.Listening());
    CKVMCommMgr comm;
    comm.SetFirstPacketDelay(100);
    EXPECT_EQ(comm.Send(L"127.0.0.1", 7000, false, Event(100, 200), 65535), MakeMasterResult(0));
    EXPECT_EQ(comm.Send(L"127.0.0.1", 7000, true, Event(100, 200), 65535), MakeMasterResult(0));
    ASSERT_TRUE(udp.WaitDatagrams(1, 2000));
    ASSERT_TRUE(tcp.WaitBytes(36, 2000));
    EXPECT_EQ(tcp.Received(), kExpected);
}

TEST(Kvm, FirstTcpPacketWaitsThenABurstArrivesInOrder)
{
    TcpDevice target;
    CKVMCommMgr comm; // the designed 2000 ms pause
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(comm.Send(L"127.0.0.1", target.Port(), true, Event(0, 0), 65535), MakeMasterResult(0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1990));

    const auto burst = std::chrono::steady_clock::now();
    for (std::uint32_t i = 1; i <= 50; ++i)
        EXPECT_EQ(comm.Send(L"127.0.0.1", target.Port(), true, Event(i, i), 65535), MakeMasterResult(0));
    EXPECT_LT(std::chrono::steady_clock::now() - burst, std::chrono::milliseconds(1500));
    ASSERT_TRUE(target.WaitBytes(51 * 36, 3000));
    const Bytes got = target.Received();
    for (std::uint32_t i = 0; i <= 50; ++i) {
        const KvmPacket want = BuildKvmPacket(Event(i, i), 65535);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + i * 36)) << "packet " << i;
    }
    EXPECT_EQ(target.Accepted(), 1);
}

IBuffer *KvmBatch(const std::string &items)
{
    const std::string xml = "<?xml version=\"1.0\"?><root><list>" + items + "</list></root>";
    std::u16string body(xml.begin(), xml.end());
    std::vector<std::uint8_t> bytes(wire::kHeaderSize + body.size() * 2);
    wire::PACKET_HEADER h;
    h.marker = wire::kPacketMarker;
    h.code = COMMAND_KVM_CODE;
    h.bodyLength = static_cast<std::uint32_t>(body.size() * 2);
    h.Encode(bytes.data());
    for (std::size_t i = 0; i < body.size(); ++i) {
        bytes[wire::kHeaderSize + 2 * i] = static_cast<std::uint8_t>(body[i]);
        bytes[wire::kHeaderSize + 2 * i + 1] = 0;
    }
    return CVMemoryBuffer::Create(bytes.data(), bytes.size());
}

TEST(Kvm, FullQueueDropsMouseMovesFirst)
{
    CKVMReqMgr mgr; // no worker: the queue only fills
    mgr.SetQueueLimits(2, 1 << 20);
    auto *session = new CRemoteClient("127.0.0.1", 1, false);
    IBuffer *key = KvmBatch("<item><key-type>1</key-type><key-scan-code>30</key-scan-code></item>");
    IBuffer *move = KvmBatch("<item><mouse-type>512</mouse-type><x>1</x></item>");
    IBuffer *click = KvmBatch("<item><mouse-type>513</mouse-type><x>1</x></item>");
    mgr.Enqueue(session, key);
    mgr.Enqueue(session, move);
    mgr.Enqueue(session, click); // the move goes, the key stays
    EXPECT_EQ(mgr.Pending(), 2u);
    EXPECT_EQ(mgr.Dropped(), 1u);
    mgr.Enqueue(session, click); // no move left: the oldest goes
    EXPECT_EQ(mgr.Pending(), 2u);
    EXPECT_EQ(mgr.Dropped(), 2u);
    mgr.Enqueue(session, nullptr);
    EXPECT_EQ(mgr.Pending(), 2u);
    mgr.StopWorker(); // drops what waits, giving its references back
    EXPECT_EQ(mgr.Pending(), 0u);
    key->Release();
    move->Release();
    click->Release();
    session->Release();
}

} // namespace
