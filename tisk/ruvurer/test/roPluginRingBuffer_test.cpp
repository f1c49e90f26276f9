// The plug-in byte ring: wrapping writes and reads, seeking without
// consuming, overrun, and a random run against a plain queue.
#include "roPluginRingBuffer.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(int first, int count) {
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(first + i);
    return bytes;
}

struct Step {
    const char*
        op; // "w" write n fresh bytes, "r" read-and-seek n, "s" seek relative by n, "b" seek back from write
    long long n;
    long long result; // bytes moved, or 1/0 for the seeks
    unsigned available, readPosition, writePosition;
};

TEST(roPluginRingBufferTest, WrapAndOverrunFollowTheTable) {
    const std::vector<std::vector<Step>> cases = {
        // 10 bytes into 8 empty ones: 8 fit, the write position wraps to 0.
        {{"w", 10, 8, 8, 0, 0}, {"w", 3, 0, 8, 0, 0}},
        // A write that ends exactly at the end leaves the write position at 0.
        {{"w", 5, 5, 5, 0, 5}, {"r", 5, 5, 0, 5, 5}, {"w", 3, 3, 3, 5, 0}},
        // Wrapping write and read.
        {{"w", 6, 6, 6, 0, 6}, {"r", 4, 4, 2, 4, 6}, {"w", 5, 5, 7, 4, 3}, {"r", 7, 7, 0, 3, 3}},
        // Forward past the data or back past the free room: refused, nothing changes.
        {{"w", 5, 5, 5, 0, 5},
         {"s", 6, 0, 5, 0, 5},
         {"s", -4, 0, 5, 0, 5},
         {"s", -(1LL << 32), 0, 5, 0, 5}, // not taken for a step of nothing
         {"s", 2, 1, 3, 2, 5},
         {"s", -5, 1, 8, 5, 5},
         {"s", -1, 0, 8, 5, 5}},
        // Back from the write position: the last n bytes; more than the size empties the ring.
        {{"w", 6, 6, 6, 0, 6}, {"r", 6, 6, 0, 6, 6}, {"b", 4, 1, 4, 2, 6}, {"b", 9, 0, 0, 6, 6}},
        // A read position that would fall before the start wraps to the end.
        {{"w", 2, 2, 2, 0, 2}, {"s", -3, 1, 5, 5, 2}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        roPluginRingBuffer ring(8, true);
        int next = 0;
        for (size_t s = 0; s < cases[c].size(); ++s) {
            const Step& step = cases[c][s];
            SCOPED_TRACE("case " + std::to_string(c) + " step " + std::to_string(s));
            long long result = -1;
            if (std::string(step.op) == "w") {
                std::vector<unsigned char> bytes = Bytes(next, static_cast<int>(step.n));
                result = ring.Write(bytes.data(), static_cast<unsigned>(step.n));
                next += static_cast<int>(result);
            } else if (std::string(step.op) == "r") {
                std::vector<unsigned char> out(static_cast<size_t>(step.n));
                result = ring.ReadAndSeek(out.data(), static_cast<unsigned>(step.n));
            } else if (std::string(step.op) == "s") {
                result = ring.SeekRelative(step.n) ? 1 : 0;
            } else {
                result = ring.SeekBackwardsRelativeToWritePosition(static_cast<unsigned>(step.n)) ? 1 : 0;
            }
            EXPECT_EQ(result, step.result);
            EXPECT_EQ(ring.AvailableData(), step.available);
            EXPECT_EQ(ring.AvailableSpace(), 8u - step.available);
            EXPECT_EQ(ring.CurrentReadPosition(), step.readPosition);
            EXPECT_EQ(ring.CurrentWritePosition(), step.writePosition);
        }
    }
}

TEST(roPluginRingBufferTest, ReadsDoNotConsumeAndSeekingRereads) {
    roPluginRingBuffer ring(8, false);
    EXPECT_EQ(ring.ElapseTimeSinceLastWrite(), -1);
    std::vector<unsigned char> out(8, 0xEE);
    EXPECT_EQ(ring.Read(nullptr, 4), 0u);
    EXPECT_EQ(ring.Read(out.data(), 0), 0u);
    EXPECT_EQ(ring.Write(nullptr, 0), 0u);
    EXPECT_GE(ring.ElapseTimeSinceLastWrite(), 0); // even a write of nothing stamps the time

    // 6 bytes, 4 passed over, 6 more: the data wraps round the end.
    ring.Write(Bytes(0, 6).data(), 6);
    ring.ReadAndSeek(out.data(), 4);
    ring.Write(Bytes(6, 6).data(), 6);
    EXPECT_EQ(ring.Read(out.data(), 8), 8u);
    EXPECT_EQ(out, Bytes(4, 8));
    EXPECT_EQ(ring.Read(out.data(), 3), 3u); // read again: the same bytes
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 3), Bytes(4, 3));

    // Seeking to a position re-reads everything from there to the write position.
    ring.Seek(2);
    EXPECT_EQ(ring.AvailableData(), 2u);
    EXPECT_EQ(ring.Read(out.data(), 8), 2u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 11);
    ring.Seek(ring.CurrentWritePosition());
    EXPECT_EQ(ring.AvailableData(), 0u);
    ring.Seek(6 + 8); // reduced modulo the size
    EXPECT_EQ(ring.CurrentReadPosition(), 6u);
    EXPECT_EQ(ring.AvailableData(), 6u); // round the end up to the write position
    ring.MakeEmpty();
    EXPECT_EQ(ring.AvailableData(), 0u);
    EXPECT_EQ(ring.CurrentWritePosition(), 0u);
}

