#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roDrippingTapRenderer.h"
#include "roUtils.h"
#include "roRenderPlug.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

moMediaRecord Picture(int width, int height) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    return f;
}

class Tap : public roDrippingTapRenderer {
public:
    Tap(roBufferGroup* group, int maximum) : roDrippingTapRenderer(3, group, maximum) {}
    int ClassID() override { return static_cast<int>(z4CC("Ttap")); }
};

// Writes one frame stamped with n into the tap.
bool Drip(Tap& tap, const moMediaRecord& format, int n, roBuffer** used = nullptr) {
    roDrippingTapBuffer b;
    if (!tap.WriteBuffer_Borrow(format, b)) return false;
    auto* p = reinterpret_cast<int*>(b.Buffer()->Lock());
    *p = n;
    b.Buffer()->Unlock();
    if (used) *used = b.Buffer();
    tap.WriteBuffer_Return(b, roDrippingTapRenderer::kFrameComplete);
    return true;
}

int Stamp(const roDrippingTapBuffer& b) {
    auto* p = reinterpret_cast<const int*>(b.Buffer()->LockForReading());
    const int n = *p;
    b.Buffer()->UnlockForReading();
    return n;
}

class TapTest : public ::testing::Test {
protected:
    ~TapTest() override { group->Release(); }
    roBufferGroup* group = new roBufferGroup;
    const moMediaRecord small = Picture(32, 16);
};

TEST_F(TapTest, AProducerAheadOverwritesTheNewestUnreadFrame) {
    Tap tap(group, 3);
    std::set<roBuffer*> buffers;
    for (int n = 1; n <= 5; ++n) {
        roBuffer* used = nullptr;
        ASSERT_TRUE(Drip(tap, small, n, &used)) << n;
        buffers.insert(used);
    }
    // The buffer of the first frame started the format; three more were counted.
    EXPECT_EQ(buffers.size(), 4u);
    EXPECT_EQ(tap.CreatedCount(), 3);
    int free = -1, ready = -1, used = -1;
    tap.PoolCounts(&free, &ready, &used);
    EXPECT_EQ(ready, 4);

    roDrippingTapBuffer reader;
    std::vector<int> seen;
    while (tap.ReadBuffer_Borrow(small, reader, roDrippingTapRenderer::kReadOldest))
        seen.push_back(Stamp(reader));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 5}));
    // A failed read leaves the frame last shown in the handle.
    ASSERT_FALSE(reader.IsEmpty());
    EXPECT_EQ(Stamp(reader), 5);
    tap.ReadBuffer_Return(reader);
    EXPECT_TRUE(reader.IsEmpty());
}

TEST_F(TapTest, ReadersTakeTheNewestAndGiveFramesBackForWriting) {
    Tap tap(group, 2);
    ASSERT_TRUE(Drip(tap, small, 1));
    ASSERT_TRUE(Drip(tap, small, 2));
    ASSERT_TRUE(Drip(tap, small, 3));
    roDrippingTapBuffer reader;
    ASSERT_TRUE(tap.ReadBuffer_Borrow(small, reader, 0));
    EXPECT_EQ(Stamp(reader), 3);
    // With every buffer made, the producer overwrites the newest unread frame (2).
    roBuffer* overwritten = nullptr;
    ASSERT_TRUE(Drip(tap, small, 4, &overwritten));
    ASSERT_TRUE(tap.ReadBuffer_Borrow(small, reader, 0));
    EXPECT_EQ(Stamp(reader), 4);
    int free = -1, ready = -1, used = -1;
    tap.PoolCounts(&free, &ready, &used);
    EXPECT_EQ(used, 1); // frame 3, given back by the second read
    EXPECT_EQ(ready, 1);

    // Until the render pass is done with them, given-back frames are not written.
    ASSERT_TRUE(Drip(tap, small, 5));
    tap.Buffers_Render_MakeUploadedWritable();
    tap.PoolCounts(&free, &ready, &used);
    EXPECT_EQ(free, 1);
    EXPECT_EQ(used, 0);
    roDrippingTapBuffer writer;
    ASSERT_TRUE(tap.WriteBuffer_Borrow(small, writer));
    EXPECT_NE(writer.Buffer(), reader.Buffer());
    tap.WriteBuffer_Return(writer, 0); // an incomplete frame goes back to the free list
    tap.PoolCounts(&free, &ready, &used);
    EXPECT_EQ(free, 1);
    EXPECT_EQ(ready, 1);
    tap.ReadBuffer_Return(reader);
}

