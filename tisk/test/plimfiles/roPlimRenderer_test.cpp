#include "jigManager.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "moXIStreamLoop.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roPlimRenderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

moMediaRecord Picture(int width, int height, unsigned colourSpace) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    return f;
}

// A stream that does what the test sets and notes what it was asked.
class ScriptStream : public moStream {
public:
    explicit ScriptStream(const moMediaRecord& format) : format(format) {}
    long long Timescale() const override { return 600; }
    long long Duration() const override { return 6000; }
    long long CurrentSample() const override { return current; }
    long long SampleForTime(long long time) const override { return time / 20; }
    int ID() const override { return 31; }
    int SetFormat(const moMediaRecord& f) override {
        setRowBytes = f.BytesPerRow();
        return 0;
    }
    int SeekToTime(long long time, unsigned flags) override {
        seeks.push_back({time, flags});
        if (seekResult == 0) current = time / 20;
        return seekResult;
    }
    void Sleep() override { log += "sleep "; }
    void Wake() override { log += "wake "; }
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int flags) override {
        ++reads;
        readFlags = flags;
        readSize = size;
        if (fill >= 0) std::memset(buffer, fill, size);
        if (outSize) *outSize = size;
        return readResult;
    }
    bool LastSeekRendered() const override { return rendered; }
    int CanOutputFormat(moMediaRecord& f, bool) const override {
        return f.ColourSpace() == format.ColourSpace() ? 0 : -50;
    }
    int QueryInterface(const char* name, void** out) override {
        if (std::strcmp(name, "moXIStreamMarkers") == 0) {
            AddRef();
            if (out) *out = this;
            return 0;
        }
        if (out) *out = nullptr;
        return -1;
    }
    const moMediaRecord& DisplayFormat() const override { return format; }
    const moMediaRecord& EncodedFormat() const override { return format; }

    struct Seek {
        long long time;
        unsigned flags;
    };
    moMediaRecord format;
    std::vector<Seek> seeks;
    std::string log;
    int seekResult = 0, readResult = 0, reads = 0, readFlags = -1, fill = 0x42, setRowBytes = -1;
    unsigned readSize = 0;
    long long current = 0;
    bool rendered = true;
};

class ScriptMovie : public moMovie {
public:
    unsigned CountTracks() const override { return 1; }
    int CreateReadStream(unsigned, moStream** out) override {
        ++streamsMade;
        if (refuse) return -43;
        *out = new ScriptStream(format);
        return 0;
    }
    int TrackInformation(unsigned, moMediaRecord&) override { return -28; }
    unsigned FormatID() const override { return 1; }
    const char* FormatName() const override { return "script"; }
    int GetDescription(zRecord& out) override {
        out.SetCString("file_path", "/media/clip.mov");
        return 0;
    }
    int GetFileExtension(unsigned, zString&) override { return -28; }
    moMediaRecord format = Picture(16, 8, moColourSpace::k2vuy);
    int streamsMade = 0;
    bool refuse = false;
};

class Watcher : public roDataFlowFunctor {
public:
    explicit Watcher(int id) : roDataFlowFunctor(id) {}
    void DataFlowStateChanged(unsigned, unsigned) override {}
    void DataFlowAspectRatioChanged(float) override {}
    void DataFlowSetSquarePixelWidthHeight(int w, int h, float a) override {
        log += std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(std::lround(a * 100)) + " ";
    }
    std::string log;
};

// A file renderer on a scripted stream with a buffer of its own.
struct PlimRig {
    PlimRig() {
        movie = new ScriptMovie;
        stream = new ScriptStream(movie->format);
        movie->AddRef(); // the test's own look at it
        renderer = new roPlimRenderer(0, stream, movie, nullptr);
        format = movie->format;
        group->CreateBuffer(format, 1, renderer->RendererID(), &buffer, 0);
        plug.buffer = buffer;
        plug.format = &format;
    }
    ~PlimRig() {
        renderer->Release();
        movie->Release();
        group->Release();
    }
    int Cue(long long time, int renderFlags = 0, int status = 0) {
        settings.renderTime = time;
        settings.localTime = time * 1000;
        settings.renderFlags = renderFlags;
        settings.status = status;
        return renderer->Cue(&plug, 1, settings);
    }

    ScriptMovie* movie;
    ScriptStream* stream;
    roPlimRenderer* renderer;
    roBufferGroup* group = new roBufferGroup;
    roBuffer* buffer = nullptr;
    moMediaRecord format;
    ro_render_plug plug;
    ro_render_settings settings;
};

class PlimRendererTest : public ::testing::Test, protected PlimRig {};

