// Render buffers and their pool, and the plug-in side's buffers, renderer
// base and buffer factory.
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBuffer2.h"
#include "roBufferGroup.h"
#include "roBufferGroup2.h"
#include "roRenderer2.h"
#include "roUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

moMediaRecord Video(int width, int height, int rowBytes = 0) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    if (rowBytes) f.SetInt32(kMoBytesPerRow, rowBytes);
    return f;
}

moMediaRecord Audio(int rate, int channels = 2, int bits = 16) {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoSampleRate, rate);
    f.SetInt32(kMoChannels, channels);
    f.SetInt32(kMoBitsPerSample, bits);
    return f;
}

bool Aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 32 == 0;
}

TEST(TiskBufferSize, FollowsTheKindOfTheFormat) {
    EXPECT_EQ(roUtils::CalculateBufferSize(Video(4, 3, 100), 2), 2 * 100 * 3);
    // Without 'mbpr' the colour space's row size (64-byte rows) counts.
    EXPECT_EQ(roUtils::CalculateBufferSize(Video(10, 2), 1), 64 * 2);
    EXPECT_EQ(roUtils::CalculateBufferSize(Audio(48000, 2, 16), 1470), 1470 * 2 * 2);
    EXPECT_EQ(roUtils::CalculateBufferSize(Audio(48000, 2, 12), 10), 10 * 1 * 2);
    moMediaRecord subtitle(static_cast<int>(z4CC("subt")));
    EXPECT_EQ(roUtils::CalculateBufferSize(subtitle, 10), 0);
    // Sizes from outside that do not fit 32 bits never become short buffers.
    EXPECT_EQ(roUtils::CalculateBufferSize(Video(16384, 16384, 65536), 4), 0);
    EXPECT_EQ(roUtils::CalculateBufferSize(Video(4, -3, 100), 1), 0);
}

TEST(TiskBuffer, BaseOperations) {
    roBuffer b;
    EXPECT_EQ(b.m_sampleNumber, -1);
    EXPECT_EQ(b.buffer_timestamp(), 0);
    EXPECT_EQ(b.Lock(), nullptr);
    ASSERT_TRUE(b.allocate_buffer(Video(8, 4, 64), 1, 0));
    EXPECT_EQ(b.AllocatedSize(), 256u);
    EXPECT_EQ(b.Width(), 8);
    const int before = b.m_changeCount;
    unsigned char* bytes = b.Lock();
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(Aligned(bytes));
    bytes[10] = 7;
    b.Unlock();
    b.LockForReading();
    b.UnlockForReading();
    EXPECT_EQ(b.m_changeCount, before + 2) << "a read lock counts as a change in the base";
    b.Clear();
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(b.MarkBufferInUse(), 0);
    EXPECT_EQ(b.MarkBufferInUse(), 1);
    EXPECT_GT(b.buffer_timestamp(), 0);
    EXPECT_EQ(b.UnmarkBufferInUse(), 2);
    EXPECT_EQ(b.UnmarkBufferInUse(), 1);
    EXPECT_EQ(b.UnmarkBufferInUse(), 0);
    EXPECT_FALSE(b.is_in_use()) << "more returns than marks leave the count at 0";
    b.m_sourceStamp = 4;
    b.buffer_up_for_adoption();
    EXPECT_EQ(b.m_adoptionCount, 1);
    EXPECT_EQ(b.m_sourceStamp, 0);
    void* iface = &b;
    EXPECT_EQ(b.QueryInterface("roXIDisplay", &iface), -1);
    EXPECT_EQ(iface, nullptr);
}

