#include "moRTBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kUnit = 8; // bytes per time unit, as the audio device writes

// Bytes for [start, start + units): every unit carries its time, so a read
// shows exactly which units it got.
std::vector<unsigned char> block(int start, int units) {
    std::vector<unsigned char> bytes(static_cast<size_t>(units) * kUnit);
    for (int u = 0; u < units; ++u)
        for (unsigned b = 0; b < kUnit; ++b)
            bytes[u * kUnit + b] = static_cast<unsigned char>((start + u) * 3 + b);
    return bytes;
}

// The unit each read unit came from, -1 for zeros, -2 for anything else.
std::vector<int> units_of(const std::vector<unsigned char>& bytes) {
    std::vector<int> out;
    for (size_t at = 0; at + kUnit <= bytes.size(); at += kUnit) {
        int found = -2;
        bool zero = true;
        for (unsigned b = 0; b < kUnit; ++b)
            zero = zero && bytes[at + b] == 0;
        if (zero) {
            found = -1;
        } else {
            for (int u = 0; u < 256 && found == -2; ++u) {
                bool match = true;
                for (unsigned b = 0; b < kUnit; ++b)
                    match = match && bytes[at + b] == static_cast<unsigned char>(u * 3 + b);
                if (match) found = u;
            }
        }
        out.push_back(found);
    }
    return out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int u = from; u < to; ++u)
        out.push_back(u);
    return out;
}

class RTBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, buffer.Initalize(800)); }

    int write(int start, int units) { return write_bytes(start, units, block(start, units)); }
    int write_bytes(double start, double duration, const std::vector<unsigned char>& bytes) {
        return buffer.WriteToBuffer(bytes.data(), static_cast<unsigned>(bytes.size()), 0, 0, start, duration,
                                    kUnit);
    }
    // Reads units [start, start + units); out is left as filled with 0xEE
    // when the read fails.
    int read(double start, double units, std::vector<unsigned char>& out, unsigned length = 0) {
        out.assign(length ? length : static_cast<size_t>(units * kUnit), 0xEE);
        return buffer.ReadFromBuffer(out.data(), static_cast<unsigned>(out.size()), 0, start, units, kUnit);
    }
    bool untouched(const std::vector<unsigned char>& out) {
        for (unsigned char c : out)
            if (c != 0xEE) return false;
        return true;
    }

    moRTBuffer buffer;
};

TEST(moRTBuffer, UninitialisedBufferHasNoDataAndTakesNoWrites) {
    moRTBuffer buffer;
    unsigned char bytes[16] = {};
    EXPECT_EQ(-3, buffer.ReadFromBuffer(bytes, 16, 0, 0.0, 2.0, kUnit));
    EXPECT_EQ(-22, buffer.WriteToBuffer(bytes, 16, 0, 0, 0.0, 2.0, kUnit));
    EXPECT_EQ(-1, buffer.CurrentHalf());
    buffer.Reset();
}

TEST_F(RTBufferTest, ReadBeforeAnyWriteHasNoData) {
    std::vector<unsigned char> out;
    EXPECT_EQ(-3, read(0, 10, out));
    EXPECT_TRUE(untouched(out));
}

TEST_F(RTBufferTest, ReadsWhatWasWrittenAndWaitsForTheEnd) {
    ASSERT_EQ(0, write(0, 50));
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(0, 50, out));
    EXPECT_EQ(block(0, 50), out);
    ASSERT_EQ(0, read(10, 10, out));
    EXPECT_EQ(range(10, 20), units_of(out));
    EXPECT_EQ(-2, read(10, 50, out));
    EXPECT_TRUE(untouched(out));
}

TEST_F(RTBufferTest, MissingSingleUnitRepeatsTheLastOne) {
    ASSERT_EQ(0, write(0, 50));
    ASSERT_EQ(0, write(51, 49));
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(0, 100, out));
    std::vector<int> expected = range(0, 50);
    expected.push_back(49); // the gap unit repeats unit 49
    for (int u : range(51, 100))
        expected.push_back(u);
    EXPECT_EQ(expected, units_of(out));
}