TEST_F(PlimRendererTest, SeekFlagsFollowTheRenderFlagsAndStatus) {
    struct {
        int renderFlags, status;
        unsigned seekFlags;
        int readFlags;
    } cases[] = {
        {0, 0, 0, 0},          {0x8, 0, 0x10, 0},   {0x40, 0, 0x10, 0},  {0x20, 0, 0x12, 2},
        {0x100, 0, 0x12, 2},   {0, 0x200, 0x10, 0}, {0, 0x800, 0x20, 0}, {0x120, 0xA00, 0x32, 2},
        {0x80 | 0x1, 0, 0, 0}, {0x10, 0x400, 0, 0},
    };
    long long time = 0;
    for (auto& c : cases) {
        time += 20; // a new sample each time, so every cue reads
        stream->seeks.clear();
        EXPECT_EQ(Cue(time, c.renderFlags, c.status), 0);
        ASSERT_EQ(stream->seeks.size(), 1u);
        EXPECT_EQ(stream->seeks[0].time, time);
        EXPECT_EQ(stream->seeks[0].flags, c.seekFlags) << std::hex << c.renderFlags << " " << c.status;
        EXPECT_EQ(stream->readFlags, c.readFlags) << std::hex << c.renderFlags;
    }
}

TEST_F(PlimRendererTest, TheSamePositionIsReadOnce) {
    EXPECT_TRUE(renderer->ShouldCallCueForParameters(&plug, 1, settings));
    ASSERT_EQ(Cue(40), 0);
    EXPECT_EQ(stream->reads, 1);
    EXPECT_EQ(buffer->m_sampleNumber, 2);
    // Rows are written with the buffer's stride.
    // Rows of the buffer's size, taken from its colour space when it names none.
    EXPECT_EQ(stream->setRowBytes, moColourSpace::BytesPerRow(16, moColourSpace::k2vuy, false));
    EXPECT_EQ(stream->readSize, static_cast<unsigned>(stream->setRowBytes * 8));
    settings.renderTime = 45; // the same sample
    EXPECT_FALSE(renderer->ShouldCallCueForParameters(&plug, 1, settings));
    ASSERT_EQ(Cue(45), 0);
    EXPECT_EQ(stream->reads, 1);
    EXPECT_EQ(stream->seeks.size(), 1u);
    // Another renderer's buffer at that sample is read again.
    buffer->set_last_used_by_id(renderer->RendererID() + 1);
    EXPECT_TRUE(renderer->ShouldCallCueForParameters(&plug, 1, settings));
    ASSERT_EQ(Cue(45), 0);
    EXPECT_EQ(stream->reads, 2);
}

// A picture read into one buffer and then, straight after, read again into another (two
// sessions showing the renderer, each with a buffer of its own) gives both one content stamp
// when it is the same picture: the same sample read for its time with the same read flags into
// the same format. The way it was sought does not count. Anything else between or about the
// second read gives it a stamp of its own, or none when the read gave no picture of the time.
TEST(PlimRendererStamps, APictureReadAgainIntoAnotherBufferCarriesItsStamp) {
    enum Outcome { kSame, kOther, kNone };
    const struct {
        const char* name;
        std::function<void(PlimRig&, roBuffer*&, ro_render_settings&)> between;
        Outcome outcome;
    } cases[] = {
        {"the same picture", [](PlimRig&, roBuffer*&, ro_render_settings&) {}, kSame},
        {"sought another way", [](PlimRig&, roBuffer*&, ro_render_settings& s) { s.status = 0x200; }, kSame},
        {"another sample", [](PlimRig&, roBuffer*&, ro_render_settings& s) { s.renderTime = 100; }, kOther},
        {"another sample read in between",
         [](PlimRig& t, roBuffer*&, ro_render_settings&) { ASSERT_EQ(t.Cue(200), 0); }, kOther},
        {"other read flags", [](PlimRig&, roBuffer*&, ro_render_settings& s) { s.renderFlags = 0x20; },
         kOther},
        {"a buffer of another format",
         [](PlimRig& t, roBuffer*& b, ro_render_settings&) {
             moMediaRecord wide = t.format;
             wide.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(16, moColourSpace::k2vuy, false) + 64);
             t.group->CreateBuffer(wide, 1, 0, &b, 0);
         },
         kOther},
        {"a failed read", [](PlimRig& t, roBuffer*&, ro_render_settings&) { t.stream->readResult = -50; },
         kNone},
        {"not the time's picture",
         [](PlimRig& t, roBuffer*&, ro_render_settings&) { t.stream->rendered = false; }, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlimRig t;
        t.settings.renderTime = 40;
        ASSERT_EQ(t.renderer->Cue(&t.plug, 1, t.settings), 0);
        const unsigned first = t.buffer->ContentStamp();
        EXPECT_NE(first, 0u) << "a picture read for its time is stamped";
        const int reads = t.stream->reads;

        roBuffer* other = nullptr;
        ro_render_settings again;
        again.renderTime = 40;
        again.localTime = 40000;
        c.between(t, other, again);
        if (other == nullptr) t.group->CreateBuffer(t.format, 1, 0, &other, 0);
        moMediaRecord otherFormat = *other;
        ro_render_plug plug;
        plug.buffer = other;
        plug.format = &otherFormat;
        t.renderer->Cue(&plug, 1, again);
        EXPECT_GT(t.stream->reads, reads) << "the other buffer is read into";
        const unsigned second = other->ContentStamp();
        switch (c.outcome) {
        case kSame:
            EXPECT_EQ(second, first);
            EXPECT_EQ(t.buffer->ContentStamp(), first) << "the first buffer keeps its stamp";
            break;
        case kOther:
            EXPECT_NE(second, 0u);
            EXPECT_NE(second, first);
            break;
        case kNone:
            EXPECT_EQ(second, 0u);
            // And the picture read next, the first's again, is not taken for the first.
            t.stream->readResult = 0;
            t.stream->rendered = true;
            {
                roBuffer* third = nullptr;
                t.group->CreateBuffer(t.format, 1, 0, &third, 0);
                ro_render_plug p3;
                p3.buffer = third;
                p3.format = &t.format;
                ro_render_settings s3;
                s3.renderTime = 40;
                ASSERT_EQ(t.renderer->Cue(&p3, 1, s3), 0);
                EXPECT_NE(third->ContentStamp(), 0u);
                EXPECT_NE(third->ContentStamp(), first);
            }
            break;
        }
        // A write into the buffer after the read leaves it no stamp.
        other->Lock();
        other->Unlock();
        EXPECT_EQ(other->ContentStamp(), 0u);
    }
}

