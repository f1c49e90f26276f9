// The virtual capture target: made once for the output system
// "virtual-capture", configured from its preset, and writing what it is given
// into the shared-memory channels while a destination is connected; and the
// whole way from a program display through an output session to a reader.
#include "ShimStream.h"
#include "VirtualCaptureOutputTarget.h"
#include "VirtualCaptureOutputTargetFactory.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bOutputManager.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "moStreamBuffer.h"
#include "roTestRenderers.h"
#include "vcfMediaRecords.h"
#include "vcfSharedMemory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void UseOwnNames() {
    static const std::string suffix = "-halvane-vc-test-" + std::to_string(::getpid());
    vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
}

bool ChannelExists(int index) {
    const std::string name = std::string("/") + vcf::ChannelNames::Instance().Name(index);
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The channel's bytes as they are now.
std::vector<uint8_t> ChannelBytes(int index) {
    const std::string name = std::string("/") + vcf::ChannelNames::Instance().Name(index);
    std::vector<uint8_t> bytes;
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return bytes;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (at != MAP_FAILED) {
            bytes.assign(static_cast<uint8_t*>(at), static_cast<uint8_t*>(at) + st.st_size);
            munmap(at, static_cast<size_t>(st.st_size));
        }
    }
    close(fd);
    return bytes;
}

zRecord CameraPreset(int width, int height, bool audio, const char* system = "virtual-capture") {
    zRecord media("movie");
    media.SetCString("format", "Virtual Camera");
    media.SetCString("output_system", system);
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt32(kMoWidth, width);
    v->SetInt32(kMoHeight, height);
    v->SetBool(kMoEnabled, true);
    media.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetBool(kMoEnabled, true);
    a->SetBool("output_shared_memory", audio);
    media.AddChild(a);
    return media;
}

// The number of pictures the video channel has taken so far (its write
// count), once it is at least that many; waits for the camera's own thread.
uint32_t VideoPictures(uint32_t atLeast) {
    uint32_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
        written = video.size() >= 196 ? vcf::GetU32(video.data() + 192) : 0;
        if (written >= atLeast) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return written;
}

struct VirtualCapture : testing::Test {
    void SetUp() override { UseOwnNames(); }
};

TEST_F(VirtualCapture, OneTargetServesTheSystemWhileItLives) {
    auto* factory = new VirtualCaptureOutputTargetFactory("");
    outputtarget_factory_description description;
    factory->GetDescription(description);
    EXPECT_STREQ(description.name, "VIRTUAL CAPTURE");
    EXPECT_STREQ(description.guid, "667A426D-2F2B-4C2B-AFD4-02AF1C516EEB");
    OutputTarget *none = nullptr, *a = nullptr, *b = nullptr;
    EXPECT_EQ(factory->CreateCompatibleOutputTarget("G", CameraPreset(64, 32, false, "replay"), &none), -1);
    zRecord bare;
    EXPECT_EQ(factory->CreateCompatibleOutputTarget("G", bare, &none), -1);
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("G1", CameraPreset(64, 32, false), &a), 0);
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("G2", CameraPreset(320, 240, true), &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetEncodedVideoFormat().Width(), 64) << "the second preset is not applied";
    EXPECT_EQ(a->GetInputVideoFormat().Width(), 64);
    EXPECT_EQ(a->GetInputVideoFormat().Height(), 32);
    EXPECT_EQ(static_cast<unsigned>(a->GetEncodedVideoFormat().ColourSpace()), z4CC("2vuy"));
    EXPECT_EQ(a->GetEncodedVideoFormat().BytesPerRow(), 128);
    EXPECT_FALSE(a->OutputsAudio());
    EXPECT_EQ(a->GetInputAudioFormat().SampleRate(), 44100);
    EXPECT_TRUE(a->SupportsOutputSystem("virtual-capture"));
    a->Release();
    b->Release();
    EXPECT_EQ(factory->SharedTarget(), nullptr);
    ASSERT_EQ(factory->CreateCompatibleOutputTarget("G3", CameraPreset(320, 240, true), &a), 0);
    EXPECT_EQ(a->GetEncodedVideoFormat().Width(), 320) << "a new target takes its preset";
    EXPECT_TRUE(a->OutputsAudio());
    a->Release();
    factory->Release();
}