TEST_F(RTBufferTest, LongerGapIsFilledWithZeros) {
    ASSERT_EQ(0, write(0, 50));
    ASSERT_EQ(0, write(60, 10));
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(45, 25, out));
    std::vector<int> expected = range(45, 50);
    expected.insert(expected.end(), 10, -1);
    for (int u : range(60, 70))
        expected.push_back(u);
    EXPECT_EQ(expected, units_of(out));
    double start, end;
    unsigned fill;
    ASSERT_TRUE(buffer.HalfState(0, start, end, fill));
    EXPECT_EQ(560u, fill);
}

TEST_F(RTBufferTest, OverlappingWriteReplacesTheTail) {
    ASSERT_EQ(0, write(0, 50));
    ASSERT_EQ(0, write_bytes(40, 20, block(140, 20))); // units 40..59 again, other contents
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(35, 25, out));
    std::vector<int> expected = range(35, 40);
    for (int u : range(140, 160))
        expected.push_back(u);
    EXPECT_EQ(expected, units_of(out));
}

TEST_F(RTBufferTest, WriteBeforeTheHalfRestartsIt) {
    ASSERT_EQ(0, write(100, 50));
    ASSERT_EQ(0, write(50, 10));
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(50, 10, out));
    EXPECT_EQ(range(50, 60), units_of(out));
    EXPECT_EQ(-3, read(100, 10, out));
}

TEST_F(RTBufferTest, FullHalfSwitchesAndReadSpansBothHalves) {
    ASSERT_EQ(0, write(0, 50));
    ASSERT_EQ(0, write(50, 50));
    EXPECT_EQ(0, buffer.CurrentHalf());
    ASSERT_EQ(0, write(100, 50));
    EXPECT_EQ(1, buffer.CurrentHalf());
    double start, end;
    unsigned fill;
    ASSERT_TRUE(buffer.HalfState(1, start, end, fill));
    EXPECT_EQ(100.0, start);
    EXPECT_EQ(150.0, end);
    EXPECT_EQ(400u, fill);

    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(75, 50, out));
    EXPECT_EQ(range(75, 125), units_of(out));
}

TEST_F(RTBufferTest, ReadAfterManySwitchesThatStartsBeforeHalfAIsLate) {
    for (int t = 0; t < 300; t += 50)
        ASSERT_EQ(0, write(t, 50));
    // A now holds [200, 300), B [100, 200).
    std::vector<unsigned char> out;
    int r = read(50, 10, out);
    EXPECT_EQ(-5, r);
    EXPECT_STREQ("MO_READ_IS_LATE", moRTBuffer::ErrorString(r));
    EXPECT_TRUE(untouched(out));
    ASSERT_EQ(0, read(150, 100, out));
    EXPECT_EQ(range(150, 250), units_of(out)) << "from B into A";
    EXPECT_EQ(-3, read(300, 10, out)) << "after everything written";
}

TEST_F(RTBufferTest, JumpBetweenHalvesAtLeastTheRequestedLengthIsASkip) {
    ASSERT_EQ(0, write(0, 100));  // A full: [0, 100)
    ASSERT_EQ(0, write(200, 50)); // the gap does not fit: B starts at 200
    EXPECT_EQ(1, buffer.CurrentHalf());
    std::vector<unsigned char> out;
    EXPECT_EQ(-4, read(98, 112, out, 32)); // a jump of 800 bytes, 32 asked
    EXPECT_TRUE(untouched(out));
}

