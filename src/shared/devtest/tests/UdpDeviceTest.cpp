// The simulated UDP device counts every datagram and keeps only the latest:
// a device of the demo that runs for days holds no more than its bound.
#include <devtest/devices.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

constexpr int kDatagramWaitMs = 10000; // never reached when things work

class UdpSender {
public:
    explicit UdpSender(int port) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &m_to.sin_addr);
    }
    ~UdpSender()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UdpSender(const UdpSender &) = delete;
    UdpSender &operator=(const UdpSender &) = delete;
    bool Send(const devtest::Bytes &d) const
    {
        return ::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to) ==
               static_cast<ssize_t>(d.size());
    }

private:
    int m_fd;
    sockaddr_in m_to{};
};

// Datagram i: its number in four bytes, then `size - 4` bytes of filler.
devtest::Bytes Numbered(std::uint32_t i, std::size_t size)
{
    devtest::Bytes d(size, 0x5A);
    for (int b = 0; b < 4; ++b)
        d[b] = static_cast<std::uint8_t>(i >> (24 - 8 * b));
    return d;
}

std::uint32_t NumberOf(const devtest::Bytes &d)
{
    return std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | std::uint32_t(d[3]);
}

// Sends `count` numbered datagrams one at a time (each waited for, so none
// is lost in a full socket buffer); false when one does not arrive.
bool SendEach(devtest::UdpDevice &device, std::uint32_t count, std::size_t size)
{
    UdpSender sender(device.Port());
    const std::size_t before = device.Count();
    for (std::uint32_t i = 0; i < count; ++i)
        if (!sender.Send(Numbered(i, size)) || !device.WaitDatagrams(before + i + 1, kDatagramWaitMs))
            return false;
    return true;
}

} // namespace

TEST(UdpDevice, KeepsTheLatestDatagramsUpToItsCountAndCountsThemAll)
{
    devtest::UdpDevice device;
    ASSERT_TRUE(device.Bound());
    const std::uint32_t sent = devtest::UdpDevice::kKeptDatagrams + 100;
    ASSERT_TRUE(SendEach(device, sent, 16));
    EXPECT_EQ(device.Count(), sent);
    const auto kept = device.Datagrams();
    ASSERT_EQ(kept.size(), devtest::UdpDevice::kKeptDatagrams);
    EXPECT_EQ(NumberOf(kept.front()), sent - devtest::UdpDevice::kKeptDatagrams);
    EXPECT_EQ(NumberOf(kept.back()), sent - 1);
    for (std::size_t i = 1; i < kept.size(); ++i)
        ASSERT_EQ(NumberOf(kept[i]), NumberOf(kept[i - 1]) + 1) << "kept in arrival order";
}

TEST(UdpDevice, KeepsTheLatestDatagramsUpToItsBytes)
{
    devtest::UdpDevice device;
    ASSERT_TRUE(device.Bound());
    const std::size_t size = 60000;
    const std::size_t fits = devtest::UdpDevice::kKeptBytes / size;
    const std::uint32_t sent = static_cast<std::uint32_t>(fits + 5);
    ASSERT_TRUE(SendEach(device, sent, size));
    EXPECT_EQ(device.Count(), sent);
    const auto kept = device.Datagrams();
    ASSERT_EQ(kept.size(), fits);
    EXPECT_EQ(NumberOf(kept.front()), sent - fits);
    EXPECT_EQ(NumberOf(kept.back()), sent - 1);
    EXPECT_EQ(kept.back().size(), size);
}

// Under its bounds nothing is dropped: the tests that read every datagram
// still see each one.
TEST(UdpDevice, KeepsEveryDatagramUnderItsBounds)
{
    devtest::UdpDevice device;
    ASSERT_TRUE(device.Bound());
    ASSERT_TRUE(SendEach(device, 10, 8));
    const auto kept = device.Datagrams();
    ASSERT_EQ(kept.size(), 10u);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(kept[i], Numbered(i, 8));
}