TEST_F(VirtualCapture, TakesOnly2vuyAndRgbVideo) {
    auto* target = new VirtualCaptureOutputTarget(nullptr, "");
    struct Case {
        unsigned kind, colour;
        int expected;
    };
    const Case cases[] = {{kMoVideo, z4CC("2vuy"), 0},
                          {kMoVideo, z4CC("rgb "), 0},
                          {kMoVideo, z4CC("yuvs"), -1},
                          {kMoVideo, 0, -1},
                          {kMoAudio, z4CC("twos"), 0}};
    for (const Case& c : cases) {
        moMediaRecord f(static_cast<int>(c.kind));
        f.SetInt32(kMoColourSpace, static_cast<int>(c.colour));
        EXPECT_EQ(target->CanOutputFormat(f, false), c.expected) << c.colour;
    }
    target->Release();
}

TEST_F(VirtualCapture, AConnectionWritesTheChannelsAndADisconnectRemovesThem) {
    auto* target = new VirtualCaptureOutputTarget(nullptr, "");
    target->ConfigureFromPreset(CameraPreset(4, 2, true));
    moMediaRecord audio(static_cast<int>(kMoAudio));
    audio.SetInt32(kMoSampleRate, 48000);
    audio.SetInt32(kMoChannels, 2);
    audio.SetInt32(kMoBitsPerSample, 16);
    target->SetFormat(audio);
    const moMediaRecord& frames = target->GetInputVideoFormat();
    std::vector<uint8_t> image(static_cast<size_t>(frames.BytesPerRow() * frames.Height()), 0x33);
    std::vector<uint8_t> block(1600 * 4, 0x44);
    auto frame = [&](unsigned long long time) {
        auto* b = new zBufferWrapper(target->GetInputVideoFormat(), image.data(),
                                     static_cast<unsigned>(image.size()));
        b->SetUInt64(OutputTarget::Buffer::kTime, time);
        const int r = target->VideoBufferProduced(b);
        b->Release();
        return r;
    };
    auto sound = [&](long long time) {
        auto* b = new zBufferWrapper(audio, block.data(), static_cast<unsigned>(block.size()));
        const int r = target->AudioBufferProduced(b, time, 1600);
        b->Release();
        return r;
    };
    EXPECT_EQ(frame(0), 0) << "not connected: dropped";
    EXPECT_FALSE(ChannelExists(vcf::ChannelNames::kHeader));

    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        zRecord destination, error;
        ASSERT_EQ(target->Connect("G", destination, error), 0);
        const std::vector<uint8_t> rights = ChannelBytes(vcf::ChannelNames::kRights);
        ASSERT_GE(rights.size(), 15u);
        EXPECT_EQ(std::vector<uint8_t>(rights.begin() + 12, rights.begin() + 15),
                  (std::vector<uint8_t>{1, '*', 0}));
        EXPECT_EQ(vcf::GetU32(ChannelBytes(vcf::ChannelNames::kHeader).data() + 4), 0u);
        EXPECT_EQ(sound(0), 0) << "before the first frame: the format goes out, the block is dropped";
        EXPECT_EQ(vcf::GetU32(ChannelBytes(vcf::ChannelNames::kAudio).data() + 192), 0u);
        ASSERT_EQ(frame(0), 0);
        ASSERT_EQ(frame(100), 0);
        ASSERT_EQ(VideoPictures(2), 2u) << "the pictures did not reach the channel";
        ASSERT_EQ(sound(1600), 0);
        const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
        ASSERT_GE(video.size(), 196u);
        vcf::MediaSample sample;
        ASSERT_GT(sample.Set(video.data() + vcf::GetU32(video.data() + 8),
                             static_cast<int>(vcf::GetU32(video.data() + 4))),
                  0);
        EXPECT_EQ(sample.data[0], 0x33);
        const std::vector<uint8_t> sounds = ChannelBytes(vcf::ChannelNames::kAudio);
        ASSERT_GE(sounds.size(), 196u);
        EXPECT_EQ(vcf::GetU32(sounds.data() + 192), 1u) << "the block before the first frame was dropped";
        vcf::MediaHeader header;
        const std::vector<uint8_t> head = ChannelBytes(vcf::ChannelNames::kHeader);
        ASSERT_EQ(header.Set(head.data() + 12, static_cast<int>(vcf::GetU32(head.data() + 4))), 96);
        EXPECT_EQ(vcf::GetU32(header.Types()[1].payload.data() + 4), 48000u) << "the format the consumer set";
        ASSERT_EQ(target->Disconnect("G", error), 0);
        for (int i = 0; i < vcf::ChannelNames::kCount; ++i)
            EXPECT_FALSE(ChannelExists(i)) << i;
    }
    target->Release();
}