// A jump shorter than the read: the rest comes seamlessly from the start of
// the other half.
TEST_F(RTBufferTest, ShortJumpReadsOnFromTheOtherHalfsStart) {
    ASSERT_EQ(0, write(0, 100));
    ASSERT_EQ(0, write(101, 49)); // one missing unit, but A is full: B starts at 101
    ASSERT_EQ(1, buffer.CurrentHalf());
    std::vector<unsigned char> out;
    ASSERT_EQ(0, read(96, 8, out));
    std::vector<int> expected = range(96, 100);
    for (int u : range(101, 105))
        expected.push_back(u);
    EXPECT_EQ(expected, units_of(out));
}

// Writers that claim more time than they wrote bytes for, and wild times:
// every read stays inside the bytes of its half.
TEST_F(RTBufferTest, ReadsNeverLeaveTheBytesWritten) {
    ASSERT_EQ(0, write_bytes(0, 50, block(0, 10))); // 80 bytes said to cover 50 units
    std::vector<unsigned char> out;
    EXPECT_EQ(-29, read(20, 10, out)) << "start past the bytes of its half";
    EXPECT_TRUE(untouched(out));
    EXPECT_EQ(-29, read(0, 50, out)) << "the rest is not in the half";
    EXPECT_TRUE(untouched(out));
    ASSERT_EQ(0, read(2, 5, out));
    EXPECT_EQ(range(2, 7), units_of(out));

    buffer.Reset();
    ASSERT_EQ(0, write_bytes(0, 1e18, block(0, 50)));
    EXPECT_EQ(-29, read(1e17, 1, out)) << "an offset that would wrap";
    EXPECT_EQ(-29, read(5e15, 10, out));
    EXPECT_TRUE(untouched(out));
    ASSERT_EQ(0, write_bytes(1e9, 10, block(0, 10))); // inside the claimed range: an overlap
    EXPECT_EQ(0, buffer.CurrentHalf());

    buffer.Reset();
    ASSERT_EQ(0, write(0, 50));
    ASSERT_EQ(0, write_bytes(1e15, 10, block(0, 10))); // a gap no half can hold: the other half
    EXPECT_EQ(1, buffer.CurrentHalf());
    EXPECT_EQ(-5, read(-1e300, 1, out));
    EXPECT_EQ(-3, read(1e300, 1, out));
    EXPECT_TRUE(untouched(out));
}

TEST_F(RTBufferTest, WriteLargerThanAHalfIsRefusedAndChangesNothing) {
    ASSERT_EQ(0, write(0, 50));
    EXPECT_EQ(-22, write(50, 101));
    EXPECT_EQ(-22, buffer.WriteToBuffer(nullptr, 8, 0, 0, 50.0, 1.0, kUnit));
    double start, end;
    unsigned fill;
    ASSERT_TRUE(buffer.HalfState(0, start, end, fill));
    EXPECT_EQ(400u, fill);
    EXPECT_EQ(50.0, end);
    EXPECT_EQ(0, buffer.CurrentHalf());
    ASSERT_EQ(0, write(50, 100)) << "exactly a half fits after a switch";
    EXPECT_EQ(1, buffer.CurrentHalf());
}

TEST_F(RTBufferTest, ResetEmptiesBothHalvesAndMakesACurrent) {
    for (int t = 0; t < 150; t += 50)
        ASSERT_EQ(0, write(t, 50));
    ASSERT_EQ(1, buffer.CurrentHalf());
    buffer.Reset();
    EXPECT_EQ(0, buffer.CurrentHalf());
    std::vector<unsigned char> out;
    EXPECT_EQ(-3, read(0, 10, out));
    EXPECT_EQ(-3, read(120, 10, out));
    for (int half : {0, 1}) {
        double start, end;
        unsigned fill;
        ASSERT_TRUE(buffer.HalfState(half, start, end, fill));
        EXPECT_EQ(-1.0, start);
        EXPECT_EQ(-1.0, end);
        EXPECT_EQ(0u, fill);
    }
}

