#include "corevideo/pxMemory.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

struct LayoutCase {
    uint32_t format;
    int width;
    int height;
    int planeCount;
    int rowBytes[3]; // packed, alignment 1
    int planeHeights[3];
};

// Row sizes worked out by hand from each format's sample layout.
const LayoutCase kLayouts[] = {
    {pxFormatBGRA, 3, 2, 1, {12}, {2}},
    {pxFormatRGBA, 1, 1, 1, {4}, {1}},
    {pxFormat2vuy, 5, 3, 1, {12}, {3}}, // odd width: the last pair is whole
    {pxFormatYuvs, 4, 1, 1, {8}, {1}},
    {pxFormatV210, 48, 2, 1, {128}, {2}}, // one block of 48 pixels
    {pxFormatV210, 49, 1, 1, {256}, {1}}, // a second block for one more pixel
    {pxFormat420v, 5, 5, 2, {5, 6}, {5, 3}},
    {pxFormat420f, 4, 4, 2, {4, 4}, {4, 2}},
    {pxFormatX420, 3, 3, 2, {6, 8}, {3, 2}},
    {pxFormatY420, 5, 3, 3, {5, 3, 3}, {3, 2, 2}},
    {pxFormatF420, 2, 2, 3, {2, 1, 1}, {2, 1, 1}},
};

TEST(pxFormat, LayoutsFollowTheSampleStructure) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.format >> 24)) + static_cast<char>(c.format >> 16) +
                     static_cast<char>(c.format >> 8) + static_cast<char>(c.format));
        pxLayout packed;
        ASSERT_EQ(pxOK, pxFormatGetLayout(c.format, c.width, c.height, 1, &packed));
        ASSERT_EQ(c.planeCount, packed.planeCount);
        ASSERT_EQ(c.planeCount > 1, pxFormatIsPlanar(c.format));
        size_t expected = 0;
        for (int p = 0; p < c.planeCount; ++p) {
            EXPECT_EQ(c.rowBytes[p], packed.planes[p].bytesPerRow) << "plane " << p;
            EXPECT_EQ(c.planeHeights[p], packed.planes[p].height) << "plane " << p;
            EXPECT_EQ(expected, packed.planes[p].offset) << "plane " << p;
            expected += static_cast<size_t>(c.rowBytes[p]) * c.planeHeights[p];
        }
        EXPECT_EQ(expected, packed.dataSize);

        // Aligned rows: each plane starts on the alignment and its rows are multiples of it.
        pxLayout aligned;
        ASSERT_EQ(pxOK, pxFormatGetLayout(c.format, c.width, c.height, 64, &aligned));
        for (int p = 0; p < c.planeCount; ++p) {
            EXPECT_EQ(0, aligned.planes[p].bytesPerRow % 64);
            EXPECT_GE(aligned.planes[p].bytesPerRow, c.rowBytes[p]);
            EXPECT_EQ(0u, aligned.planes[p].offset % 64);
            if (p > 0) {
                EXPECT_GE(aligned.planes[p].offset,
                          aligned.planes[p - 1].offset +
                              static_cast<size_t>(aligned.planes[p - 1].bytesPerRow) *
                                  aligned.planes[p - 1].height);
            }
        }
    }
}