TEST_F(VirtualCapture, WithoutSharedMemoryAudioNoAudioChannelIsMade) {
    auto* target = new VirtualCaptureOutputTarget(nullptr, "apps");
    target->ConfigureFromPreset(CameraPreset(4, 2, false));
    zRecord destination, error;
    ASSERT_EQ(target->Connect("G", destination, error), 0);
    std::vector<uint8_t> image(64 * 2), block(64);
    auto* f =
        new zBufferWrapper(target->GetInputVideoFormat(), image.data(), static_cast<unsigned>(image.size()));
    EXPECT_EQ(target->VideoBufferProduced(f), 0);
    f->Release();
    EXPECT_EQ(VideoPictures(1), 1u);
    auto* b = new zBufferWrapper(target->GetInputAudioFormat(), block.data(), 64);
    EXPECT_EQ(target->AudioBufferProduced(b, 0, 16), 0);
    b->Release();
    EXPECT_TRUE(ChannelExists(vcf::ChannelNames::kVideo));
    EXPECT_FALSE(ChannelExists(vcf::ChannelNames::kAudio));
    const std::vector<uint8_t> rights = ChannelBytes(vcf::ChannelNames::kRights);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rights.data() + 13)), "apps");
    target->Release(); // the writer goes with the target
    EXPECT_FALSE(ChannelExists(vcf::ChannelNames::kVideo));
}

