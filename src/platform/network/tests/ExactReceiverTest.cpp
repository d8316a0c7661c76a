// CVExactReceiver: whole requests in order, the rest left unconsumed.
#include <QSV_NetworkHelper/ExactReceiver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds bytes to a queue of requested sizes. Push adds a size with a user pointer, and Consume
// cuts its input into those sizes in order, calls the delivery for each complete one and returns
// how many bytes it used. The caller keeps the unused bytes and must offer them again ahead of new
// ones. A delivery may push further requests while Consume runs.
TEST(ExactReceiver, DeliversWholeRequestsInOrderAndLeavesTheRest)
{
    CVExactReceiver r;
    std::vector<std::string> got;
    auto deliver = [&](const std::uint8_t *data, std::size_t n, void *user) {
        // Joins the user pointer to the text as a number, so one comparison checks both the bytes
        // and which request they answered.
        got.push_back(std::string(reinterpret_cast<const char *>(data), n) + "/" +
                      std::to_string(reinterpret_cast<std::uintptr_t>(user)));
        return true;
    };
    const std::string bytes = "abcdefgh";
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    EXPECT_EQ(r.Consume(p, bytes.size(), deliver), 0u) << "nothing asked: nothing consumed";
    r.Push(3, reinterpret_cast<void *>(1));
    r.Push(4, reinterpret_cast<void *>(2));
    r.Push(5, reinterpret_cast<void *>(3));
    // 3 + 4 = 7 bytes are used; the single "h" left cannot fill the request for 5, which stays
    // pending.
    EXPECT_EQ(r.Consume(p, bytes.size(), deliver), 7u);
    EXPECT_EQ(got, (std::vector<std::string>{"abc/1", "defg/2"}));
    EXPECT_EQ(r.Pending(), 1u);
    // The byte left over comes again in front of the next ones.
    const std::string more = "h1234";
    EXPECT_EQ(r.Consume(reinterpret_cast<const std::uint8_t *>(more.data()), more.size(), deliver), 5u);
    EXPECT_EQ(got.back(), "h1234/3");
}

TEST(ExactReceiver, ADeliveryMayAskForTheNextBlockAndFalseEndsTheRound)
{
    CVExactReceiver r;
    std::vector<std::size_t> sizes;
    bool refuse = false;
    // A header of 1 byte announces the body's length.
    auto deliver = [&](const std::uint8_t *d, std::size_t n, void *user) {
        if (refuse)
            return false;
        sizes.push_back(n);
        // A null user pointer marks a header, and each delivery pushes the other kind, so one
        // request is outstanding after every round.
        if (user == nullptr)
            r.Push(d[0], reinterpret_cast<void *>(1));
        else
            r.Push(1, nullptr);
        return true;
    };
    r.Push(1, nullptr);
    const std::uint8_t stream[] = {2, 'x', 'y', 3, 'a', 'b', 'c', 9};
    // 2 asks for "xy", 3 asks for "abc", and the final 9 is consumed as a header whose body has
    // yet to come.
    EXPECT_EQ(r.Consume(stream, sizeof stream, deliver), 8u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 1, 3, 1}));
    sizes.clear();
    refuse = true;
    // Drops the 9-byte body still pending; the 8-byte stream could not fill it, and the refusing
    // delivery would not be reached.
    r.Clear();
    r.Push(1, nullptr);
    EXPECT_EQ(r.Consume(stream, sizeof stream, deliver), 0u);
    EXPECT_TRUE(sizes.empty());
    // A refused request is not lost: it waits for the next bytes.
    EXPECT_EQ(r.Pending(), 1u);
    refuse = false;
    EXPECT_EQ(r.Consume(stream, 1, deliver), 1u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1}));
    r.Clear();
    EXPECT_EQ(r.Pending(), 0u);
}
