#include "corevideo/pxPixelBuffer.h"
#include "corevideo/pxSurface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

pxSurfaceRef MakeSurface(int width = 8, int height = 4, uint32_t format = pxFormatBGRA) {
    pxSurfaceRef surface = nullptr;
    EXPECT_EQ(pxOK, pxSurfaceCreate(width, height, format, &surface));
    return surface;
}

TEST(pxSurface, LookupFindsLiveSurfacesWithAReference) {
    pxSurfaceRef surface = MakeSurface();
    ASSERT_NE(nullptr, surface);
    const uint32_t id = pxSurfaceGetID(surface);
    EXPECT_NE(0u, id);

    pxSurfaceRef found = pxSurfaceLookup(id);
    EXPECT_EQ(surface, found);
    EXPECT_EQ(2, pxSurfaceGetRetainCount(surface));
    pxSurfaceRelease(found);

    pxSurfaceRelease(surface);
    EXPECT_EQ(nullptr, pxSurfaceLookup(id));
    EXPECT_EQ(nullptr, pxSurfaceLookup(0));
}

TEST(pxSurface, IdsAreNotReusedWhileTheSurfaceLives) {
    pxSurfaceRef keeper = MakeSurface();
    std::set<uint32_t> seen{pxSurfaceGetID(keeper)};
    for (int i = 0; i < 50; ++i) {
        pxSurfaceRef other = MakeSurface(2, 2);
        EXPECT_TRUE(seen.insert(pxSurfaceGetID(other)).second);
        pxSurfaceRelease(other);
    }
    EXPECT_EQ(keeper, pxSurfaceLookup(pxSurfaceGetID(keeper)));
    pxSurfaceRelease(keeper);
    pxSurfaceRelease(keeper);
}

TEST(pxSurface, SeedRisesOnlyWhenAWritableLockEnds) {
    pxSurfaceRef surface = MakeSurface();
    uint32_t seed = 99;
    EXPECT_EQ(nullptr, pxSurfaceGetBaseAddress(surface));
    EXPECT_EQ(pxErrNotLocked, pxSurfaceUnlock(surface, 0, &seed));
    EXPECT_EQ(99u, seed);

    ASSERT_EQ(pxOK, pxSurfaceLock(surface, pxLockReadOnly, &seed));
    const uint32_t start = seed;
    EXPECT_NE(nullptr, pxSurfaceGetBaseAddress(surface));
    // A writable unlock cannot undo a read-only lock.
    EXPECT_EQ(pxErrNotLocked, pxSurfaceUnlock(surface, 0, nullptr));
    ASSERT_EQ(pxOK, pxSurfaceUnlock(surface, pxLockReadOnly, &seed));
    EXPECT_EQ(start, seed);
    EXPECT_FALSE(pxSurfaceIsLocked(surface));

    ASSERT_EQ(pxOK, pxSurfaceLock(surface, 0, nullptr));
    static_cast<unsigned char*>(pxSurfaceGetBaseAddress(surface))[0] = 1;
    ASSERT_EQ(pxOK, pxSurfaceUnlock(surface, 0, &seed));
    EXPECT_EQ(start + 1, seed);
    EXPECT_EQ(start + 1, pxSurfaceGetSeed(surface));
    EXPECT_EQ(nullptr, pxSurfaceGetBaseAddress(surface));
    pxSurfaceRelease(surface);
}

TEST(pxSurface, UseCountNeverGoesBelowZero) {
    pxSurfaceRef surface = MakeSurface();
    EXPECT_FALSE(pxSurfaceIsInUse(surface));
    pxSurfaceIncrementUseCount(surface);
    pxSurfaceIncrementUseCount(surface);
    EXPECT_EQ(2, pxSurfaceGetUseCount(surface));
    pxSurfaceDecrementUseCount(surface);
    pxSurfaceDecrementUseCount(surface);
    pxSurfaceDecrementUseCount(surface);
    EXPECT_EQ(0, pxSurfaceGetUseCount(surface));
    pxSurfaceRelease(surface);
}

TEST(pxSurface, AnotherMappingOfItsDescriptorSeesThePixels) {
    pxSurfaceRef surface = MakeSurface(16, 16, pxFormat420v);
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(2, pxSurfaceGetPlaneCount(surface));
    pxSurfaceRef mapped = nullptr;
    ASSERT_EQ(pxOK, pxSurfaceCreateWithFileDescriptor(pxSurfaceGetFileDescriptor(surface), 16, 16,
                                                      pxFormat420v, &mapped));
    EXPECT_NE(pxSurfaceGetID(surface), pxSurfaceGetID(mapped));
    EXPECT_NE(pxSurfaceGetFileDescriptor(surface), pxSurfaceGetFileDescriptor(mapped)); // its own copy

    pxSurfaceLock(surface, 0, nullptr);
    pxSurfaceLock(mapped, pxLockReadOnly, nullptr);
    auto* chroma = static_cast<unsigned char*>(pxSurfaceGetBaseAddressOfPlane(surface, 1));
    chroma[pxSurfaceGetBytesPerRowOfPlane(surface, 1) * 7 + 15] = 0xC3;
    auto* seen = static_cast<unsigned char*>(pxSurfaceGetBaseAddressOfPlane(mapped, 1));
    EXPECT_EQ(0xC3, seen[pxSurfaceGetBytesPerRowOfPlane(mapped, 1) * 7 + 15]);
    pxSurfaceUnlock(mapped, pxLockReadOnly, nullptr);
    pxSurfaceUnlock(surface, 0, nullptr);

    // The mapping outlives the surface it came from.
    pxSurfaceRelease(surface);
    pxSurfaceLock(mapped, pxLockReadOnly, nullptr);
    EXPECT_EQ(0xC3, static_cast<unsigned char*>(pxSurfaceGetBaseAddressOfPlane(
                        mapped, 1))[pxSurfaceGetBytesPerRowOfPlane(mapped, 1) * 7 + 15]);
    pxSurfaceUnlock(mapped, pxLockReadOnly, nullptr);
    pxSurfaceRelease(mapped);
}