TEST_F(TapTest, ANewFormatReleasesThePoolOfTheOldOne) {
    Tap tap(group, 3);
    std::vector<roBuffer*> old;
    for (int n = 1; n <= 3; ++n) {
        roBuffer* b = nullptr;
        ASSERT_TRUE(Drip(tap, small, n, &b));
        b->AddRef(); // kept alive to look at after the pool lets go
        old.push_back(b);
    }
    roDrippingTapBuffer reader;
    ASSERT_TRUE(tap.ReadBuffer_Borrow(small, reader, roDrippingTapRenderer::kReadOldest));

    const moMediaRecord large = Picture(64, 48);
    ASSERT_TRUE(Drip(tap, large, 10));
    EXPECT_EQ(tap.CreatedCount(), 0);
    // The two pooled frames were let go; the one the reader holds is still marked.
    EXPECT_FALSE(old[1]->is_in_use());
    EXPECT_FALSE(old[2]->is_in_use());
    EXPECT_TRUE(old[0]->is_in_use());
    EXPECT_FALSE(tap.ReadBuffer_Borrow(small, reader, 0));
    EXPECT_EQ(reader.Buffer(), old[0]);
    ASSERT_TRUE(tap.ReadBuffer_Borrow(large, reader, 0));
    EXPECT_EQ(Stamp(reader), 10);
    EXPECT_FALSE(old[0]->is_in_use());
    for (roBuffer* b : old) {
        EXPECT_EQ(b->RefCount(), 2); // the group's and ours
        b->Release();
    }
    tap.ReadBuffer_Return(reader);
}

TEST_F(TapTest, WithoutAGroupNothingIsBorrowed) {
    Tap tap(nullptr, 3);
    roDrippingTapBuffer b;
    EXPECT_FALSE(tap.WriteBuffer_Borrow(small, b));
    EXPECT_FALSE(tap.ReadBuffer_Borrow(small, b, 0));
    EXPECT_EQ(tap.AttachedToBufferGroup(group), 0);
    EXPECT_TRUE(tap.WriteBuffer_Borrow(small, b));
    tap.WriteBuffer_Return(b, 0);

    roRenderer* same = tap.Duplicate();
    EXPECT_EQ(same, &tap);
    EXPECT_EQ(tap.RefCount(), 2);
    same->Release();
}

// A producer and a reader at full speed: frames come out in the order they
// were written, and a frame is never handed to both at once.
TEST_F(TapTest, AProducerAndAReaderRunTogether) {
    Tap tap(group, 3);
    constexpr int kFrames = 5000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int n = 1; n <= kFrames; ++n)
            while (!Drip(tap, small, n))
                std::this_thread::yield();
        done = true;
    });
    roDrippingTapBuffer reader;
    int last = 0, reads = 0;
    bool ordered = true;
    while (!done || tap.ReadBuffer_Borrow(small, reader, roDrippingTapRenderer::kReadOldest)) {
        if (reader.IsEmpty() || !tap.ReadBuffer_Borrow(small, reader, roDrippingTapRenderer::kReadOldest)) {
            std::this_thread::yield();
            continue;
        }
        const int n = Stamp(reader);
        ordered = ordered && n > last;
        last = n;
        ++reads;
        tap.Buffers_Render_MakeUploadedWritable();
    }
    producer.join();
    if (!reader.IsEmpty()) {
        const int n = Stamp(reader);
        ordered = ordered && n >= last;
        last = n;
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, kFrames);
    EXPECT_GT(reads, 0);
    tap.ReadBuffer_Return(reader);
}

class Watcher : public roDataFlowFunctor {
public:
    Watcher(int id, std::string* log) : roDataFlowFunctor(id), m_log(log) {}
    void DataFlowStateChanged(unsigned kind, unsigned state) override {
        *m_log += "s" + std::to_string(ID()) + ":" + std::to_string(kind) + "/" + std::to_string(state) + " ";
    }
    void DataFlowAspectRatioChanged(float aspect) override {
        *m_log +=
            "a" + std::to_string(ID()) + ":" + (std::isnan(aspect) ? "nan" : std::to_string(aspect)) + " ";
    }
    void DataFlowSetSquarePixelWidthHeight(int, int, float) override {}

private:
    std::string* m_log;
};

