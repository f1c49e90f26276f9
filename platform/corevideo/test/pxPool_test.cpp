#include "corevideo/pxPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(pxPool, ReturnedBuffersServeTheNextRequestOfTheSameKind) {
    pxPoolRef pool = pxPoolCreate(0, 0);
    ASSERT_NE(nullptr, pool);
    pxBufferRef first = nullptr, second = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 64, 32, pxFormatBGRA, &first));
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 64, 32, pxFormatBGRA, &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(2, pxPoolGetBufferCount(pool));
    pxBufferSetAttachment(second, "old", "x", 1, pxAttachmentShouldPropagate);
    pxBufferRelease(first);
    pxBufferRelease(second);
    EXPECT_EQ(2, pxPoolGetIdleCount(pool));

    // Another kind is made new; the same kind gets the most recent one back, cleaned.
    pxBufferRef other = nullptr, again = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 64, 32, pxFormat2vuy, &other));
    EXPECT_NE(first, other);
    EXPECT_NE(second, other);
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 64, 32, pxFormatBGRA, &again));
    EXPECT_EQ(second, again);
    EXPECT_EQ(1, pxBufferGetRetainCount(again));
    EXPECT_EQ(0, pxBufferGetAttachmentCount(again));
    EXPECT_EQ(3, pxPoolGetBufferCount(pool));

    pxBufferRelease(other);
    pxBufferRelease(again);
    pxPoolFlush(pool);
    EXPECT_EQ(0, pxPoolGetIdleCount(pool));
    EXPECT_EQ(0, pxPoolGetBufferCount(pool));
    pxPoolRelease(pool);
}

// A pool of surfaces: each buffer shows a surface of its own that another
// user finds by id, and the surface comes back with its buffer.
TEST(pxPool, SurfacePoolsHandOutBuffersOverSurfaces) {
    pxPoolRef pool = pxPoolCreate(0, pxPoolSurfaces);
    pxBufferRef first = nullptr, second = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 33, 7, pxFormatBGRA, &first));
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 33, 7, pxFormatBGRA, &second));
    pxSurfaceRef surface = pxBufferGetSurface(first);
    ASSERT_NE(nullptr, surface);
    EXPECT_NE(surface, pxBufferGetSurface(second));
    EXPECT_EQ(33, pxSurfaceGetWidth(surface));
    EXPECT_GE(pxBufferGetFileDescriptor(first), 0);
    // What is written through the buffer is the surface's, and raises its seed.
    const uint32_t seed = pxSurfaceGetSeed(surface);
    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(first, 0));
    static_cast<unsigned char*>(pxBufferGetBaseAddress(first))[pxBufferGetBytesPerRow(first) * 6 + 4 * 32] =
        0xA5;
    ASSERT_EQ(pxOK, pxBufferUnlockBaseAddress(first, 0));
    EXPECT_NE(seed, pxSurfaceGetSeed(surface));
    pxSurfaceRef found = pxSurfaceLookup(pxSurfaceGetID(surface));
    ASSERT_EQ(surface, found);
    ASSERT_EQ(pxOK, pxSurfaceLock(found, pxLockReadOnly, nullptr));
    EXPECT_EQ(0xA5, static_cast<unsigned char*>(
                        pxSurfaceGetBaseAddress(found))[pxSurfaceGetBytesPerRow(found) * 6 + 4 * 32]);
    pxSurfaceUnlock(found, pxLockReadOnly, nullptr);
    pxSurfaceRelease(found);

    const uint32_t id = pxSurfaceGetID(surface);
    pxBufferRelease(first);
    pxBufferRelease(second);
    pxBufferRef again = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 33, 7, pxFormatBGRA, &again));
    EXPECT_NE(nullptr, pxBufferGetSurface(again));
    pxBufferRelease(again);
    // Flushed, the surfaces are gone from the registry.
    pxPoolFlush(pool);
    pxSurfaceRef gone = pxSurfaceLookup(id);
    EXPECT_EQ(nullptr, gone);
    pxSurfaceRelease(gone);
    pxPoolRelease(pool);
}

TEST(pxPool, TheLimitDropsARestingBufferOrRefuses) {
    pxPoolRef pool = pxPoolCreate(2, 0);
    pxBufferRef a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 8, 8, pxFormatBGRA, &a));
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 8, 8, pxFormatBGRA, &b));
    EXPECT_EQ(pxErrPoolExhausted, pxPoolCreateBuffer(pool, 8, 8, pxFormatBGRA, &c));
    EXPECT_EQ(nullptr, c);
    pxBufferRelease(a);
    // The resting one is of another size: it makes room for the new one.
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 16, 16, pxFormatBGRA, &c));
    EXPECT_EQ(16, pxBufferGetWidth(c));
    EXPECT_EQ(2, pxPoolGetBufferCount(pool));
    EXPECT_EQ(0, pxPoolGetIdleCount(pool));
    // Bad sizes fail without using up a place.
    pxBufferRelease(b);
    pxBufferRef bad = nullptr;
    EXPECT_EQ(pxErrInvalidArgument, pxPoolCreateBuffer(pool, 0, 8, pxFormatBGRA, &bad));
    EXPECT_EQ(pxErrUnsupportedFormat, pxPoolCreateBuffer(pool, 8, 8, pxFourCC("ARGB"), &bad));
    EXPECT_EQ(2, pxPoolGetBufferCount(pool));
    EXPECT_EQ(nullptr, pxPoolCreate(-1, 0));
    pxBufferRelease(c);
    pxPoolRelease(pool);
}

TEST(pxPool, OutstandingBuffersKeepThePoolAlive) {
    pxPoolRef pool = pxPoolCreate(0, pxPoolSharedMemory);
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxPoolCreateBuffer(pool, 4, 4, pxFormatY420, &buffer));
    EXPECT_GE(pxBufferGetFileDescriptor(buffer), 0);
    pxPoolRetain(pool);
    pxPoolRelease(pool);
    pxPoolRelease(pool); // the owner lets go; the buffer still holds the pool
    EXPECT_EQ(1, pxPoolGetBufferCount(pool));
    pxBufferRelease(buffer); // returns to the pool, which then ends with it
}

TEST(pxPool, ThreadsTakingAndReturningNeverShareABuffer) {
    pxPoolRef pool = pxPoolCreate(6, 0);
    std::atomic<int> exhausted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                pxBufferRef buffer = nullptr;
                const int result = pxPoolCreateBuffer(pool, 8, 8 + (i % 2), pxFormatBGRA, &buffer);
                if (result == pxErrPoolExhausted) {
                    ++exhausted;
                    continue;
                }
                ASSERT_EQ(pxOK, result);
                // While we hold it nobody else may: our mark must survive.
                pxBufferLockBaseAddress(buffer, 0);
                auto* base = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
                base[0] = static_cast<unsigned char>(t);
                std::this_thread::yield();
                EXPECT_EQ(t, base[0]);
                pxBufferUnlockBaseAddress(buffer, 0);
                pxBufferRelease(buffer);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(pxPoolGetBufferCount(pool), 6);
    EXPECT_EQ(pxPoolGetBufferCount(pool), pxPoolGetIdleCount(pool));
    pxPoolRelease(pool);
}

} // namespace