TEST(pxSurface, DescriptorsThatCannotHoldThePictureAreRefused) {
    pxSurfaceRef surface = MakeSurface(8, 8);
    pxSurfaceRef mapped = nullptr;
    // The sender claims a larger picture than its memory holds.
    EXPECT_EQ(pxErrInvalidArgument, pxSurfaceCreateWithFileDescriptor(pxSurfaceGetFileDescriptor(surface), 64,
                                                                      64, pxFormatBGRA, &mapped));
    EXPECT_EQ(pxErrInvalidArgument, pxSurfaceCreateWithFileDescriptor(-1, 8, 8, pxFormatBGRA, &mapped));
    EXPECT_EQ(pxErrUnsupportedFormat, pxSurfaceCreateWithFileDescriptor(pxSurfaceGetFileDescriptor(surface),
                                                                        8, 8, pxFourCC("ARGB"), &mapped));

    // A memfd that could still be truncated under us is not mapped.
    const int loose = memfd_create("loose", MFD_CLOEXEC);
    ASSERT_GE(loose, 0);
    ASSERT_EQ(0, ftruncate(loose, 1 << 16));
    EXPECT_EQ(pxErrInvalidArgument, pxSurfaceCreateWithFileDescriptor(loose, 8, 8, pxFormatBGRA, &mapped));
    close(loose);

    // A pipe is not memory at all.
    int pipes[2];
    ASSERT_EQ(0, pipe(pipes));
    EXPECT_EQ(pxErrInvalidArgument, pxSurfaceCreateWithFileDescriptor(pipes[0], 8, 8, pxFormatBGRA, &mapped));
    close(pipes[0]);
    close(pipes[1]);
    EXPECT_EQ(nullptr, mapped);
    pxSurfaceRelease(surface);
}

TEST(pxSurface, ABufferOverASurfaceLocksTheSurface) {
    pxSurfaceRef surface = MakeSurface(4, 4, pxFormat2vuy);
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreateWithSurface(surface, &buffer));
    EXPECT_EQ(surface, pxBufferGetSurface(buffer));
    EXPECT_EQ(pxSurfaceGetFileDescriptor(surface), pxBufferGetFileDescriptor(buffer));
    EXPECT_EQ(pxSurfaceGetBytesPerRow(surface), pxBufferGetBytesPerRow(buffer));
    const uint32_t seed = pxSurfaceGetSeed(surface);

    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(buffer, 0));
    EXPECT_TRUE(pxSurfaceIsLocked(surface));
    EXPECT_EQ(pxSurfaceGetBaseAddress(surface), pxBufferGetBaseAddress(buffer));
    // Options that match no lock of the surface leave the buffer locked.
    EXPECT_EQ(pxErrNotLocked, pxBufferUnlockBaseAddress(buffer, pxLockReadOnly));
    EXPECT_TRUE(pxBufferIsLocked(buffer));
    ASSERT_EQ(pxOK, pxBufferUnlockBaseAddress(buffer, 0));
    EXPECT_EQ(seed + 1, pxSurfaceGetSeed(surface));

    // The buffer keeps the surface alive.
    const uint32_t id = pxSurfaceGetID(surface);
    pxSurfaceRelease(surface);
    pxSurfaceRef found = pxSurfaceLookup(id);
    EXPECT_EQ(surface, found);
    pxSurfaceRelease(found);
    pxBufferRelease(buffer);
    EXPECT_EQ(nullptr, pxSurfaceLookup(id));
}

TEST(pxSurface, LookupsRacingTheLastReleaseNeverReviveASurface) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> latest{0};
    std::atomic<int> found{0};
    std::thread looker([&] {
        while (!stop.load()) {
            const uint32_t id = latest.load();
            if (pxSurfaceRef surface = pxSurfaceLookup(id)) {
                // The surface must be whole while we hold it.
                EXPECT_EQ(id, pxSurfaceGetID(surface));
                EXPECT_EQ(2, pxSurfaceGetWidth(surface));
                ++found;
                pxSurfaceRelease(surface);
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        pxSurfaceRef surface = MakeSurface(2, 2);
        latest = pxSurfaceGetID(surface);
        pxSurfaceRelease(surface);
    }
    stop = true;
    looker.join();
    EXPECT_EQ(nullptr, pxSurfaceLookup(latest.load()));
}

} // namespace