TEST_F(TapTest, DataFlowChangesReachTheFunctorsOnce) {
    std::string log;
    Tap* tap = new Tap(group, 3);
    void* iface = nullptr;
    ASSERT_EQ(tap->QueryInterface("roXIDataFlowNotification", &iface), 0);
    auto* flow = static_cast<roXIDataFlowNotification*>(iface);
    EXPECT_FALSE(flow->HasDataFlowFunctor());
    flow->InstallDataFlowFunctor(new Watcher(1, &log));
    tap->SetDataFlowState(0);
    tap->SetDataFlowState(2);
    tap->SetDataFlowState(2);
    flow->InstallDataFlowFunctor(new Watcher(2, &log));
    tap->SetDataFlowDeviceAspectRatio(-1.0f);
    tap->SetDataFlowDeviceAspectRatio(1.5f);
    tap->SetDataFlowDeviceAspectRatio(NAN);
    tap->SetDataFlowDeviceAspectRatio(NAN);
    EXPECT_EQ(log, "s1:3/0 s1:3/2 s2:3/2 a1:1.500000 a2:1.500000 a1:nan a2:nan a1:nan a2:nan ");

    EXPECT_EQ(flow->RemoveDataFlowFunctor(9), nullptr);
    roDataFlowFunctor* first = flow->RemoveDataFlowFunctor(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID(), 1);
    delete first;
    EXPECT_TRUE(flow->HasDataFlowFunctor());
    log.clear();
    tap->SetDataFlowState(0);
    EXPECT_EQ(log, "s2:3/0 ");
    flow->Release();
    // The remaining functor goes with the renderer.
    tap->Release();
}

class Inbox : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        whats.push_back(what);
        sources.push_back(message->AsInt32(z4CC("rsid"), 0));
        names.push_back(message->AsInt32(z4CC("name"), 0));
    }
    std::vector<unsigned> whats;
    std::vector<int> sources, names;
};

TEST_F(TapTest, WaitingObserversAreToldOnceAndForgotten) {
    zObserverHandler handler("tap observers");
    Inbox inbox;
    handler.AddObserver(&inbox);
    Tap tap(group, 3);
    tap.DataPendingObservers_Add(inbox.ObserverID(), 77);
    tap.DataPendingObservers_Add(0, 78);
    tap.DataPendingObservers_Add(inbox.ObserverID(), 0);
    tap.DataPendingObservers_Add(inbox.ObserverID(), 79);
    tap.DataPendingObservers_Add(inbox.ObserverID(), 77); // already waiting: told once
    tap.DataPendingObservers_Add(inbox.ObserverID(), 79);
    zRecord message;
    message.SetInt32(z4CC("name"), 5);
    tap.DataPendingObservers_Notify(&message);
    tap.DataPendingObservers_Notify(nullptr);
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(inbox.whats, (std::vector<unsigned>{z4CC("roDa"), z4CC("roDa")}));
    EXPECT_EQ(inbox.sources, (std::vector<int>{77, 79}));
    EXPECT_EQ(inbox.names, (std::vector<int>{5, 5}));
    // The list is empty now: a new notice reaches only a new waiter.
    tap.DataPendingObservers_Add(inbox.ObserverID(), 80);
    tap.DataPendingObservers_Notify(nullptr);
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(inbox.sources, (std::vector<int>{77, 79, 80}));
    EXPECT_EQ(inbox.names.back(), 0);
    handler.RemoveObserver(inbox.ObserverID());
}

