#include "zBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

bool Aligned32(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 31) == 0;
}

void Fill(zBuffer& b) {
    for (unsigned i = 0; i < b.GetSize(); ++i)
        b.GetData()[i] = (unsigned char)(i * 7 + 1);
}

bool HoldsPattern(const zBuffer& b, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (b.GetData()[i] != (unsigned char)(i * 7 + 1)) return false;
    return true;
}

TEST(zBuffer, ConstructionAndAlignment) {
    zBuffer empty;
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);
    zBuffer zero(0, zBuffer::kAlign32);
    EXPECT_EQ(zero.GetData(), nullptr);
    EXPECT_FALSE(zero.OwnsData());

    for (unsigned size : {1u, 31u, 33u, 4096u}) {
        zBuffer aligned(size, zBuffer::kAlign32);
        EXPECT_EQ(aligned.GetSize(), size);
        EXPECT_TRUE(Aligned32(aligned.GetData()));
        memset(aligned.GetData(), 0xAB, size); // the whole size is usable (checked under sanitizers)
    }
}

TEST(zBuffer, ShrinkPolicy) {
    struct Case {
        unsigned from, to, flags;
        bool reallocates;
    };
    const Case cases[] = {
        {1000, 950, 0, false},
        {1000, 937, 0, false}, // 63 bytes less
        {1000, 936, 0, true},  // 64 bytes less
        {1000, 900, 0, true},
        {1000, 900, zBuffer::kNoShrink, false},
        {1000, 1, zBuffer::kNoShrink, false},
        {1000, 1000, 0, false},
        {1000, 1001, zBuffer::kNoShrink, true}, // growing always reallocates
    };
    for (const Case& c : cases) {
        zBuffer b(c.from, 0);
        unsigned char* before = b.GetData();
        ASSERT_EQ(b.ResizeTo(c.to, c.flags | zBuffer::kKeepContents), 0);
        EXPECT_EQ(b.GetSize(), c.to);
        EXPECT_EQ(b.GetData() != before, c.reallocates) << c.from << "->" << c.to << " flags " << c.flags;
    }
}

TEST(zBuffer, KeepContentsCopiesTheCommonPart) {
    zBuffer b(100, 0);
    Fill(b);
    ASSERT_EQ(b.ResizeTo(300, zBuffer::kKeepContents), 0);
    EXPECT_TRUE(HoldsPattern(b, 100));
    Fill(b);
    ASSERT_EQ(b.ResizeTo(10, zBuffer::kKeepContents), 0); // reallocates: shrinks by >= 64
    EXPECT_TRUE(HoldsPattern(b, 10));
    // Asking for alignment where there is none reallocates, keeping contents.
    zBuffer plain(50, 0);
    Fill(plain);
    unsigned char* before = plain.GetData();
    ASSERT_EQ(plain.ResizeTo(50, zBuffer::kAlign32 | zBuffer::kKeepContents), 0);
    EXPECT_TRUE(Aligned32(plain.GetData()));
    if (!Aligned32(before)) {
        EXPECT_NE(plain.GetData(), before);
    }
    EXPECT_TRUE(HoldsPattern(plain, 50));
    // Already aligned by this buffer: no new block.
    before = plain.GetData();
    ASSERT_EQ(plain.ResizeTo(40, zBuffer::kAlign32), 0);
    EXPECT_EQ(plain.GetData(), before);
}

TEST(zBuffer, ResizeToZeroFreesAndEmpties) {
    zBuffer b(64, zBuffer::kAlign32);
    EXPECT_EQ(b.ResizeTo(0, zBuffer::kNoShrink), 0);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_FALSE(b.OwnsData());
}

TEST(zBuffer, AdoptedMemory) {
    unsigned char outside[128];
    memset(outside, 0x5A, sizeof outside);
    {
        zBuffer view(outside, sizeof outside, false);
        EXPECT_EQ(view.GetData(), outside);
        EXPECT_FALSE(view.OwnsData());
        // Shrinking a little keeps the view; alignment or growth makes an owned copy.
        view.ResizeTo(100, 0);
        EXPECT_EQ(view.GetData(), outside);
        view.ResizeTo(100, zBuffer::kAlign32 | zBuffer::kKeepContents);
        EXPECT_NE(view.GetData(), outside);
        EXPECT_TRUE(view.OwnsData());
        EXPECT_EQ(view.GetData()[99], 0x5A);
    } // the destructor frees only its own block
    EXPECT_EQ(outside[0], 0x5A);

    zBuffer owner(new unsigned char[10], 10, true);
    EXPECT_TRUE(owner.OwnsData());
    owner.SetData(outside, 4, false); // frees the adopted array first
    EXPECT_EQ(owner.GetData(), outside);
    EXPECT_EQ(owner.GetSize(), 4u);
    owner.MakeEmpty();
    EXPECT_EQ(owner.GetData(), nullptr);
    EXPECT_EQ(owner.GetSize(), 0u);
}