TEST_F(PlimRendererTest, NoDataKeepsOnlyThePictureThisRendererMade) {
    // Never filled by this renderer: the cue goes on, reads, and clears to black.
    stream->seekResult = -2001;
    stream->rendered = false;
    stream->readResult = -2001;
    buffer->set_last_used_by_id(0);
    EXPECT_EQ(Cue(100), -2001);
    EXPECT_EQ(stream->reads, 1);
    unsigned char* p = buffer->Lock();
    const int length = static_cast<int>(stream->readSize);
    bool black = true;
    for (int i = 0; i < length; i += 2)
        black = black && p[i] == 0x80 && p[i + 1] == 0x10;
    buffer->Unlock();
    EXPECT_TRUE(black);

    // Filled by it before: the picture stays and nothing is read.
    stream->seekResult = 0;
    stream->rendered = true;
    stream->readResult = 0;
    buffer->set_last_used_by_id(renderer->RendererID());
    ASSERT_EQ(Cue(200), 0);
    stream->seekResult = -2001;
    stream->rendered = false;
    EXPECT_EQ(Cue(300), -2001);
    EXPECT_EQ(stream->reads, 2);
    EXPECT_EQ(buffer->Lock()[0], 0x42);
    buffer->Unlock();
}

TEST_F(PlimRendererTest, AnUnrenderedSeekClearsAnRGBBufferToZero) {
    moMediaRecord rgb = Picture(16, 8, moColourSpace::krgba);
    ScriptMovie* other = new ScriptMovie;
    other->format = rgb;
    auto* s = new ScriptStream(rgb);
    s->rendered = false;
    s->fill = -1; // the stream writes nothing
    roPlimRenderer* r = new roPlimRenderer(0, s, other, nullptr);
    roBuffer* b = nullptr;
    group->CreateBuffer(rgb, 1, 0, &b, 0);
    std::memset(b->Lock(), 0x77, 64 * 8);
    b->Unlock();
    ro_render_plug out;
    out.buffer = b;
    out.format = &rgb;
    EXPECT_EQ(r->Cue(&out, 1, settings), 0);
    unsigned char* p = b->Lock();
    EXPECT_EQ(std::count(p, p + 64 * 8, 0), 64 * 8);
    b->Unlock();
    r->Release();
}

TEST_F(PlimRendererTest, LastTimesAreKeptOnceAskedFor) {
    EXPECT_EQ(renderer->LastTime(kRoRenderTime), 0);
    ASSERT_EQ(Cue(60), 0);
    EXPECT_EQ(renderer->LastTime(kRoRenderTime), 60);
    EXPECT_EQ(renderer->LastTime(kRoLocalTime), 60000);

    roPlimRenderer* fresh = new roPlimRenderer(0, new ScriptStream(movie->format), movie, nullptr);
    movie->AddRef();
    ro_render_plug out = plug;
    settings.renderTime = 80;
    fresh->Cue(&out, 1, settings);
    // Not asked for before that cue: nothing was kept.
    EXPECT_EQ(fresh->LastTime(kRoRenderTime), 0);
    fresh->Release();
}