// A channel writer held up by a reader that holds its header channel, as a
// stuck reader holds it, until the test lets go: the work left for the
// camera's own thread waits, as it waits for such a reader. It notes the
// pictures it let out.
class HeldWriter : public SharedMemoryMediaWriter {
public:
    explicit HeldWriter(const char* restrictions)
        : SharedMemoryMediaWriter(restrictions),
          fReading(std::make_unique<vcf::ChannelReadLock>(
              vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kHeader))) {}
    int WriteVideoNow(const void* bytes, long long time, uint32_t count) override {
        const int result = SharedMemoryMediaWriter::WriteVideoNow(bytes, time, count);
        std::lock_guard<std::mutex> hold(fLock);
        if (result == kUnfinished)
            fDue = time;
        else
            fWritten.push_back(time);
        return result;
    }
    int SetVideoFormat(const moMediaRecord& format) override {
        hold_up();
        return SharedMemoryMediaWriter::SetVideoFormat(format);
    }
    int FinishVideo() override {
        hold_up();
        const int result = SharedMemoryMediaWriter::FinishVideo();
        std::lock_guard<std::mutex> hold(fLock);
        fWritten.push_back(fDue);
        return result;
    }
    int WriteVideo(const void* bytes, long long time, uint32_t count) override {
        hold_up();
        const int result = SharedMemoryMediaWriter::WriteVideo(bytes, time, count);
        std::lock_guard<std::mutex> hold(fLock);
        fWritten.push_back(time);
        return result;
    }
    bool Holding() const { return fReading && fReading->Held(); }
    bool WaitUntilEntered() {
        std::unique_lock<std::mutex> hold(fLock);
        return fChanged.wait_for(hold, std::chrono::seconds(30), [this] { return fEntered > 0; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> hold(fLock);
        fLetGo = true;
        fChanged.notify_all();
    }
    std::vector<long long> Written() {
        std::lock_guard<std::mutex> hold(fLock);
        return fWritten;
    }

private:
    void hold_up() {
        std::unique_lock<std::mutex> hold(fLock);
        ++fEntered;
        fChanged.notify_all();
        fChanged.wait(hold, [this] { return fLetGo; });
        fReading.reset(); // the reader lets go of the header
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::unique_ptr<vcf::ChannelReadLock> fReading;
    int fEntered = 0;
    bool fLetGo = false;
    long long fDue = -1;
    std::vector<long long> fWritten;
};

class HeldTarget : public VirtualCaptureOutputTarget {
public:
    HeldTarget() : VirtualCaptureOutputTarget(nullptr, "") {}
    HeldWriter* writer = nullptr;

protected:
    std::unique_ptr<SharedMemoryMediaWriter> make_writer(const char* restrictions) override {
        auto made = std::make_unique<HeldWriter>(restrictions);
        writer = made.get();
        return made;
    }
};

// A camera whose channel is held up costs the camera pictures, never the
// thread that hands them over (it also feeds the recording): every hand-over
// returns while the channel's writer waits, and once it goes on the newest
// pictures go out, the ones left out marked as a break.
TEST_F(VirtualCapture, AHeldUpChannelNeverHoldsUpTheHandOver) {
    auto* target = new HeldTarget;
    target->ConfigureFromPreset(CameraPreset(4, 2, false));
    zRecord destination, error;
    ASSERT_EQ(target->Connect("G", destination, error), 0);
    ASSERT_NE(target->writer, nullptr);
    HeldWriter& writer = *target->writer;
    ASSERT_TRUE(writer.Holding());
    struct Release {
        VirtualCaptureOutputTarget* target;
        HeldWriter& writer;
        ~Release() {
            writer.LetGo(); // before the target waits for its sender
            target->Release();
        }
    } release{target, writer};
    const moMediaRecord& format = target->GetInputVideoFormat();
    std::vector<uint8_t> image(static_cast<size_t>(format.BytesPerRow() * format.Height()));
    auto frame = [&](int n) {
        std::fill(image.begin(), image.end(), static_cast<uint8_t>(n));
        auto* b = new zBufferWrapper(format, image.data(), static_cast<unsigned>(image.size()));
        b->SetUInt64(OutputTarget::Buffer::kTime, static_cast<unsigned long long>(n) * 100);
        const int r = target->VideoBufferProduced(b);
        b->Release();
        return r;
    };
    // Hands pictures from to last over on a thread of the test's, as the
    // program's output thread does: 0 once all are handed over, or the first
    // that failed. A hand-over that waits for the writer is let go at the end.
    auto handOver = [&](int from, int last) {
        auto done = std::async(std::launch::async, [&frame, from, last] {
            for (int n = from; n <= last; ++n)
                if (frame(n) != 0) return n;
            return 0;
        });
        const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!returned) writer.LetGo();
        return returned ? done.get() : -1;
    };
    ASSERT_EQ(handOver(1, 1), 0) << "the first hand-over waited for the writer (-1) or failed";
    ASSERT_TRUE(writer.WaitUntilEntered()) << "the first picture never reached the writer";
    constexpr int kLast = 40;
    ASSERT_EQ(handOver(2, kLast), 0) << "the hand-overs waited for the held-up writer (-1) or failed";
    EXPECT_EQ(VideoPictures(0), 0u) << "a picture went out while the writer was held up";

    writer.LetGo();
    // The picture in hand, then the newest that waited.
    const int waiting = int(VirtualCaptureOutputTarget::kWaitingPictures);
    ASSERT_EQ(VideoPictures(uint32_t(1 + waiting)), uint32_t(1 + waiting));
    std::vector<long long> expected{100};
    for (int n = kLast + 1 - waiting; n <= kLast; ++n)
        expected.push_back(n * 100);
    EXPECT_EQ(writer.Written(), expected);
    const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
    ASSERT_GE(video.size(), 196u);
    vcf::MediaSample second, third;
    ASSERT_GT(second.Set(video.data() + vcf::GetU32(video.data() + 20), int(vcf::GetU32(video.data() + 16))),
              0);
    ASSERT_GT(third.Set(video.data() + vcf::GetU32(video.data() + 32), int(vcf::GetU32(video.data() + 28))),
              0);
    EXPECT_EQ(second.data[0], kLast + 1 - waiting);
    EXPECT_EQ(second.flags, vcf::kSampleBreaks) << "the pictures left out do not show as a break";
    EXPECT_EQ(third.flags, vcf::kSampleContinues);
}

// The newest record of the video ring, copied under a reader's lock as the
// camera's readers copy it; empty when there is none.
std::vector<uint8_t> NewestVideoRecord() {
    vcf::ChannelReadLock reading(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo));
    const std::vector<uint8_t> locked = ChannelBytes(vcf::ChannelNames::kVideo);
    if (!reading.Held() || locked.size() < 196 ||
        vcf::GetU32(locked.data() + 180) == vcf::GetU32(locked.data() + 184))
        return {};
    const uint32_t newest = (vcf::GetU32(locked.data() + 184) + 14) % 15;
    const uint32_t length = vcf::GetU32(locked.data() + 12 * newest + 4);
    const uint32_t offset = vcf::GetU32(locked.data() + 12 * newest + 8);
    if (offset > locked.size() || length > locked.size() - offset) return {};
    return std::vector<uint8_t>(locked.begin() + offset, locked.begin() + offset + length);
}