TEST(pxFormat, ImpossibleSizesAndUnknownFormatsAreRefused) {
    pxLayout layout;
    EXPECT_EQ(pxErrUnsupportedFormat, pxFormatGetLayout(pxFourCC("ARGB"), 16, 16, 1, &layout));
    const struct {
        int width, height, alignment;
    } bad[] = {
        {0, 16, 1},  {16, 0, 1},  {-1, 16, 1},   {pxMaximumSide + 1, 16, 1}, {16, pxMaximumSide + 1, 1},
        {16, 16, 0}, {16, 16, 3}, {16, 16, 8192}};
    for (const auto& b : bad)
        EXPECT_EQ(pxErrInvalidArgument,
                  pxFormatGetLayout(pxFormatBGRA, b.width, b.height, b.alignment, &layout))
            << b.width << "x" << b.height << " align " << b.alignment;
    // The largest sides in the widest format pass 1 GiB but stay below the limit.
    ASSERT_EQ(pxOK, pxFormatGetLayout(pxFormatBGRA, pxMaximumSide, pxMaximumSide, 64, &layout));
    EXPECT_EQ(size_t{pxMaximumSide} * pxMaximumSide * 4, layout.dataSize);
    EXPECT_EQ(0, pxFormatGetMinimumBytesPerRow(pxFormat420v, 2, 16)); // no third plane
}

TEST(pxBuffer, OwnMemoryIsReachableOnlyWhileLocked) {
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreate(7, 3, pxFormatBGRA, &buffer));
    EXPECT_EQ(7, pxBufferGetWidth(buffer));
    EXPECT_EQ(3, pxBufferGetHeight(buffer));
    EXPECT_EQ(pxFormatBGRA, pxBufferGetPixelFormat(buffer));
    EXPECT_EQ(64, pxBufferGetBytesPerRow(buffer));
    EXPECT_EQ(size_t{64 * 3}, pxBufferGetDataSize(buffer));
    EXPECT_EQ(-1, pxBufferGetFileDescriptor(buffer));
    EXPECT_EQ(nullptr, pxBufferGetBaseAddress(buffer));
    EXPECT_EQ(pxErrNotLocked, pxBufferUnlockBaseAddress(buffer, 0));

    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(buffer, 0));
    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(buffer, pxLockReadOnly));
    auto* base = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(base) % 64);
    std::memset(base, 0xAB, pxBufferGetDataSize(buffer)); // the whole picture is ours to write
    EXPECT_EQ(pxOK, pxBufferUnlockBaseAddress(buffer, pxLockReadOnly));
    EXPECT_EQ(base, pxBufferGetBaseAddress(buffer)); // still locked once
    EXPECT_EQ(pxOK, pxBufferUnlockBaseAddress(buffer, 0));
    EXPECT_EQ(nullptr, pxBufferGetBaseAddress(buffer));
    pxBufferRelease(buffer);
}

TEST(pxBuffer, PlanarPlanesDoNotOverlap) {
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreate(33, 17, pxFormatY420, &buffer));
    ASSERT_EQ(3, pxBufferGetPlaneCount(buffer));
    ASSERT_TRUE(pxBufferIsPlanar(buffer));
    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(buffer, 0));
    EXPECT_EQ(pxBufferGetBaseAddressOfPlane(buffer, 0), pxBufferGetBaseAddress(buffer));
    EXPECT_EQ(nullptr, pxBufferGetBaseAddressOfPlane(buffer, 3));
    EXPECT_EQ(nullptr, pxBufferGetBaseAddressOfPlane(buffer, -1));
    // Fill each plane with its own value, then check none spilled into another.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(p == 0 ? 33 : 17, pxBufferGetWidthOfPlane(buffer, p));
        EXPECT_EQ(p == 0 ? 17 : 9, pxBufferGetHeightOfPlane(buffer, p));
        std::memset(pxBufferGetBaseAddressOfPlane(buffer, p), p + 1,
                    static_cast<size_t>(pxBufferGetBytesPerRowOfPlane(buffer, p)) *
                        pxBufferGetHeightOfPlane(buffer, p));
    }
    for (int p = 0; p < 3; ++p) {
        const auto* bytes = static_cast<unsigned char*>(pxBufferGetBaseAddressOfPlane(buffer, p));
        const size_t size = static_cast<size_t>(pxBufferGetBytesPerRowOfPlane(buffer, p)) *
                            pxBufferGetHeightOfPlane(buffer, p);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(p + 1, bytes[i]) << "plane " << p << " byte " << i;
        EXPECT_LE(bytes + size,
                  static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer)) + pxBufferGetDataSize(buffer));
    }
    pxBufferUnlockBaseAddress(buffer, 0);
    pxBufferRelease(buffer);
}