TEST_F(PlimRendererTest, SequencesDuplicateOntoANewStreamSharingTimes) {
    Watcher w(4);
    renderer->InstallDataFlowFunctor(&w);
    roRenderer* same = renderer->Duplicate();
    EXPECT_EQ(same, renderer);
    same->Release();
    EXPECT_EQ(movie->streamsMade, 0);

    stream->format.SetBool(kMoSequence, true);
    roRenderer* copy = renderer->Duplicate();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, renderer);
    EXPECT_EQ(movie->streamsMade, 1);
    EXPECT_EQ(copy->ClassID(), static_cast<int>(z4CC("Rplm")));
    auto* dup = static_cast<roPlimRenderer*>(copy);
    EXPECT_NE(dup->Stream(), stream);
    // The times are shared: a cue of the copy answers for both.
    renderer->LastTime(kRoRenderTime);
    dup->LastTime(kRoRenderTime);
    roBuffer* b = nullptr;
    group->CreateBuffer(format, 1, 0, &b, 0);
    ro_render_plug out;
    out.buffer = b;
    out.format = &format;
    settings.renderTime = 140;
    ASSERT_EQ(dup->Cue(&out, 1, settings), 0);
    EXPECT_EQ(renderer->LastTime(kRoRenderTime), 140);
    // And the copy tells the same functors.
    EXPECT_EQ(w.log, "16x8@200 ");
    // A functor taken from the renderer (its asset went away) is gone for the copy too,
    // and one installed on either is heard by both.
    EXPECT_EQ(renderer->RemoveDataFlowFunctor(4), &w);
    EXPECT_FALSE(dup->HasDataFlowFunctor());
    Watcher later(5);
    dup->InstallDataFlowFunctor(&later);
    EXPECT_TRUE(renderer->HasDataFlowFunctor());
    auto* dupStream = static_cast<ScriptStream*>(dup->Stream());
    dupStream->format = Picture(32, 8, moColourSpace::k2vuy);
    format = dupStream->format;
    roBuffer* wider = nullptr;
    group->CreateBuffer(format, 1, 0, &wider, 0);
    out.buffer = wider;
    out.format = &format;
    settings.renderTime = 180;
    ASSERT_EQ(dup->Cue(&out, 1, settings), 0);
    EXPECT_EQ(later.log, "32x8@400 ");
    EXPECT_EQ(w.log, "16x8@200 ");
    EXPECT_EQ(renderer->RemoveDataFlowFunctor(5), &later);
    renderer->InstallDataFlowFunctor(&w);
    copy->Release();

    movie->refuse = true;
    EXPECT_EQ(renderer->Duplicate(), nullptr);
    EXPECT_EQ(renderer->RemoveDataFlowFunctor(4), &w);
}

// A sound of stereo 16-bit frames whose samples both hold the frame's position (modulo 32768),
// silent past its end as a file's reader is.
class PositionSound : public moStream {
public:
    explicit PositionSound(long long frames) : frames(frames) {
        format = moMediaRecord(static_cast<int>(kMoAudio));
        format.SetInt32(kMoSampleRate, 44100);
        format.SetInt32(kMoChannels, 2);
        format.SetInt32(kMoBitsPerSample, 16);
    }
    long long Timescale() const override { return 44100; }
    long long Duration() const override { return frames; }
    long long SampleForTime(long long time) const override { return time; }
    long long CurrentSample() const override { return position; }
    int SeekToTime(long long time, unsigned) override {
        position = time;
        return 0;
    }
    int ReadSample(void* buffer, unsigned size, unsigned* outSize, int) override {
        auto* out = static_cast<int16_t*>(buffer);
        for (unsigned f = 0; f < size / 4; ++f) {
            const long long at = position + f;
            out[2 * f] = out[2 * f + 1] = at < frames ? static_cast<int16_t>(at % 32768) : 0;
        }
        if (outSize) *outSize = size;
        return 0;
    }
    const moMediaRecord& DisplayFormat() const override { return format; }
    const moMediaRecord& EncodedFormat() const override { return format; }

    moMediaRecord format;
    long long frames;
    long long position = 0;
};