// The newest picture of the ring once it is the one of that media time
// (written by the camera's own thread); empty when it never comes.
std::vector<uint8_t> NewestVideoRecordOf(long long mediaStart) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::vector<uint8_t> record = NewestVideoRecord();
        vcf::MediaSample sample;
        if (sample.Set(record.data(), static_cast<int>(record.size())) > 0 && sample.mediaStart == mediaStart)
            return record;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

uint32_t VideoSequence() {
    const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
    return video.size() >= 196 ? vcf::GetU32(video.data() + 192) : 0;
}

// The programme's pictures as the output consumer hands them over: its pooled
// read-back buffer through the shim stream, each picture reaching a reader as
// it was made, every one, across a size change, a stop and start and a switch
// to converted pictures and back; a copied picture is in the ring when the
// hand-over returns (the handing thread put it there), and the read-back
// buffer is back in its pool, not kept by the camera.
TEST_F(VirtualCapture, EveryPictureAReaderTakesIsTheProgrammesOwn) {
    auto* target = new VirtualCaptureOutputTarget(nullptr, "");
    target->ConfigureFromPreset(CameraPreset(64, 16, false));
    auto* shim = new ShimStream(kMoVideo, target);
    struct Release {
        OutputTarget* target;
        moStream* shim;
        ~Release() {
            shim->Release();
            target->Release(); // its channels go with it
        }
    } release{target, shim};
    zRecord destination, error, metadata;
    ASSERT_EQ(target->Connect("G", destination, error), 0);
    struct Step {
        const char* what;
        int width, height;
        unsigned colour;
        bool reconnect;
        int pictures;
    };
    // Converted pictures go by the camera's own thread: a stop and start after them leaves it
    // idle for certain, so that the copied ones that follow go straight into the ring.
    const Step steps[] = {
        {"first format", 64, 16, z4CC("2vuy"), false, 3},
        {"a new size", 96, 24, z4CC("2vuy"), false, 3},
        {"converted", 32, 8, z4CC("rgb "), false, 2},
        {"stop and start", 32, 8, z4CC("2vuy"), true, 2},
        {"the first size again", 64, 16, z4CC("2vuy"), false, 2},
    };
    long long n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.reconnect) {
            ASSERT_EQ(target->Disconnect("G", error), 0);
            ASSERT_EQ(target->Connect("G", destination, error), 0);
        }
        const bool copied = step.colour == z4CC("2vuy");
        const int rowBytes = step.width * (copied ? 2 : 4);
        moMediaRecord format(static_cast<int>(kMoVideo));
        format.SetInt32(kMoWidth, step.width);
        format.SetInt32(kMoHeight, step.height);
        format.SetInt32(kMoColourSpace, static_cast<int>(step.colour));
        format.SetInt32(kMoBytesPerRow, rowBytes);
        format.SetFloat(kMoFPS, 30.0f);
        format.SetInt64(kMoTimescale, 3000);
        ASSERT_EQ(shim->SetFormat(format), 0);
        moStreamBufferGroup pool;
        ASSERT_EQ(pool.CreateBuffers(1, static_cast<unsigned>(rowBytes * step.height), false), 0);
        for (int k = 1; k <= step.pictures; ++k, ++n) {
            SCOPED_TRACE(k);
            moStreamBuffer* readBack = nullptr;
            ASSERT_EQ(pool.GetBuffer(&readBack, false), 0) << "the camera kept the last read-back buffer";
            auto* bytes = static_cast<uint8_t*>(readBack->GetPointer());
            for (int i = 0; i < rowBytes * step.height; ++i)
                bytes[i] = static_cast<uint8_t>(i * 7 + n * 13 + (i >> 8));
            const std::vector<uint8_t> made(bytes, bytes + rowBytes * step.height);
            readBack->AddWritingRef(); // the consumer's, handed to the stream
            ASSERT_EQ(shim->WriteSample(*readBack, n * 100, metadata, 0), 0);
            readBack->ReturnToGroupIfWritingRefCountIsZero();
            EXPECT_EQ(pool.FreeBufferCount(), 1u) << "the read-back buffer is still held";
            if (copied) {
                ASSERT_EQ(VideoSequence(), static_cast<uint32_t>(k))
                    << "not in the ring when the hand-over returned";
            }
            const std::vector<uint8_t> record = copied ? NewestVideoRecord() : NewestVideoRecordOf(n);
            EXPECT_EQ(VideoSequence(), static_cast<uint32_t>(k)) << "a picture was lost or written twice";
            std::fill(bytes, bytes + rowBytes * step.height, 0); // the programme reuses its buffer

            vcf::MediaHeader header;
            const std::vector<uint8_t> head = ChannelBytes(vcf::ChannelNames::kHeader);
            ASSERT_GE(head.size(), 16u);
            ASSERT_GT(header.Set(head.data() + 12, static_cast<int>(vcf::GetU32(head.data() + 4))), 0);
            ASSERT_FALSE(header.Types().empty());
            EXPECT_EQ(vcf::GetU32(header.Types()[0].payload.data()), static_cast<uint32_t>(step.width));
            EXPECT_EQ(vcf::GetU32(header.Types()[0].payload.data() + 4), static_cast<uint32_t>(step.height));
            vcf::MediaSample sample;
            ASSERT_GT(sample.Set(record.data(), static_cast<int>(record.size())), 0);
            EXPECT_EQ(sample.mediaStart, n) << "not the picture handed over last";
            ASSERT_EQ(sample.type.length, vcf::kVideoPayloadSize);
            EXPECT_EQ(vcf::GetU32(sample.type.data), static_cast<uint32_t>(step.width));
            EXPECT_EQ(vcf::GetU32(sample.type.data + 4), static_cast<uint32_t>(step.height));
            const uint32_t ringRow = vcf::GetU32(sample.type.data + 16);
            ASSERT_EQ(sample.dataLength, ringRow * static_cast<uint32_t>(step.height));
            ASSERT_GE(ringRow, static_cast<uint32_t>(step.width * 2));
            bool same = true, black = true;
            for (int y = 0; y < step.height; ++y)
                for (int x = 0; x < step.width * 2; ++x) {
                    const uint8_t seen =
                        sample.data[static_cast<size_t>(y) * ringRow + static_cast<size_t>(x)];
                    same = same && seen == made[static_cast<size_t>(y * rowBytes + x)];
                    black = black && seen == 0;
                }
            if (copied)
                EXPECT_TRUE(same) << "the reader's picture is not the programme's";
            else
                EXPECT_FALSE(black) << "the converted picture is missing";
        }
    }
    EXPECT_EQ(target->Disconnect("G", error), 0);
}