TEST(roPluginRingBufferTest, ValuesAndTextsStreamInHostOrder) {
    roPluginRingBuffer ring(64, true);
    ring << static_cast<char>(-2) << static_cast<unsigned short>(0xBEEF) << 0x01020304 << -5LL
         << 0xFFFFFFFFFFFFFFF0ULL;
    unsigned char raw[3];
    ring.Read(raw, 3);
    EXPECT_EQ(raw[0], 0xFE);
    EXPECT_EQ(raw[1], 0xEF); // little-endian
    EXPECT_EQ(raw[2], 0xBE);
    char c = 0;
    unsigned short us = 0;
    int i = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    ring >> c >> us >> i >> ll >> ull;
    EXPECT_EQ(c, -2);
    EXPECT_EQ(us, 0xBEEF);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(ull, 0xFFFFFFFFFFFFFFF0ULL);
    EXPECT_EQ(ring.AvailableData(), 0u);

    // A text goes in without its terminator; reading one stops before a zero byte.
    ring << zString("take") << static_cast<char>(0) << zString("rest");
    zString text("old");
    ring >> text;
    EXPECT_STREQ(text.Str(), "take");
    EXPECT_EQ(ring.AvailableData(), 5u);
    ring >> c;
    ring >> text;
    EXPECT_STREQ(text.Str(), "rest");
    ring >> text; // nothing left
    EXPECT_STREQ(text.Str(), "");
}

// Writes and consuming reads of random sizes behave as a bounded queue.
TEST(roPluginRingBufferTest, RandomRunMatchesABoundedQueue) {
    constexpr unsigned kSize = 37;
    roPluginRingBuffer ring(kSize, true);
    std::deque<unsigned char> model;
    std::mt19937 random(7);
    unsigned char next = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned n = random() % 50;
        if (random() % 2) {
            std::vector<unsigned char> bytes(n);
            for (auto& b : bytes)
                b = next++;
            const unsigned written = ring.Write(bytes.data(), n);
            ASSERT_EQ(written, std::min<unsigned>(n, kSize - static_cast<unsigned>(model.size())));
            model.insert(model.end(), bytes.begin(), bytes.begin() + written);
            next = static_cast<unsigned char>(next - (n - written));
        } else {
            std::vector<unsigned char> out(n + 1);
            const unsigned read = ring.ReadAndSeek(out.data(), n);
            ASSERT_EQ(read, std::min<unsigned>(n, static_cast<unsigned>(model.size())));
            for (unsigned k = 0; k < read; ++k) {
                ASSERT_EQ(out[k], model.front());
                model.pop_front();
            }
        }
        ASSERT_EQ(ring.AvailableData(), model.size());
    }
}

TEST(roPluginRingBufferTest, AWriterAndAReaderOnTwoThreadsLoseNothing) {
    roPluginRingBuffer ring(1000, false);
    constexpr int kTotal = 200000;
    std::thread writer([&] {
        int sent = 0;
        while (sent < kTotal) {
            unsigned char bytes[97];
            const int n = std::min(97, kTotal - sent);
            for (int k = 0; k < n; ++k)
                bytes[k] = static_cast<unsigned char>((sent + k) % 251);
            sent += static_cast<int>(ring.Write(bytes, static_cast<unsigned>(n)));
        }
    });
    int received = 0;
    bool inOrder = true;
    while (received < kTotal) {
        unsigned char bytes[61];
        const unsigned n = ring.ReadAndSeek(bytes, sizeof bytes);
        for (unsigned k = 0; k < n; ++k)
            inOrder =
                inOrder && bytes[k] == static_cast<unsigned char>((received + static_cast<int>(k)) % 251);
        received += static_cast<int>(n);
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.AvailableData(), 0u);
}

} // namespace
