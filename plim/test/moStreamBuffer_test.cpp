#include "moStreamBuffer.h"

#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FreshProcess.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"

namespace {

bool aligned32(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 32 == 0;
}

TEST(moStreamBuffer, CreateAlignsDataAndKeepsSizeAndGroup) {
    moStreamBufferGroup group;
    for (unsigned size : {0u, 1u, 31u, 33u, 4097u, 100000u}) {
        SCOPED_TRACE(size);
        moStreamBuffer buffer;
        ASSERT_EQ(0, buffer.Create(size, &group));
        EXPECT_TRUE(aligned32(buffer.GetPointer()));
        EXPECT_EQ(size, buffer.GetDataSize());
        EXPECT_EQ(&group, buffer.Group());
        EXPECT_EQ(1u, buffer.GetNumberOfSamples());
        EXPECT_EQ(0, buffer.GetDurationForData());
        EXPECT_EQ(0, buffer.WritingRefCount());
        // The whole usable size is ours to write.
        if (size) static_cast<unsigned char*>(buffer.GetPointer())[size - 1] = 0xA5;
    }
}

// Run in a child: caps the address space so that a 4 GB buffer cannot be had. A sanitizer's
// allocator has reserved terabytes for itself already; it is told instead to refuse more than
// 1 GB at once and answer null, as the system's allocator does (see the test).
void create_beyond_memory_and_exit() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    struct rlimit limit = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
#endif
    moStreamBuffer buffer;
    moStreamBufferGroup group;
    bool ok = buffer.Create(0xFFFFFF00u, nullptr) == -1024 &&
              group.CreateBuffers(3, 0xFFFFFF00u, false) == -1024 && group.BufferCount() == 0;
    std::_Exit(ok ? 0 : 1);
}

TEST(moStreamBuffer, CreateReportsOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child is this program again: it reads its sanitizer's options from here.
    LetSanitizerAllocatorsReturnNull();
    EXPECT_EXIT(create_beyond_memory_and_exit(), ::testing::ExitedWithCode(0), "");
}

struct Returns {
    std::atomic<int> count{0};
    moStreamBuffer* last = nullptr;
    unsigned freeAtCall = 0;
    moStreamBufferGroup* group = nullptr;
};

void count_return(moStreamBuffer* buffer, void* user) {
    auto* r = static_cast<Returns*>(user);
    r->last = buffer;
    if (r->group) r->freeAtCall = r->group->FreeBufferCount();
    r->count.fetch_add(1);
}

TEST(moStreamBuffer, ReturnsToGroupOnlyAfterLastWritingReference) {
    moStreamBufferGroup group;
    ASSERT_EQ(0, group.CreateBuffers(2, 128, false));
    Returns returns;
    returns.group = &group;
    group.SetBufferReturnFunction(count_return, &returns);

    moStreamBuffer* buffer = nullptr;
    ASSERT_EQ(0, group.GetBuffer(&buffer, false));
    for (int stream = 0; stream < 3; ++stream)
        buffer->AddWritingRef();
    EXPECT_EQ(2, buffer->ReleaseWriting());
    EXPECT_EQ(1, buffer->ReleaseWriting());
    EXPECT_EQ(0, returns.count.load());
    EXPECT_EQ(1u, group.FreeBufferCount());
    EXPECT_EQ(0, buffer->ReleaseWriting());
    EXPECT_EQ(1, returns.count.load());
    EXPECT_EQ(buffer, returns.last);
    EXPECT_EQ(2u, returns.freeAtCall) << "marked free before the return function runs";
}

TEST(moStreamBuffer, ReturnIfUntakenReturnsAtOnceButNotWhileHeld) {
    moStreamBufferGroup group;
    ASSERT_EQ(0, group.CreateBuffers(1, 64, false));
    Returns returns;
    group.SetBufferReturnFunction(count_return, &returns);
    moStreamBuffer* buffer = nullptr;

    ASSERT_EQ(0, group.GetBuffer(&buffer, false));
    EXPECT_EQ(0, buffer->ReturnToGroupIfWritingRefCountIsZero());
    EXPECT_EQ(1, returns.count.load());
    EXPECT_EQ(1u, group.FreeBufferCount());

    ASSERT_EQ(0, group.GetBuffer(&buffer, false));
    buffer->AddWritingRef();
    EXPECT_EQ(1, buffer->ReturnToGroupIfWritingRefCountIsZero());
    EXPECT_EQ(1, returns.count.load());
    EXPECT_EQ(0u, group.FreeBufferCount());
    EXPECT_EQ(0, buffer->ReleaseWriting());
    EXPECT_EQ(1u, group.FreeBufferCount());
}