// A content stamp names what its writer put in the buffer until the next write: any write after
// it (a lock, a read lock, a clear, a bump of the change count) leaves the buffer with none, and
// a new stamp is never one just handed out.
TEST(TiskBuffer, AContentStampHoldsUntilTheNextWrite) {
    const struct {
        const char* name;
        void (*write)(roBuffer&);
    } writes[] = {
        {"a lock",
         [](roBuffer& b) {
             b.Lock();
             b.Unlock();
         }},
        {"a read lock",
         [](roBuffer& b) {
             b.LockForReading();
             b.UnlockForReading();
         }},
        {"a clear", [](roBuffer& b) { b.Clear(); }},
        {"a change count bumped", [](roBuffer& b) { b.buffer_increment_timestamp(); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        roBuffer b;
        ASSERT_TRUE(b.allocate_buffer(Video(8, 4, 64), 1, 0));
        EXPECT_EQ(b.ContentStamp(), 0u) << "a new buffer holds no stamped picture";
        b.Lock();
        b.Unlock();
        const unsigned stamp = roBuffer::NewContentStamp();
        ASSERT_NE(stamp, 0u);
        b.SetContentStamp(stamp);
        EXPECT_EQ(b.ContentStamp(), stamp);
        b.MarkBufferInUse();
        b.UnmarkBufferInUse();
        b.Commit();
        EXPECT_EQ(b.ContentStamp(), stamp) << "marks and a commit write nothing";
        w.write(b);
        EXPECT_EQ(b.ContentStamp(), 0u) << "a write after the stamp";
        b.SetContentStamp(0);
        EXPECT_EQ(b.ContentStamp(), 0u);
    }
    std::set<unsigned> handed;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(handed.insert(roBuffer::NewContentStamp()).second);
    EXPECT_EQ(handed.count(0u), 0u);
}

TEST(TiskBuffer, AudioFormatsMustMatchVideoOnlyBySize) {
    roBuffer audio;
    ASSERT_TRUE(audio.allocate_buffer(Audio(44100), 100, 0));
    EXPECT_TRUE(audio.CanUseFormat(Audio(44100), 400));
    EXPECT_FALSE(audio.CanUseFormat(Audio(48000), 400));
    EXPECT_FALSE(audio.CanUseFormat(Audio(44100, 1, 32), 400));
    roBuffer video;
    ASSERT_TRUE(video.allocate_buffer(Video(10, 10, 40), 1, 0));
    EXPECT_TRUE(video.CanUseFormat(Video(20, 5, 40), 400));
    EXPECT_FALSE(video.CanUseFormat(Video(10, 10, 40), 401));
}

// A group with a clock of the test's own for recycling.
class TiskBufferGroup : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(group->Initalize(), 0); }
    void TearDown() override { group->Release(); }

    roBuffer* Request(const moMediaRecord& f, int user, int id = 0, int flags = 0) {
        roBuffer* b = nullptr;
        EXPECT_EQ(group->RequestBuffer(f, 1, id, user, &b, flags), 0);
        return b;
    }

    roBufferGroup* group = new roBufferGroup;
};