struct OwnAssets {
    bAssetManager assets{nullptr};
};

class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

TEST_F(VirtualCapture, TheProgramReachesTheVirtualCameraThroughAnOutputSession) {
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    rig.layer({1, 2});
    display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr,
                      nullptr, 0);
    {
        bOutputManager manager;
        auto* factory = new VirtualCaptureOutputTargetFactory("");
        factory->AddRef(); // the test looks at it after the manager
        manager.AddOutputTargetFactory(factory);
        int id = 0;
        ASSERT_EQ(manager.CreateEmptySession(&display, &id, 0), 0);
        OutputTarget::create_record record{"VC", CameraPreset(16, 4, false)};
        const char* names[] = {"Virtual Camera"};
        ASSERT_EQ(manager.CreateOutputTargetOutputs(id, &record, names, 1), 0);
        display.StartTicking(4, "video ticker", false);
        ASSERT_EQ(manager.StartSession(id, 0), 0);
        zRecord destination("output");
        moOutputAccessor a(destination);
        a.SetOutputType(4);
        a.SetOutputUniqueID(7);
        a.SetOutputGUID("VC");
        a.SetOutputEnabled(true);
        zRecord error;
        ASSERT_EQ(manager.UpdateSessionDestination(id, "Virtual Camera", a, nullptr, kOutputUpdateStart,
                                                   error, nullptr),
                  0);
        // Each frame reaches the ring before the next tick.
        for (long long t = 1; t <= 3; ++t) {
            mo_time_rec tick{};
            tick.tick = t;
            tick.media_time = t * 33333;
            tick.flags = kmoTickRender | kmoTickPresent;
            clock->ProduceTime(tick, true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
                if (video.size() >= 196 && static_cast<int32_t>(vcf::GetU32(video.data() + 192)) >= t) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        const std::vector<uint8_t> video = ChannelBytes(vcf::ChannelNames::kVideo);
        ASSERT_GE(video.size(), 196u);
        EXPECT_EQ(static_cast<int32_t>(vcf::GetU32(video.data() + 192)), 3);
        vcf::MediaSample first, second;
        ASSERT_GT(first.Set(video.data() + vcf::GetU32(video.data() + 8),
                            static_cast<int>(vcf::GetU32(video.data() + 4))),
                  0);
        ASSERT_GT(second.Set(video.data() + vcf::GetU32(video.data() + 20),
                             static_cast<int>(vcf::GetU32(video.data() + 16))),
                  0);
        EXPECT_EQ(vcf::GetU32(first.type.data), 16u) << "width";
        EXPECT_EQ(vcf::GetU32(first.type.data + 4), 4u) << "height";
        EXPECT_EQ(first.dataLength, 64u * 4) << "rows of 64 bytes";
        EXPECT_EQ(second.mediaStart, first.mediaStart + 1) << "consecutive frames";
        EXPECT_EQ(second.flags, vcf::kSampleContinues);
        EXPECT_FALSE(ChannelExists(vcf::ChannelNames::kAudio));
        ASSERT_EQ(manager.UpdateSessionDestination(id, "Virtual Camera", a, nullptr, kOutputUpdateStop, error,
                                                   nullptr),
                  0);
        EXPECT_FALSE(ChannelExists(vcf::ChannelNames::kVideo)) << "the disconnect removed the channels";
        EXPECT_EQ(manager.EndSession(id), 0);
        EXPECT_EQ(factory->SharedTarget(), nullptr) << "the target went with its last output";
        factory->Release();
    }
    display.StopTicking();
}

} // namespace