// Buffers made ahead are the ones the producer then fills; the count per
// format can change; the current format is the last one written.
TEST_F(TapTest, PreflightedBuffersAreUsedFirstAndTheMaximumCanChange) {
    Tap tap(group, 1);
    tap.WriteBuffer_Preflight(small, 2);
    EXPECT_TRUE(tap.EqualsCurrentFormat(small));
    int free = 0, ready = 0, used = 0;
    tap.PoolCounts(&free, &ready, &used);
    EXPECT_EQ(free, 2);
    const unsigned before = group->BufferCount();
    ASSERT_TRUE(Drip(tap, small, 1));
    ASSERT_TRUE(Drip(tap, small, 2));
    EXPECT_EQ(group->BufferCount(), before) << "no buffer was made while writing";
    // With a maximum of 1 and nothing free, the producer overwrites the newest unread frame...
    tap.SetMaximumBufferCountPerFormat(3);
    ASSERT_TRUE(Drip(tap, small, 3));
    EXPECT_EQ(group->BufferCount(), before + 1) << "...unless the maximum allows another";
    moMediaRecord current;
    tap.CurrentFormat(current);
    EXPECT_EQ(current.Width(), 32);
    EXPECT_FALSE(tap.EqualsCurrentFormat(Picture(64, 16)));
}

// Live buffers for pushing sources, buffers found by id, plug checks and time scales.
TEST_F(TapTest, LiveBuffersPlugChecksAndTimeScales) {
    roBuffer* live = nullptr;
    ASSERT_EQ(group->RequestLiveBuffer(small, 0, 7, &live, 0), 0);
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->IsLive());
    EXPECT_TRUE(live->is_in_use());
    EXPECT_EQ(live->m_lastUser, 7);
    EXPECT_NE(live->get_aligned_pointer(), nullptr);
    roBuffer* again = nullptr;
    ASSERT_EQ(group->RequestLiveBuffer(small, live->UniqueID(), 9, &again, 0), 0);
    EXPECT_EQ(again, live) << "the unique id finds the same buffer";
    EXPECT_EQ(live->m_lastUser, 9);
    EXPECT_EQ(group->RequestLiveBuffer(small, -12345, 9, &again, 0), -1);
    EXPECT_EQ(again, nullptr);
    live->set_buffer_id(42);
    unsigned index = 99;
    EXPECT_EQ(group->find_buffer_for_id(42, &index), live);
    EXPECT_EQ(group->BufferAt(index), live);
    EXPECT_EQ(group->find_buffer_by_id(43), nullptr);

    moMediaRecord big = Picture(64, 16);
    ro_render_plug plugs[2];
    plugs[0].buffer = live;
    plugs[0].format = const_cast<moMediaRecord*>(&small);
    EXPECT_TRUE(roUtils::ValidatePlugs(plugs, 1));
    plugs[1].buffer = live;
    plugs[1].format = &big;
    EXPECT_FALSE(roUtils::ValidatePlugs(plugs, 2)) << "a buffer smaller than its format";
    plugs[1].format = nullptr;
    EXPECT_FALSE(roUtils::ValidatePlugs(plugs, 2));
    EXPECT_FALSE(roUtils::ValidatePlugs(plugs, 0));

    struct Case {
        moMediaRecord format;
        bool valid;
    } formats[] = {{Picture(32, 16), true},
                   {Picture(0, 16), false},
                   {moMediaRecord(), false},
                   {moMediaRecord(static_cast<int>(kMoAudio)), false}};
    for (const Case& c : formats)
        EXPECT_EQ(roUtils::ValidateFormat(c.format), c.valid);
    moMediaRecord audio(static_cast<int>(kMoAudio));
    audio.SetInt32(kMoChannels, 2);
    audio.SetInt32(kMoBitsPerSample, 16);
    EXPECT_TRUE(roUtils::ValidateFormat(audio));

    EXPECT_EQ(roUtils::ConvertRenderTimeToTheater(1001, 30000, 600), 20);
    EXPECT_EQ(roUtils::ConvertRenderTimeToTheater(3, 2, 1), 2) << "1.5 rounds up";
    EXPECT_EQ(roUtils::ConvertRenderTimeToTheater(5, 0, 600), 0);
    live->UnmarkBufferInUse();
}