TEST(moStreamBufferGroup, GetBufferInCreationOrderGrowsOnlyWhenAsked) {
    moStreamBufferGroup group;
    ASSERT_EQ(0, group.CreateBuffers(2, 1000, false));
    EXPECT_EQ(-22, group.GetBuffer(nullptr, true));

    moStreamBuffer* a = nullptr;
    moStreamBuffer* b = nullptr;
    moStreamBuffer* c = reinterpret_cast<moStreamBuffer*>(0x1);
    ASSERT_EQ(0, group.GetBuffer(&a, false));
    ASSERT_EQ(0, group.GetBuffer(&b, false));
    EXPECT_EQ(group.PeekBufferAt(0), a);
    EXPECT_EQ(group.PeekBufferAt(1), b);
    EXPECT_EQ(-1025, group.GetBuffer(&c, false));
    EXPECT_EQ(2u, group.BufferCount());

    ASSERT_EQ(0, group.GetBuffer(&c, true));
    EXPECT_EQ(3u, group.BufferCount());
    EXPECT_EQ(group.PeekBufferAt(2), c);
    EXPECT_EQ(1000u, c->GetDataSize());
    EXPECT_EQ(&group, c->Group());
    EXPECT_EQ(nullptr, group.PeekBufferAt(3));

    // A returned buffer is handed out again before any later one.
    a->ReturnToGroupIfWritingRefCountIsZero();
    moStreamBuffer* again = nullptr;
    ASSERT_EQ(0, group.GetBuffer(&again, false));
    EXPECT_EQ(a, again);
}

TEST(moStreamBufferGroup, CreateForFormatSizes) {
    struct Case {
        const char* name;
        unsigned kind;
        int width, height, bytesPerRow, colour;
        int bits, channels, rate;
        bool made;
        unsigned size;
    } cases[] = {
        {"video with row bytes", kMoVideo, 1280, 720, 5120, 0, 0, 0, 0, true, 3686400},
        {"video rows from colour space", kMoVideo, 720, 486, 0, static_cast<int>(z4CC("2vuy")), 0, 0, 0, true,
         1472u * 486u},
        {"audio one second", kMoAudio, 0, 0, 0, 0, 16, 2, 48000, true, 192000},
        {"other kind", z4CC("text"), 1280, 720, 5120, 0, 16, 2, 48000, true, 0},
        {"wrapping video size", kMoVideo, 100000, 100000, 400000, 0, 0, 0, 0, false, 0},
        {"negative height", kMoVideo, 1280, -720, 5120, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moMediaRecord format(static_cast<int>(c.kind));
        format.SetInt32(kMoWidth, c.width);
        format.SetInt32(kMoHeight, c.height);
        format.SetInt32(kMoBytesPerRow, c.bytesPerRow);
        format.SetInt32(kMoColourSpace, c.colour);
        format.SetInt32(kMoBitsPerSample, c.bits);
        format.SetInt32(kMoChannels, c.channels);
        format.SetInt32(kMoSampleRate, c.rate);
        std::unique_ptr<moStreamBufferGroup> group(moStreamBufferGroup::CreateForFormat(format, 2));
        ASSERT_EQ(c.made, group != nullptr);
        if (!group) continue;
        EXPECT_EQ(c.size, group->BufferSize());
        EXPECT_EQ(2u, group->BufferCount());
        EXPECT_EQ(c.size, group->PeekBufferAt(1)->GetDataSize());
    }
}

// Pages of a buffer made with touch exist before first use. Buffers this
// large come straight from fresh mappings, so untouched pages do not exist.
TEST(moStreamBufferGroup, TouchMakesEveryWholePageResident) {
    const unsigned size = 64u << 20;
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_EQ(4096, page);
    auto resident_pages = [&](moStreamBuffer* buffer) {
        auto start = reinterpret_cast<std::uintptr_t>(buffer->GetPointer());
        std::uintptr_t first = (start + page - 1) / page * page;
        std::uintptr_t last = (start + size) / page * page;
        std::vector<unsigned char> map((last - first) / page);
        if (mincore(reinterpret_cast<void*>(first), last - first, map.data()) != 0) return -1L;
        long n = 0;
        for (unsigned char m : map)
            n += m & 1;
        return n;
    };
    moStreamBufferGroup touched;
    ASSERT_EQ(0, touched.CreateBuffers(1, size, true));
    long whole = static_cast<long>(size / page) - 1;
    EXPECT_GE(resident_pages(touched.PeekBufferAt(0)), whole);

    moStreamBufferGroup untouched;
    ASSERT_EQ(0, untouched.CreateBuffers(1, size, false));
    EXPECT_LT(resident_pages(untouched.PeekBufferAt(0)), whole / 2);
}

// Streams release the same buffer from their own threads: it must come back
// exactly once per frame.
TEST(moStreamBufferGroup, ConcurrentReleasesReturnEachFrameOnce) {
    moStreamBufferGroup group;
    ASSERT_EQ(0, group.CreateBuffers(1, 256, false));
    Returns returns;
    group.SetBufferReturnFunction(count_return, &returns);

    constexpr int kFrames = 500;
    constexpr int kStreams = 4;
    for (int frame = 0; frame < kFrames; ++frame) {
        moStreamBuffer* buffer = nullptr;
        ASSERT_EQ(0, group.GetBuffer(&buffer, false)) << "frame " << frame << " never came back";
        for (int s = 0; s < kStreams; ++s)
            buffer->AddWritingRef();
        std::vector<std::thread> streams;
        for (int s = 0; s < kStreams; ++s)
            streams.emplace_back([buffer] { buffer->ReleaseWriting(); });
        for (auto& t : streams)
            t.join();
    }
    EXPECT_EQ(kFrames, returns.count.load());
    EXPECT_EQ(1u, group.BufferCount());
}

} // namespace