// A looping sound is cued tick after tick as the show evaluates it: each read that meets the
// loop's end goes on from its start, so the loop plays without a gap and nothing is played
// twice. Without a loop, the frames past the end stay silent.
TEST_F(PlimRendererTest, ALoopingSoundRunsOnFromItsStartWithinARead) {
    constexpr int kTick = 1470; // a thirtieth of a second
    const struct Case {
        const char* what;
        long long start, end; // the loop; -1 for none
        long long from;       // the first render time
    } cases[] = {
        {"a loop of several ticks", 1000, 9000, 6100},
        {"a loop shorter than a tick", 200, 700, 300},
        {"a loop from the file's start to its end", 0, 10000, 8000},
        {"no loop: silence past the end", -1, -1, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* sound = new PositionSound(10000);
        roPlimRenderer* r = new roPlimRenderer(1, sound, movie, nullptr);
        movie->AddRef();
        roBuffer* b = nullptr;
        group->CreateBuffer(sound->format, kTick, r->RendererID(), &b, 0);
        ro_render_plug out;
        out.buffer = b;
        out.format = &sound->format;
        std::vector<int16_t> played;
        for (int tick = 0; tick < 8; ++tick) {
            // Where the show puts each tick: the loop's start plus what ran past its end.
            const long long elapsed = c.from + static_cast<long long>(tick) * kTick;
            settings.renderTime =
                c.start < 0 || elapsed < c.end ? elapsed : c.start + (elapsed - c.end) % (c.end - c.start);
            settings.loopStart = c.start;
            settings.loopEnd = c.end;
            ASSERT_EQ(r->Cue(&out, 1, settings), 0);
            EXPECT_EQ(b->m_sampleNumber, settings.renderTime) << "tick " << tick;
            const auto* p = reinterpret_cast<const int16_t*>(b->Lock());
            for (int f = 0; f < kTick; ++f)
                played.push_back(p[2 * f]);
            b->Unlock();
        }
        int wrong = 0, firstWrong = -1;
        for (size_t f = 0; f < played.size(); ++f) {
            const long long at = c.from + static_cast<long long>(f);
            const long long expected = c.start < 0
                                           ? (at < 10000 ? at : 0)
                                           : (at < c.end ? at : c.start + (at - c.end) % (c.end - c.start));
            if (played[f] != static_cast<int16_t>(expected % 32768) && wrong++ == 0)
                firstWrong = static_cast<int>(f);
        }
        EXPECT_EQ(wrong, 0) << "the first wrong frame is frame " << firstWrong << " of what was played";
        r->Release();
    }
}

// A stream that can prepare a loop's start: notes what it is told, in order with its seeks.
class LoopingStream : public ScriptStream, public moXIStreamLoop {
public:
    explicit LoopingStream(const moMediaRecord& format) : ScriptStream(format) {}
    int QueryInterface(const char* name, void** out) override {
        if (std::strcmp(name, "moXIStreamLoop") != 0) return ScriptStream::QueryInterface(name, out);
        ++handedOut;
        return GetInterface(static_cast<moXIStreamLoop*>(this), out);
    }
    int AddRef() override { return ScriptStream::AddRef(); }
    int Release() override {
        if (handedOut > 0) --handedOut;
        return ScriptStream::Release();
    }
    int SeekToTime(long long time, unsigned flags) override {
        log += "seek " + std::to_string(time) + " ";
        return ScriptStream::SeekToTime(time, flags);
    }
    int SetLoop(long long start, long long end) override {
        log += "loop " + std::to_string(start) + "-" + std::to_string(end) + " ";
        return 0;
    }
    int handedOut = 0;
};

// A picture's stream hears of the loop its cues carry when it starts, changes and
// ends, before the seek of that cue, so that it can prepare the loop's start; cues
// that carry the loop it knows tell it nothing again.
TEST_F(PlimRendererTest, AStreamHearsOfEachLoopBeforeTheSeekThatCarriesIt) {
    auto* looping = new LoopingStream(movie->format);
    roPlimRenderer* r = new roPlimRenderer(0, looping, movie, nullptr);
    movie->AddRef();
    looping->AddRef(); // the test's own look at it
    const struct {
        long long time, start, end;
    } cues[] = {{20, -1, -1}, {40, 0, 600}, {60, 0, 600}, {80, 20, 300}, {100, 20, 300}, {120, -1, -1}};
    for (const auto& c : cues) {
        settings.renderTime = c.time;
        settings.loopStart = c.start;
        settings.loopEnd = c.end;
        ASSERT_EQ(r->Cue(&plug, 1, settings), 0);
    }
    EXPECT_EQ(looping->log,
              "seek 20 loop 0-600 seek 40 seek 60 loop 20-300 seek 80 seek 100 loop -1--1 seek 120 ");
    EXPECT_EQ(looping->handedOut, 0) << "the renderer kept the stream's loop interface";
    r->Release();
    looping->Release();
}

// The asset manager asks a renderer for its format and its duplicate under the asset table's
// lock, and a cue that reports a new picture size records it under that lock: the asking must
// not wait for the cue, or each waits for the other for good.
TEST_F(PlimRendererTest, ItsFormatIsAnsweredWhileACueWaitsToReportANewSize) {
    struct TableFlow : roDataFlowFunctor {
        TableFlow(std::mutex& t, std::atomic<bool>& r) : roDataFlowFunctor(6), table(t), reached(r) {}
        void DataFlowStateChanged(unsigned, unsigned) override {}
        void DataFlowAspectRatioChanged(float) override {}
        void DataFlowSetSquarePixelWidthHeight(int, int, float) override {
            reached = true;
            std::lock_guard<std::mutex> hold(table);
        }
        std::mutex& table;
        std::atomic<bool>& reached;
    };
    const auto waitFor = [](const std::atomic<bool>& flag) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!flag && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return flag.load();
    };
    std::mutex table;
    std::atomic<bool> reached{false}, answered{false};
    TableFlow flow(table, reached);
    renderer->InstallDataFlowFunctor(&flow);
    std::unique_lock<std::mutex> held(table);
    // The first picture brings the renderer's size.
    std::thread ticker([&] { Cue(0); });
    const bool cueReported = waitFor(reached);
    std::thread asker([&] {
        moMediaRecord out;
        renderer->OutputFormat(out, 0);
        renderer->CanOutputFormat(format);
        renderer->Duplicate()->Release();
        answered = true;
    });
    EXPECT_TRUE(cueReported) << "the first cue reported no size";
    EXPECT_TRUE(waitFor(answered)) << "the renderer's format waited for the cue, which waits for the table";
    held.unlock();
    ticker.join();
    asker.join();
    EXPECT_EQ(renderer->RemoveDataFlowFunctor(6), &flow);
}