// Each rule of the format and plug checks, at its edge.
TEST_F(TapTest, FormatAndPlugChecksFollowEachRule) {
    auto video = [](int w, int h, int colour) {
        moMediaRecord f(static_cast<int>(kMoVideo));
        if (w >= 0) f.SetInt32(kMoWidth, w);
        if (h >= 0) f.SetInt32(kMoHeight, h);
        if (colour >= 0) f.SetInt32(kMoColourSpace, colour);
        return f;
    };
    auto audio = [](int channels, int bits) {
        moMediaRecord f(static_cast<int>(kMoAudio));
        if (channels >= 0) f.SetInt32(kMoChannels, channels);
        if (bits >= 0) f.SetInt32(kMoBitsPerSample, bits);
        return f;
    };
    const int rgba = static_cast<int>(moColourSpace::krgba);
    struct FormatCase {
        const char* what;
        moMediaRecord format;
        bool valid;
    } formats[] = {
        {"video", video(1, 1, rgba), true},
        {"no width", video(-1, 16, rgba), false},
        {"zero height", video(32, 0, rgba), false},
        {"no colour space", video(32, 16, -1), false},
        {"audio", audio(1, 8), true},
        {"no channels", audio(-1, 16), false},
        {"no bits per sample", audio(2, -1), false},
        {"zero bits per sample", audio(2, 0), false},
        {"another kind", moMediaRecord(static_cast<int>(z4CC("subt"))), true},
        {"no type", moMediaRecord(), false},
    };
    for (const FormatCase& c : formats)
        EXPECT_EQ(roUtils::ValidateFormat(c.format), c.valid) << c.what;

    // A buffer of exactly 32 x 16 pixels and one row short of it.
    roBuffer *exact = nullptr, *shortOne = nullptr;
    const moMediaRecord wide = video(32, 16, rgba);
    ASSERT_EQ(group->CreateBuffer(wide, 1, 0, &exact, 0), 0);
    ASSERT_EQ(group->CreateBuffer(video(32, 15, rgba), 1, 0, &shortOne, 0), 0);
    ASSERT_GE(exact->AllocatedSize(), static_cast<unsigned>(roUtils::CalculateBufferSize(wide, 1)));
    moMediaRecord narrower = video(31, 16, rgba), taller = video(32, 17, rgba), sound = audio(2, 16);
    moMediaRecord other(static_cast<int>(z4CC("subt")));
    struct PlugCase {
        const char* what;
        roBuffer* buffer;
        moMediaRecord* format;
        bool valid;
    } plugs[] = {
        {"a picture that fits", exact, const_cast<moMediaRecord*>(&wide), true},
        {"a narrower picture", exact, &narrower, true},
        {"a taller picture", exact, &taller, false},
        {"a buffer too small for the picture", shortOne, const_cast<moMediaRecord*>(&wide), false},
        {"audio in a video buffer", shortOne, &sound, true},
        {"another kind", shortOne, &other, true},
        {"no buffer", nullptr, &sound, false},
        {"no format", exact, nullptr, false},
    };
    for (const PlugCase& c : plugs) {
        ro_render_plug one[2];
        one[0].buffer = exact;
        one[0].format = const_cast<moMediaRecord*>(&wide);
        one[1].buffer = c.buffer;
        one[1].format = c.format;
        EXPECT_EQ(roUtils::ValidatePlugs(one + 1, 1), c.valid) << c.what;
        EXPECT_EQ(roUtils::ValidatePlugs(one, 2), c.valid) << c.what << " after a good plug";
        std::swap(one[0], one[1]);
        EXPECT_EQ(roUtils::ValidatePlugs(one, 2), c.valid) << c.what << " before a good plug";
    }
    ro_render_plug good;
    good.buffer = exact;
    good.format = const_cast<moMediaRecord*>(&wide);
    EXPECT_FALSE(roUtils::ValidatePlugs(&good, 0));
    EXPECT_FALSE(roUtils::ValidatePlugs(nullptr, 1));

    // Time on another scale, to the nearest whole number.
    struct TimeCase {
        long long time, from, to, want;
    } times[] = {{1001, 30000, 600, 20},
                 {1, 4, 2, 1},
                 {1, 3, 1, 0},
                 {2, 3, 1, 1},
                 {-3, 2, 1, -1},
                 {-1, 4, 2, 0},
                 {600, 600, 30000, 30000},
                 {0, 7, 3, 0},
                 {90000LL * 3600 * 24, 90000, 1000, 86400000LL}};
    for (const TimeCase& c : times)
        EXPECT_EQ(roUtils::ConvertRenderTimeToTheater(c.time, c.from, c.to), c.want)
            << c.time << " x " << c.to << " / " << c.from;
    group->DeleteBuffer(exact);
    group->DeleteBuffer(shortOne);
}

} // namespace