TEST(pxBuffer, SharedMemoryIsAMemfdAnotherMappingSees) {
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreateShared(16, 4, pxFormat2vuy, &buffer));
    const int fd = pxBufferGetFileDescriptor(buffer);
    ASSERT_GE(fd, 0);
    const size_t size = pxBufferGetDataSize(buffer);
    void* other = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(MAP_FAILED, other);
    ASSERT_EQ(pxOK, pxBufferLockBaseAddress(buffer, 0));
    auto* base = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
    EXPECT_EQ(0, base[0]); // a new memfd is zero-filled
    base[size - 1] = 0x5A;
    EXPECT_EQ(0x5A, static_cast<unsigned char*>(other)[size - 1]);
    pxBufferUnlockBaseAddress(buffer, 0);
    munmap(other, size);
    pxBufferRelease(buffer);
}

struct ReleaseLog {
    std::atomic<int> calls{0};
    void* bytes = nullptr;
};

void LogRelease(void* context, void* bytes) {
    auto* log = static_cast<ReleaseLog*>(context);
    log->bytes = bytes;
    ++log->calls;
}

TEST(pxBuffer, WrappedBytesGoBackThroughTheCallbackOnce) {
    std::vector<unsigned char> pixels(40 * 3);
    ReleaseLog log;
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK,
              pxBufferCreateWithBytes(8, 3, pxFormatBGRA, pixels.data(), 40, LogRelease, &log, &buffer));
    EXPECT_EQ(40, pxBufferGetBytesPerRow(buffer));
    EXPECT_EQ(size_t{120}, pxBufferGetDataSize(buffer));
    pxBufferLockBaseAddress(buffer, 0);
    EXPECT_EQ(pixels.data(), pxBufferGetBaseAddress(buffer));
    pxBufferUnlockBaseAddress(buffer, 0);
    pxBufferRetain(buffer);
    pxBufferRelease(buffer);
    EXPECT_EQ(0, log.calls);
    pxBufferRelease(buffer);
    EXPECT_EQ(1, log.calls);
    EXPECT_EQ(pixels.data(), log.bytes);
}

TEST(pxBuffer, RefusedWrapsStillGiveTheBytesBack) {
    unsigned char bytes[64] = {};
    struct Case {
        const char* what;
        int width, height;
        uint32_t format;
        int rowBytes;
        int expected;
    } cases[] = {
        {"row shorter than the format needs", 8, 2, pxFormatBGRA, 31, pxErrInvalidArgument},
        {"negative row", 8, 2, pxFormatBGRA, -32, pxErrInvalidArgument},
        {"zero height", 8, 0, pxFormatBGRA, 32, pxErrInvalidArgument},
        {"unknown format", 8, 2, pxFourCC("ARGB"), 32, pxErrUnsupportedFormat},
        {"planar format through the packed call", 8, 2, pxFormat420v, 8, pxErrInvalidArgument},
        {"rows beyond the size limit", 2, pxMaximumSide, pxFormatBGRA, 0x7FFFFFFF, pxErrInvalidArgument},
    };
    for (const Case& c : cases) {
        ReleaseLog log;
        pxBufferRef buffer = nullptr;
        EXPECT_EQ(c.expected, pxBufferCreateWithBytes(c.width, c.height, c.format, bytes, c.rowBytes,
                                                      LogRelease, &log, &buffer))
            << c.what;
        EXPECT_EQ(nullptr, buffer) << c.what;
        EXPECT_EQ(1, log.calls) << c.what;
    }
}