TEST_F(PlimRendererTest, TheStreamAnswersForTheRenderer) {
    EXPECT_EQ(renderer->Timescale(), 600);
    EXPECT_EQ(renderer->Duration(), 6000);
    renderer->Sleep();
    renderer->Wake();
    EXPECT_EQ(stream->log, "sleep wake ");
    EXPECT_FALSE(renderer->CanMixDuringRender());
    EXPECT_TRUE(renderer->HasCueImplemenation());
    EXPECT_TRUE(renderer->CanOutputFormat(Picture(4, 4, moColourSpace::k2vuy)));
    EXPECT_FALSE(renderer->CanOutputFormat(Picture(4, 4, moColourSpace::krgba)));
    moMediaRecord out;
    EXPECT_EQ(renderer->OutputFormat(out, 0), 0);
    EXPECT_EQ(out.Width(), 16);

    zRecord brief, full;
    EXPECT_TRUE(renderer->DescribeReference(brief, true));
    EXPECT_EQ(brief.AsInt32("stream_id", 0), 31);
    EXPECT_TRUE(renderer->DescribeReference(full, false));
    EXPECT_STREQ(full.AsCString("file_path", ""), "/media/clip.mov");
    EXPECT_STREQ(full.AsCString("type", ""), "file");

    void* iface = nullptr;
    ASSERT_EQ(renderer->QueryInterface("moXIStreamMarkers", &iface), 0);
    EXPECT_EQ(iface, static_cast<void*>(stream));
    stream->Release();
    EXPECT_EQ(renderer->QueryInterface("moXIVideoSnapshot", &iface), -1);
    ASSERT_EQ(renderer->QueryInterface("roXIDataFlowNotification", &iface), 0);
    static_cast<roXIDataFlowNotification*>(iface)->Release();
    EXPECT_EQ(renderer->QueryInterface("roXIDisplay", &iface), -1);
    EXPECT_EQ(iface, nullptr);
}

// ---- The mold, through the loader and a movie-file plug-in, on files ffmpeg wrote.

class NoPictures : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return -1; }
};

class PlimMoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/roPlimMoldXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        fs::copy_file(fs::path(RAWMEDIA_PLUGIN_DIR) / "RawMedia.so", dir / "plugins" / "RawMedia.so");
        ASSERT_TRUE(fs::is_directory(IMAGRIN_BUNDLE)) << "the still-picture plug-in is not built";
        fs::create_directory_symlink(IMAGRIN_BUNDLE, dir / "plugins" / "Imagrin.bundle");
        manager = std::make_unique<jigManager>();
        ASSERT_EQ(manager->LoadFromPath((dir / "plugins").c_str()), 0);
        ASSERT_EQ(moFiles::LoadAddons(*manager), 0);
        Make("a.uyvy", "-f lavfi -i testsrc=size=32x16:rate=30 -frames:v 3 -pix_fmt uyvy422 -f rawvideo");
        Make("b.uyvy",
             "-f lavfi -i color=c=blue:size=16x16:rate=30 -frames:v 2 -pix_fmt uyvy422 -f rawvideo");
        Make("c.s16", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.2 -ac 2 -f s16le");
        mold = roPlimRenderer::FactoryMaker(settingsRecord, app);
    }
    void TearDown() override {
        if (mold) mold->Release();
        static jigManager* empty = new jigManager;
        moFiles::LoadAddons(*empty);
        manager.reset();
        fs::remove_all(dir);
    }
    void Make(const char* name, const std::string& how) {
        const std::string command = "ffmpeg -loglevel error -y " + how + " '" + (dir / name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg is needed: " << command;
    }
    std::string Manifest(const std::string& name, const std::string& lines) {
        std::string text = lines;
        for (const char* file : {"a.uyvy", "b.uyvy", "c.s16"}) {
            const std::string key = std::string("$") + file;
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), (dir / file).string());
        }
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    zRecord Description(const char* type, const std::string* url) {
        zRecord d;
        if (type) d.SetCString(z4CC("type"), type);
        if (url) d.SetCString("url", url->c_str());
        return d;
    }

    fs::path dir;
    std::unique_ptr<jigManager> manager;
    zRecord settingsRecord;
    NoPictures app;
    roXIFactoryMold* mold = nullptr;
};