TEST(moRTBuffer, ErrorStrings) {
    struct {
        int code;
        const char* name;
    } cases[] = {{-2, "MO_DATA_PENDING"}, {-3, "MO_NO_DATA"}, {-4, "MO_DATA_SKIP"}, {-5, "MO_READ_IS_LATE"},
                 {-6, "dunno"},           {-1, "dunno"},      {0, "dunno"},         {-29, "dunno"}};
    for (auto& c : cases)
        EXPECT_STREQ(c.name, moRTBuffer::ErrorString(c.code)) << c.code;
}

// --- timed reads

constexpr auto kPatience = std::chrono::seconds(20);
constexpr long long kLongTimeout = 20'000'000; // µs; never reached when the writer comes

// Waits until the buffer has `count` waiting readers; false after kPatience.
bool wait_for_reader(moRTBuffer& buffer, unsigned count) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (buffer.WaitingReaders() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST_F(RTBufferTest, TimedReadWithoutTimeoutAnswersAtOnce) {
    std::vector<unsigned char> out(80, 0xEE);
    EXPECT_EQ(-3, buffer.ReadFromBufferWithTimeout(out.data(), 80, 0, 0.0, 10.0, kUnit, 0));
    EXPECT_EQ(-3, buffer.ReadFromBufferWithTimeout(out.data(), 80, 0, 0.0, 10.0, kUnit, -5));
    ASSERT_EQ(0, write(0, 5));
    EXPECT_EQ(-2, buffer.ReadFromBufferWithTimeout(out.data(), 80, 0, 0.0, 10.0, kUnit, 0));
    EXPECT_EQ(0u, buffer.WaitingReaders());
}

TEST_F(RTBufferTest, TimedReadReturnsOnceAWriteCoversTheRange) {
    std::thread writer([&] {
        if (!wait_for_reader(buffer, 1)) return;
        write(0, 50);
    });
    std::vector<unsigned char> out(400, 0xEE);
    int r = buffer.ReadFromBufferWithTimeout(out.data(), 400, 0, 0.0, 50.0, kUnit, kLongTimeout);
    writer.join();
    ASSERT_EQ(0, r);
    EXPECT_EQ(block(0, 50), out);
    EXPECT_EQ(0u, buffer.WaitingReaders());
}

TEST_F(RTBufferTest, TimedReadWaitsAgainWhileThePendingEndIsWritten) {
    ASSERT_EQ(0, write(0, 50));
    std::thread writer([&] {
        for (int t = 50; t < 150; t += 50) {
            if (!wait_for_reader(buffer, 1)) return;
            write(t, 50);
        }
    });
    std::vector<unsigned char> out(1200, 0xEE);
    int r = buffer.ReadFromBufferWithTimeout(out.data(), 1200, 0, 0.0, 150.0, kUnit, kLongTimeout);
    writer.join();
    ASSERT_EQ(0, r);
    EXPECT_EQ(range(0, 150), units_of(out));
}

TEST_F(RTBufferTest, TimedReadThatTimesOutForgetsItsWaitAndStaleSignals) {
    std::vector<unsigned char> out(80, 0xEE);
    EXPECT_EQ(-3, buffer.ReadFromBufferWithTimeout(out.data(), 80, 0, 0.0, 10.0, kUnit, 1000));
    EXPECT_EQ(0u, buffer.WaitingReaders());
    // A write with nobody waiting signals nothing, so the next reader waits
    // for its own data.
    ASSERT_EQ(0, write(100, 5));
    std::thread writer([&] {
        if (!wait_for_reader(buffer, 1)) return;
        write(105, 5);
    });
    std::vector<unsigned char> later(80, 0xEE);
    int r = buffer.ReadFromBufferWithTimeout(later.data(), 80, 0, 100.0, 10.0, kUnit, kLongTimeout);
    writer.join();
    ASSERT_EQ(0, r);
    EXPECT_EQ(range(100, 110), units_of(later));
}

} // namespace