TEST(pxBuffer, PlanarWrapKeepsEachPlanesAddressAndRows) {
    std::vector<unsigned char> luma(10 * 4), chroma(12 * 2);
    void* const planes[2] = {luma.data(), chroma.data()};
    const int rows[2] = {10, 12};
    ReleaseLog log;
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK,
              pxBufferCreateWithPlanarBytes(9, 4, pxFormat420v, 2, planes, rows, LogRelease, &log, &buffer));
    pxBufferLockBaseAddress(buffer, pxLockReadOnly);
    EXPECT_EQ(luma.data(), pxBufferGetBaseAddressOfPlane(buffer, 0));
    EXPECT_EQ(chroma.data(), pxBufferGetBaseAddressOfPlane(buffer, 1));
    EXPECT_EQ(12, pxBufferGetBytesPerRowOfPlane(buffer, 1));
    pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    pxBufferRelease(buffer);
    EXPECT_EQ(luma.data(), log.bytes);

    // A missing plane or a wrong plane count is refused.
    const int three[3] = {10, 12, 12};
    void* const missing[2] = {luma.data(), nullptr};
    EXPECT_EQ(pxErrInvalidArgument,
              pxBufferCreateWithPlanarBytes(9, 4, pxFormat420v, 2, missing, rows, nullptr, nullptr, &buffer));
    EXPECT_EQ(pxErrInvalidArgument,
              pxBufferCreateWithPlanarBytes(9, 4, pxFormat420v, 3, planes, three, nullptr, nullptr, &buffer));
}

TEST(pxBuffer, AttachmentsReplaceRemoveAndPropagate) {
    pxBufferRef source = nullptr, destination = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreate(2, 2, pxFormatRGBA, &source));
    ASSERT_EQ(pxOK, pxBufferCreate(2, 2, pxFormatRGBA, &destination));
    ASSERT_EQ(pxOK, pxBufferSetAttachment(source, "colour", "709", 3, pxAttachmentShouldPropagate));
    ASSERT_EQ(pxOK, pxBufferSetAttachment(source, "colour", "2020", 4, pxAttachmentShouldPropagate));
    ASSERT_EQ(pxOK, pxBufferSetAttachment(source, "frame", "\x00\x01", 2, pxAttachmentShouldNotPropagate));
    EXPECT_EQ(2, pxBufferGetAttachmentCount(source));

    std::string value;
    int mode = -1;
    ASSERT_EQ(pxOK, pxBufferCopyAttachment(source, "frame", &value, &mode));
    EXPECT_EQ(std::string("\x00\x01", 2), value);
    EXPECT_EQ(pxAttachmentShouldNotPropagate, mode);

    ASSERT_EQ(pxOK, pxBufferPropagateAttachments(source, destination));
    EXPECT_EQ(1, pxBufferGetAttachmentCount(destination));
    ASSERT_EQ(pxOK, pxBufferCopyAttachment(destination, "colour", &value, &mode));
    EXPECT_EQ("2020", value);
    EXPECT_EQ(pxErrNotFound, pxBufferCopyAttachment(destination, "frame", &value, nullptr));

    EXPECT_EQ(pxOK, pxBufferRemoveAttachment(source, "colour"));
    EXPECT_EQ(pxErrNotFound, pxBufferRemoveAttachment(source, "colour"));
    pxBufferRemoveAllAttachments(source);
    EXPECT_EQ(0, pxBufferGetAttachmentCount(source));
    EXPECT_EQ(pxErrInvalidArgument, pxBufferSetAttachment(source, nullptr, "x", 1, 0));
    EXPECT_EQ(pxErrInvalidArgument, pxBufferSetAttachment(source, "k", nullptr, 1, 0));
    pxBufferRelease(source);
    pxBufferRelease(destination);
}