void ReleaseAll(zList<roRenderer*>& list) {
    while (!list.IsEmpty())
        list.RemoveFirst()->Release();
}

TEST_F(PlimMoldTest, OneRendererForTheFirstVideoTrackAndEachSoundTrack) {
    const std::string url =
        Manifest("clip.rawmedia", "vido 32 16 $a.uyvy\nvido 16 16 $b.uyvy\naudo 48000 2 $c.s16\n");
    zList<roRenderer*> made;
    zRecord result, extra;
    bool handled = false;
    ASSERT_EQ(
        mold->CreateRenderer(Description("file", &url), made, nullptr, nullptr, result, &handled, &extra), 0);
    EXPECT_TRUE(handled);
    ASSERT_EQ(made.Count(), 2);
    auto* video = static_cast<roPlimRenderer*>(made.Head()->Value());
    auto* sound = static_cast<roPlimRenderer*>(made.Head()->Next()->Value());
    EXPECT_EQ(video->Track(), 0);
    EXPECT_EQ(sound->Track(), 2);
    EXPECT_EQ(extra.AsCString("file_path", ""), url);

    // The second frame of the picture, cued into rows wider than its own.
    moMediaRecord format = Picture(32, 16, moColourSpace::k2vuy);
    format.SetInt32(kMoBytesPerRow, 96);
    roBufferGroup* group = new roBufferGroup;
    roBuffer* buffer = nullptr;
    ASSERT_EQ(group->CreateBuffer(format, 1, 0, &buffer, 0), 0);
    ro_render_plug plug;
    plug.buffer = buffer;
    plug.format = &format;
    ro_render_settings settings;
    settings.renderTime = 1;
    ASSERT_EQ(video->Cue(&plug, 1, settings), 0);
    EXPECT_EQ(buffer->m_sampleNumber, 1);
    std::ifstream in(dir / "a.uyvy", std::ios::binary);
    std::string frames((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(frames.size(), 3u * 64 * 16);
    const unsigned char* p = buffer->Lock();
    int wrongRows = 0;
    for (int y = 0; y < 16; ++y)
        wrongRows += std::memcmp(p + y * 96, frames.data() + 64 * 16 + y * 64, 64) != 0;
    buffer->Unlock();
    EXPECT_EQ(wrongRows, 0);
    // Past the end there is no data; the buffer this renderer filled keeps its picture.
    settings.renderTime = 3;
    buffer->set_last_used_by_id(video->RendererID());
    EXPECT_EQ(video->Cue(&plug, 1, settings), -2001);
    EXPECT_EQ(buffer->m_sampleNumber, 1);

    // A thirtieth of a second of sound is one sample.
    moMediaRecord audio = sound->Stream()->EncodedFormat();
    roBuffer* chunk = nullptr;
    ASSERT_EQ(group->CreateBuffer(audio, 1600, 0, &chunk, 0), 0);
    ro_render_plug sp;
    sp.buffer = chunk;
    sp.format = &audio;
    settings.renderTime = 2;
    ASSERT_EQ(sound->Cue(&sp, 1, settings), 0);
    std::ifstream pcm(dir / "c.s16", std::ios::binary);
    std::string samples((std::istreambuf_iterator<char>(pcm)), {});
    EXPECT_EQ(std::memcmp(chunk->Lock(), samples.data() + 2 * 1600 * 4, 1600 * 4), 0);
    chunk->Unlock();
    group->Release();
    ReleaseAll(made);
}

TEST_F(PlimMoldTest, DescriptionsOfOtherKindsAreLeftAlone) {
    const std::string url = Manifest("clip.rawmedia", "vido 32 16 $a.uyvy\n");
    struct {
        const char* type;
        bool withURL;
        int result;
    } cases[] = {{nullptr, true, -2045}, {"file", false, -2046}, {"camera", true, -2047}};
    for (auto& c : cases) {
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        EXPECT_EQ(mold->CreateRenderer(Description(c.type, c.withURL ? &url : nullptr), made, nullptr,
                                       nullptr, result, &handled, nullptr),
                  c.result);
        EXPECT_FALSE(handled);
        EXPECT_EQ(made.Count(), 0);
    }
}

TEST_F(PlimMoldTest, FilesThatCannotBeShownAreStillClaimed) {
    struct {
        std::string url;
        int result;
        int renderers;
    } cases[] = {
        // No plug-in takes it: the loader's answer.
        {(dir / "clip.mp4").string(), -1254, 0},
        // The plug-in takes it and fails.
        {(dir / "missing.rawmedia").string(), -43, 0},
        {Manifest("empty.rawmedia", "\n"), -39, 0},
        // No usable track.
        {Manifest("none.rawmedia", "none\n"), -2047, 0},
        // An unusable track is skipped; the end mark stops the search.
        {Manifest("skip.rawmedia", "none\naudo 48000 2 $c.s16\nstop\nvido 32 16 $a.uyvy\n"), 0, 1},
    };
    for (auto& c : cases) {
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        EXPECT_EQ(mold->CreateRenderer(Description("file", &c.url), made, nullptr, nullptr, result, &handled,
                                       nullptr),
                  c.result)
            << c.url;
        EXPECT_TRUE(handled) << c.url;
        EXPECT_EQ(made.Count(), c.renderers) << c.url;
        if (c.renderers) {
            EXPECT_EQ(static_cast<roPlimRenderer*>(made.Head()->Value())->Track(), 1);
        }
        ReleaseAll(made);
    }
}

TEST_F(PlimMoldTest, TickersShowingOneStillPictureShareItsRendererSafely) {
    Make("still.png", "-f lavfi -i color=c=red:s=16x8 -frames:v 1");
    const std::string url = (dir / "still.png").string();
    zList<roRenderer*> made;
    zRecord result;
    ASSERT_EQ(
        mold->CreateRenderer(Description("file", &url), made, nullptr, nullptr, result, nullptr, nullptr), 0);
    ASSERT_EQ(made.Count(), 1);
    roRenderer* still = made.Head()->Value();
    // A picture is no sequence: every ticker gets the same renderer.
    roRenderer* shared = still->Duplicate();
    ASSERT_EQ(shared, still);

    // Two tickers read the picture while a third prepares its instructions,
    // which copies the format each read writes again.
    constexpr int kRounds = 150;
    roBufferGroup* group = new roBufferGroup;
    std::atomic<int> wrongReads{0}, wrongFormats{0}, cueing{2};
    auto ticker = [&](roRenderer* renderer) {
        moMediaRecord format = Picture(16, 8, moColourSpace::krgba);
        roBuffer* buffer = nullptr;
        if (group->CreateBuffer(format, 1, 0, &buffer, 0) != 0) {
            wrongReads += kRounds;
            --cueing;
            return;
        }
        ro_render_plug plug;
        plug.buffer = buffer;
        plug.format = &format;
        ro_render_settings settings;
        for (int i = 0; i < kRounds; ++i) {
            buffer->set_last_used_by_id(0); // another renderer had it: read again
            settings.renderTime = i;
            const unsigned char* p = renderer->Cue(&plug, 1, settings) == 0 ? buffer->Lock() : nullptr;
            // Premultiplied blue, green, red, alpha bytes of opaque red.
            if (!p || p[0] > 50 || p[2] < 200 || p[3] != 255) ++wrongReads;
            if (p) buffer->Unlock();
        }
        --cueing;
    };
    std::thread first(ticker, still), second(ticker, shared);
    int looks = 0;
    while (cueing > 0 || looks < kRounds) {
        moMediaRecord out;
        still->OutputFormat(out, 0);
        if (out.Width() != 16 || out.Height() != 8 ||
            !still->CanOutputFormat(Picture(16, 8, moColourSpace::krgba)))
            ++wrongFormats;
        ++looks;
    }
    first.join();
    second.join();
    EXPECT_EQ(wrongReads, 0);
    EXPECT_EQ(wrongFormats, 0);
    shared->Release();
    group->Release();
    ReleaseAll(made);
}

TEST_F(PlimMoldTest, TheMoldDescribesItselfOnce) {
    mold->InitDescriptions();
    zRecord first, second;
    ASSERT_EQ(mold->GetNextDescription(first), 0);
    EXPECT_STREQ(first.AsCString("name", ""), "plim renderer");
    EXPECT_STREQ(first.AsCString(z4CC("type"), ""), "file");
    EXPECT_EQ(mold->GetNextDescription(second), -2044);
    mold->InitDescriptions();
    EXPECT_EQ(mold->GetNextDescription(second), 0);
    void* iface = reinterpret_cast<void*>(1);
    EXPECT_EQ(mold->QueryInterface("roXIFactoryMold", &iface), -1);
}

} // namespace
