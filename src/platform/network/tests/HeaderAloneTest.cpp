// The public umbrella header compiles on its own, and the library starts
// once for the whole test program (every test below relies on it).
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/QSV_NetworkHelper.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Brings the library up before the first test and takes it down after the last, through a
// GoogleTest environment, so the tests share one started library. The tests here check how a
// result code splits into module and status, and how the reference-counted buffers copy bytes and
// count their owners.
class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The sink goes in before the start and comes out after the stop, so it is in place for
        // messages from both.
        SetVAsyncLogSink(&nettest::LogCapture::Sink);
        ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(VSucceeded(DllUninitVAsync()));
        SetVAsyncLogSink(nullptr);
    }
};

// Runs during static initialisation, before the tests start; GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

TEST(NetworkResult, CodesSplitIntoModuleAndStatus)
{
    const VResult full = VAsyncError(VASYNC_QUEUE_FULL);
    EXPECT_EQ(VResultModule(full), kVAsyncModule);
    EXPECT_EQ(VResultStatus(full), static_cast<std::uint32_t>(VASYNC_QUEUE_FULL));
    EXPECT_FALSE(VSucceeded(full));
    EXPECT_TRUE(VSucceeded(VAsyncOk()));
    EXPECT_EQ(VResultModule(VAsyncOsError(98)), kVAsyncOsModule);
}

TEST(NetworkMemoryBuffer, CopiesBytesAndCountsReferences)
{
    const char bytes[] = "abc";
    CVMemoryBuffer *buffer = CVMemoryBuffer::Create(bytes, 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetBufferSize(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer->GetBuffer()), 3), "abc");
    // Create hands over one reference, so the first AddRef answers 2; each Release answers what
    // remains, and the pointer must not be used after 0.
    EXPECT_EQ(buffer->AddRef(), 2);
    EXPECT_EQ(buffer->Release(), 1);
    EXPECT_EQ(buffer->Release(), 0);

    CVMemoryBuffer *empty = CVMemoryBuffer::Create(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetBufferSize(), 0u);
    // An empty buffer is a real object with no data pointer, and it still has to be released.
    EXPECT_EQ(empty->GetBuffer(), nullptr);
    empty->Release();

    // The drivers' command buffer is this buffer.
    CCmdBuffer *command = CCmdBuffer::Create("<PING>", 6);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(command->GetBuffer()), command->GetBufferSize()), "<PING>");
    EXPECT_EQ(command->Release(), 0);
}

} // namespace