TEST_F(TiskBufferGroup, ARendererGetsItsBufferBackButNeverTwiceInOnePass) {
    const moMediaRecord f = Video(16, 16, 64);
    group->LockBinding();
    roBuffer* a = Request(f, 1);
    roBuffer* b = Request(f, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Returned early in the same pass: still not handed back to its user.
    group->ReturnBufferEarly(a, false);
    roBuffer* c = Request(f, 1);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    group->ReturnBufferEarly(b, false);
    group->ReturnBufferEarly(c, false);
    group->UnlockBinding();
    EXPECT_EQ(group->BufferCount(), 3u);

    group->LockBinding();
    roBuffer* again = Request(f, 1);
    EXPECT_TRUE(again == a || again == b || again == c);
    // Another renderer gets none of the idle buffers of renderer 1.
    roBuffer* other = Request(f, 2);
    EXPECT_TRUE(other != a && other != b && other != c);
    group->ReturnBufferEarly(again, false);
    group->ReturnBufferEarly(other, false);
    group->UnlockBinding();
    // Outside a pass an idle buffer goes back to its last user.
    roBuffer* outside = Request(f, 2);
    EXPECT_EQ(outside, other);
    EXPECT_EQ(group->ReturnBufferEarly(nullptr, true), 0);
}

TEST_F(TiskBufferGroup, ABufferIdIsHonouredWhateverTheFormat) {
    const int id = group->AllocateBufferID();
    EXPECT_EQ(group->AllocateBufferID(), id + 1);
    group->LockBinding();
    roBuffer* a = Request(Video(16, 16, 64), 1, id);
    roBuffer* b = Request(Audio(44100), 9, id);
    EXPECT_EQ(a, b) << "in use and of another format, still the one with the id";
    EXPECT_EQ(a->m_inUseMarks, 2);
    roBuffer* byID = nullptr;
    EXPECT_EQ(group->GetAndReserveBufferByID(Video(1, 1), 1, id, 0, &byID), 0);
    EXPECT_EQ(byID, a);
    EXPECT_EQ(group->GetAndReserveBufferByID(Video(1, 1), 1, 0, 0, &byID), -22);
    EXPECT_EQ(byID, nullptr);
    EXPECT_EQ(group->GetAndReserveBufferByID(Video(1, 1), 0, id, 0, &byID), -22);
    EXPECT_EQ(group->GetAndReserveBufferByID(Video(1, 1), 1, id + 50, 0, &byID), -2015);
    group->UnlockBinding();
}

TEST_F(TiskBufferGroup, IdleBuffersAreAdoptedWithEqualFlagsThenReleased) {
    const moMediaRecord f = Video(16, 16, 64);
    group->LockBinding();
    roBuffer* a = Request(f, 1, 0, 2);
    a->m_sampleNumber = 12;
    group->ReturnBufferEarly(a, false);
    group->UnlockBinding();
    const long long idleSince = a->buffer_timestamp();

    struct Case {
        long long idle;
        bool adopted;
        bool kept;
    } cases[] = {{6000000, false, true}, {6000001, true, true}, {10000000, true, true}};
    for (const Case& c : cases) {
        a->m_adoptionCount = 0;
        group->recycle_buffers_at(idleSince + c.idle);
        EXPECT_EQ(a->m_adoptionCount > 0, c.adopted) << c.idle;
        EXPECT_EQ(group->BufferCount(), c.kept ? 1u : 0u) << c.idle;
    }
    // Up for adoption: flags must match.
    group->LockBinding();
    roBuffer* otherFlags = Request(f, 2, 0, 0);
    EXPECT_NE(otherFlags, a);
    roBuffer* adopted = Request(f, 3, 0, 2);
    EXPECT_EQ(adopted, a);
    EXPECT_EQ(a->m_sampleNumber, -1);
    EXPECT_EQ(a->m_lastUser, 3);
    group->ReturnBufferEarly(adopted, false);
    group->ReturnBufferEarly(otherFlags, false);
    group->UnlockBinding();

    a->AddRef();
    group->recycle_buffers_at(a->buffer_timestamp() + 10000001);
    EXPECT_EQ(group->BufferCount(), 0u) << "idle over 10 s";
    EXPECT_EQ(a->RefCount(), 1) << "the group gave its reference back";
    a->Release();
}

TEST_F(TiskBufferGroup, NeverMarkedBuffersGoAtTheFirstRecycling) {
    roBuffer* made = nullptr;
    ASSERT_EQ(group->CreateBuffer(Audio(44100), 10, 1, &made, 0), 0);
    EXPECT_FALSE(made->is_in_use());
    EXPECT_EQ(made->m_lastUser, 1);
    roBuffer* busy = Request(Audio(44100), 2);
    group->LockBinding();
    group->RecycleBuffers();
    group->UnlockBinding();
    ASSERT_EQ(group->BufferCount(), 1u);
    EXPECT_EQ(group->BufferAt(0), busy);
    roBuffer* stranger = new roBuffer;
    group->DeleteBuffer(stranger);
    EXPECT_EQ(group->BufferCount(), 1u);
    stranger->Release();
    group->DeleteBuffer(busy);
    EXPECT_EQ(group->BufferCount(), 0u);
    roOutputDevice* device = reinterpret_cast<roOutputDevice*>(this);
    EXPECT_EQ(group->CreateOutputDevice(nullptr, Video(1, 1), 0, &device), -28);
    EXPECT_EQ(device, nullptr);
}

TEST_F(TiskBufferGroup, AudioBuffersOfAnotherRateAreNotReused) {
    group->LockBinding();
    roBuffer* a = Request(Audio(44100), 1);
    group->ReturnBufferEarly(a, true);
    group->UnlockBinding();
    group->LockBinding();
    roBuffer* b = Request(Audio(48000), 1);
    EXPECT_NE(a, b);
    group->UnlockBinding();
}

TEST_F(TiskBufferGroup, BoundBuffersAreNeverHandedOutTwice) {
    // Model check: random requests and returns against the set of bound buffers.
    const moMediaRecord formats[] = {Video(16, 16, 64), Video(8, 8, 32), Audio(44100)};
    std::set<roBuffer*> bound;
    std::vector<roBuffer*> held;
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    long long clock = 0;
    for (int step = 0; step < 3000; ++step) {
        group->LockBinding();
        const unsigned op = next() % 4;
        if (op < 2 || held.empty()) {
            roBuffer* b = Request(formats[next() % 3], 1 + static_cast<int>(next() % 4), 0, 0);
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(bound.insert(b).second) << "handed out twice at step " << step;
            held.push_back(b);
        } else {
            const size_t i = next() % held.size();
            group->ReturnBufferEarly(held[i], next() % 2 == 0);
            bound.erase(held[i]);
            held.erase(held.begin() + static_cast<long>(i));
        }
        if (next() % 50 == 0) {
            clock += 11000000;
            for (roBuffer* b : held)
                b->m_inUseTime = clock;
            group->recycle_buffers_at(clock + 1);
        }
        group->UnlockBinding();
        for (roBuffer* b : held)
            ASSERT_TRUE(b->is_in_use());
    }
}

TEST(TiskBuffer2, NewBufferAndItsStorage) {
    roBuffer2* b = new roBuffer2;
    EXPECT_EQ(b->DirtiedTime(), -1);
    EXPECT_EQ(b->GetStorage(), nullptr);
    EXPECT_EQ(b->StorageSize(), 0);
    EXPECT_FALSE(b->BufferIsUpsideDown());
    ASSERT_EQ(b->AllocateStorage(1000), 0);
    unsigned char* first = b->GetStorage();
    EXPECT_TRUE(Aligned(first));
    ASSERT_EQ(b->AllocateStorage(990), 0);
    EXPECT_EQ(b->GetStorage(), first);
    EXPECT_EQ(b->StorageSize(), 990);
    unsigned char* keepAlive = new unsigned char[1]; // keeps the allocator from reusing the block at once
    ASSERT_EQ(b->AllocateStorage(900), 0);
    EXPECT_TRUE(Aligned(b->GetStorage()));
    EXPECT_EQ(b->StorageSize(), 900);
    ASSERT_EQ(b->AllocateStorage(0), 0);
    EXPECT_EQ(b->GetStorage(), nullptr);
    delete[] keepAlive;
    b->SetPixelAspectCorrectedDimensions(720, 480, 0.9f);
    EXPECT_EQ(b->GetDisplayWidth(), 648);
    EXPECT_EQ(b->GetDisplayHeight(), 480);
    b->SetDirtiedTime(33);
    EXPECT_EQ(b->DirtiedTime(), 33);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(b->Release(), 0);
}

class CountingGroup2 : public roBufferGroup2 {};

class PlainRenderer2 : public roRenderer2 {
public:
    using roRenderer2::roRenderer2;
    int GetMediaType() override { return static_cast<int>(kMoVideo); }
};

TEST(TiskBuffer2, RendererHoldsItsGroupAndGivesDefaultFormats) {
    roBufferGroup2* group = new CountingGroup2;
    {
        PlainRenderer2* renderer = new PlainRenderer2(*group);
        EXPECT_EQ(group->RefCount(), 2);
        moMediaRecord audio;
        audio.SetInt32(kMoCodecName, 5);
        EXPECT_EQ(renderer->OutputFormat(static_cast<int>(kMoAudio), audio, 0), 0);
        EXPECT_EQ(static_cast<unsigned>(audio.MediaType()), kMoAudio);
        EXPECT_EQ(audio.SampleRate(), 44100);
        EXPECT_EQ(audio.Channels(), 2);
        EXPECT_EQ(audio.BitsPerSample(), 16);
        EXPECT_EQ(audio.AsInt32(kMoCodecName, 0), 5);
        moMediaRecord video;
        EXPECT_EQ(renderer->OutputFormat(static_cast<int>(kMoVideo), video, 0), 0);
        EXPECT_EQ(video.Width(), 320);
        EXPECT_EQ(video.Height(), 240);
        EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), z4CC("rgb "));
        moMediaRecord other;
        EXPECT_EQ(renderer->OutputFormat(static_cast<int>(z4CC("subt")), other, 0), -1);
        EXPECT_EQ(other.VariableCount(), 0);
        roBuffer2* none = nullptr;
        EXPECT_EQ(renderer->Cue(&none, ro_renderer_params{0}), -1);
        EXPECT_EQ(renderer->GetDuration(), 0);
        renderer->Release();
    }
    EXPECT_EQ(group->RefCount(), 1);

    roBuffer2* b = nullptr;
    moMediaRecord f = Video(100, 10);
    f.SetInt32(kMoSampleRate, 1);
    ASSERT_EQ(group->CreateBuffer(f, 1, 0, &b), 0);
    const int row = 448; // 400 bytes of 'rgba' raised to 64
    EXPECT_EQ(b->BytesPerRow(), row);
    EXPECT_EQ(b->StorageSize(), row * 10);
    EXPECT_EQ(b->Width(), 100);
    b->Release();
    moMediaRecord subtitle(static_cast<int>(z4CC("subt")));
    b = nullptr;
    EXPECT_EQ(group->CreateBuffer(subtitle, 1, 0, &b), -1);
    EXPECT_EQ(b, nullptr);
    group->Release();
}

} // namespace