TEST(pxBuffer, SharedBetweenThreadsItEndsExactlyOnce) {
    std::vector<unsigned char> pixels(16);
    ReleaseLog log;
    pxBufferRef buffer = nullptr;
    ASSERT_EQ(pxOK, pxBufferCreateWithBytes(2, 2, pxFormatBGRA, pixels.data(), 8, LogRelease, &log, &buffer));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        pxBufferRetain(buffer);
        threads.emplace_back([buffer, t] {
            for (int i = 0; i < 2000; ++i) {
                pxBufferRetain(buffer);
                pxBufferLockBaseAddress(buffer, pxLockReadOnly);
                pxBufferSetAttachment(buffer, "k", &t, sizeof t, 0);
                pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
                pxBufferRelease(buffer);
            }
            pxBufferRelease(buffer);
        });
    }
    pxBufferRelease(buffer);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, log.calls);
}

} // namespace

// Picture-sized blocks never come from the heap, however many were freed
// before (freeing one raises the allocator's own mapping threshold): the heap
// would keep fragments of them and a long show would grow. Small blocks are
// aligned as well.
TEST(pxMemory, PictureSizedBlocksAreMappingsOfTheirOwn) {
    const size_t picture = 1920 * 1080 * 2;
    for (int round = 0; round < 3; ++round) {
        const long long before = static_cast<long long>(mallinfo2().uordblks);
        unsigned char* block = pxAllocateBlock(picture);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % pxRowAlignment, 0u);
        std::memset(block, 0xAB, picture);
        EXPECT_LT(static_cast<long long>(mallinfo2().uordblks) - before, static_cast<long long>(picture / 2))
            << "round " << round << ": the picture came from the heap";
        pxFreeBlock(block);
    }
    for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{70000}}) {
        unsigned char* block = pxAllocateBlock(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % pxRowAlignment, 0u) << size;
        std::memset(block, 0, size);
        pxFreeBlock(block);
    }
    pxFreeBlock(nullptr);
}

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// A picture-sized block given back is the next block of its size: writing a frame into it faults
// in no page again. Blocks of other sizes are not handed out for it, and what is kept stays
// bounded however many blocks come back.
TEST(pxMemory, GivenBackPicturesAreTakenAgainWithTheirPagesInPlace) {
    const size_t picture = 1920 * 1080 * 4, other = 1280 * 720 * 4;
    const long pages = static_cast<long>(picture / 4096);
    unsigned char* first = pxAllocateBlock(picture);
    ASSERT_NE(first, nullptr);
    long before = MinorFaults();
    std::memset(first, 0x11, picture);
    EXPECT_GT(MinorFaults() - before, pages / 2) << "a new mapping faults its pages in";
    pxFreeBlock(first);

    unsigned char* small = pxAllocateBlock(other);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, first) << "a block of another size";
    unsigned char* again = pxAllocateBlock(picture);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, first);
    before = MinorFaults();
    std::memset(again, 0x22, picture);
    EXPECT_LT(MinorFaults() - before, pages / 16) << "the pages were in place";
    pxFreeBlock(again);
    pxFreeBlock(small);

    // Many large blocks at once, all given back: only so much is kept.
    std::vector<unsigned char*> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(pxAllocateBlock(3840 * 2160 * 4));
        ASSERT_NE(many.back(), nullptr);
        many.back()[0] = 1;
    }
    for (unsigned char* block : many)
        pxFreeBlock(block);
    EXPECT_LE(pxKeptBlockBytes(), size_t(768) << 20);
    EXPECT_GT(pxKeptBlockBytes(), size_t(0));
}

// Threads taking and giving back blocks at once each get a block of their own.
TEST(pxMemory, ThreadsTakeAndGiveBackBlocksAtOnce) {
    const size_t picture = 1280 * 720 * 2;
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                unsigned char* block = pxAllocateBlock(picture);
                if (block == nullptr) {
                    ++overlaps;
                    continue;
                }
                std::memset(block, t + 1, picture);
                for (size_t k = 0; k < picture; k += 4096)
                    if (block[k] != t + 1) ++overlaps;
                pxFreeBlock(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
}