TEST(zBuffer, SetAndCopyData) {
    zBuffer b(10, 0);
    const char text[] = "hello, buffer";
    ASSERT_EQ(b.SetAndCopyData(text, sizeof text, zBuffer::kKeepContents | zBuffer::kAlign32), 0);
    EXPECT_EQ(b.GetSize(), sizeof text);
    EXPECT_TRUE(Aligned32(b.GetData()));
    EXPECT_STREQ(reinterpret_cast<const char*>(b.GetData()), text);

    // From its own bytes into a larger size: the source must survive the reallocation.
    zBuffer self(8, 0);
    Fill(self);
    ASSERT_EQ(self.SetAndCopyData(self.GetData() + 2, 4, zBuffer::kAlign32), 0);
    EXPECT_EQ(self.GetSize(), 4u);
    EXPECT_EQ(self.GetData()[0], (unsigned char)(2 * 7 + 1));
    EXPECT_EQ(self.GetData()[3], (unsigned char)(5 * 7 + 1));

    ASSERT_EQ(b.SetAndCopyData(nullptr, 3, 0), 0);
    EXPECT_EQ(b.GetSize(), 3u);
    EXPECT_EQ(b.GetData()[2], 0);
    ASSERT_EQ(b.SetAndCopyData(text, 0, 0), 0);
    EXPECT_EQ(b.GetData(), nullptr);
}

TEST(zBuffer, AssignmentSharesAndCopyAndOwnTransfers) {
    zBuffer owner(16, 0);
    Fill(owner);
    {
        zBuffer view;
        view = owner;
        EXPECT_EQ(view.GetData(), owner.GetData());
        EXPECT_EQ(view.GetSize(), 16u);
        EXPECT_FALSE(view.OwnsData());
    } // the view frees nothing
    EXPECT_TRUE(owner.OwnsData());
    EXPECT_TRUE(HoldsPattern(owner, 16));

    zBuffer receiver(32, 0);
    receiver.CopyAndOwn(owner);
    EXPECT_TRUE(receiver.OwnsData());
    EXPECT_FALSE(owner.OwnsData());
    EXPECT_EQ(owner.GetData(), receiver.GetData()); // the other keeps its view
    EXPECT_EQ(receiver.GetSize(), 16u);
    EXPECT_TRUE(HoldsPattern(receiver, 16));

    receiver.CopyAndOwn(receiver);
    EXPECT_TRUE(receiver.OwnsData());
}

TEST(zBuffer, Checksum) {
    zBuffer b;
    EXPECT_EQ(b.Checksum(), 0);
    const unsigned char one[1] = {0xFF};
    b.SetAndCopyData(one, 1, 0);
    EXPECT_EQ(b.Checksum(), 0);
    const unsigned char bytes[5] = {0x01, 0x02, 0x10, 0x20, 0xEE};
    b.SetAndCopyData(bytes, 5, 0);
    EXPECT_EQ(b.Checksum(), 0x0201 ^ 0x2010);
    b.Print("label");
    EXPECT_EQ(b.GetSize(), 5u);
}

TEST(zBuffer, HugeSizeFailsWithoutChangingTheBuffer) {
    zBuffer b(16, 0);
    Fill(b);
    unsigned char* before = b.GetData();
    // 4 GiB + 32 aligned: may be granted by overcommit, but must never throw.
    int rc = b.ResizeTo(0xFFFFFFFFu, zBuffer::kAlign32 | zBuffer::kKeepContents);
    if (rc == 0) {
        EXPECT_EQ(b.GetSize(), 0xFFFFFFFFu);
        EXPECT_TRUE(HoldsPattern(b, 16));
        b.ResizeTo(16, zBuffer::kKeepContents);
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(b.GetData(), before);
        EXPECT_EQ(b.GetSize(), 16u);
    }
    EXPECT_TRUE(HoldsPattern(b, 16));
}

} // namespace
