// The virtual microphone as the audio server runs it: the driver bundle
// loaded by path and driven through its function table, the program audio
// written by the application's shared-memory writer, and a recording made
// with `arecord` through the ALSA server plug-in.
#include "AudioCircularBuffer.h"
#include "HVAudioDriver.h"
#include "HalvaneProcess.h"
#include "SharedMemoryMediaWriter.h"
#include "foundation/fdString.h"
#include "moMediaIDs.h"
#include "vcfMediaRecords.h"
#include "vcfReceiver.h"
#include "vcfSharedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kDriverPath = std::string(HALVANE_BINARY_DIR) +
                                "/HalvaneVirtualMicrophone.bundle/Contents/Linux/HalvaneVirtualMicrophone.so";
const std::string kServerPath =
    std::string(HALVANE_BINARY_DIR) + "/alsa-lib/libasound_module_pcm_hvaudioserver.so";

// One suffix for the writer in this process and for the driver wherever it runs.
const std::string& Suffix() {
    static const std::string suffix = "-halvane-mic-test-" + std::to_string(::getpid());
    return suffix;
}
void UseOwnNames() {
    vcf::ChannelNames::Instance().SetSuffix(Suffix().c_str());
    setenv("HALVANE_MEDIA_CHANNEL_SUFFIX", Suffix().c_str(), 1);
}

moMediaRecord AudioFormat(int rate, int channels, int bits) {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoSampleRate, rate);
    f.SetInt32(kMoChannels, channels);
    f.SetInt32(kMoBitsPerSample, bits);
    return f;
}

// A writer with a video frame written (audio flows only after the first picture).
struct Writer {
    SharedMemoryMediaWriter writer{"*"};
    explicit Writer(int rate = 44100) {
        moMediaRecord video(static_cast<int>(kMoVideo));
        video.SetInt32(kMoWidth, 16);
        video.SetInt32(kMoHeight, 4);
        video.SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
        video.SetInt32(kMoBytesPerRow, 32);
        video.SetFloat(kMoFPS, 30.0f);
        EXPECT_EQ(writer.SetVideoFormat(video), 0);
        std::vector<uint8_t> image(32 * 4, 0x80);
        EXPECT_EQ(writer.WriteVideo(image.data(), 100, static_cast<uint32_t>(image.size())), 0);
        EXPECT_EQ(writer.SetAudioFormat(AudioFormat(rate, 2, 16)), 0);
    }
    // Frames [first, first + count) of a stereo ramp: left = n, right = -n (16 bits).
    void Ramp(int64_t first, uint32_t count) {
        std::vector<int16_t> samples(count * 2);
        for (uint32_t i = 0; i < count; ++i) {
            samples[2 * i] = static_cast<int16_t>(first + i);
            samples[2 * i + 1] = static_cast<int16_t>(-(first + i));
        }
        EXPECT_EQ(writer.WriteAudio(samples.data(), first, count * 4, count), 0);
    }
};

// ---- the ring ----

TEST(AudioCircularBufferTest, CapacityWrapSilenceAndFullRing) {
    struct {
        uint64_t requested, capacity;
    } sizes[] = {{2822400, 4194304}, {4194304, 4194304}, {1, 1}, {3, 4}, {5000, 8192}};
    for (const auto& c : sizes)
        EXPECT_EQ(AudioCircularBuffer(c.requested).BufferSizeInBytes(), c.capacity) << c.requested;
    EXPECT_EQ(AudioCircularBuffer().BufferSizeInBytes(), 2097152u);

    // Without overwriting, a write that would leave exactly the capacity waiting is dropped.
    AudioCircularBuffer ring(16);
    ring.SetAllowOverwriting(false);
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    ring.WriteData(bytes.data(), 16);
    EXPECT_EQ(ring.TotalNumberOfBytesWritten(), 0u);
    ring.WriteData(bytes.data(), 15);
    EXPECT_EQ(ring.TotalNumberOfBytesAvailable(), 15u);

    // A short read gives silence and consumes nothing; later the bytes come in order.
    std::vector<uint8_t> out(16, 0xEE);
    ring.ReadData(out.data(), 16);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(ring.TotalNumberOfBytesRead(), 0u);
    ring.ReadData(out.data(), 10);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));

    // A write across the end continues at the start; the read returns it in order.
    ring.WriteData(bytes.data(), 9); // positions 15..23 -> 15, 0..7
    ring.ReadData(out.data(), 14);
    std::vector<uint8_t> expected(bytes.begin() + 10, bytes.begin() + 15);
    expected.insert(expected.end(), bytes.begin(), bytes.begin() + 9);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 14), expected);
    EXPECT_EQ(ring.TotalNumberOfBytesAvailable(), 0u);

    // With overwriting allowed a full ring answers its capacity.
    AudioCircularBuffer full(8);
    full.WriteData(bytes.data(), 8);
    EXPECT_EQ(full.TotalNumberOfBytesAvailable(), 8u);
    full.Clear();
    EXPECT_EQ(full.TotalNumberOfBytesWritten(), 0u);
}

// ---- the reading end of the channels ----

struct Taken : vcf::IData {
    std::vector<int64_t> positions;
    int Set(const uint8_t* bytes, int length) override {
        if (length >= 28) positions.push_back(vcf::GetI64(bytes + 20));
        return length;
    }
    int Get(uint8_t*, int) override { return -1; }
};

TEST(SharedMemoryClientTest, NewReadersStartAtTheNewestAndLappedReadersSkipAhead) {
    UseOwnNames();
    Writer w;
    for (int i = 1; i <= 40; ++i)
        w.Ramp(i * 100, 10);
    const uint64_t size = vcf::SharedMemoryClient::AudioChannelSize(44100 * 4);
    vcf::SharedMemoryClient client(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kAudio), size);
    Taken taken;
    EXPECT_EQ(client.Receive(taken), 1);
    EXPECT_EQ(client.Receive(taken), 0) << "one record per call, and nothing newer yet";
    w.Ramp(4100, 10);
    w.Ramp(4200, 10);
    EXPECT_EQ(client.Receive(taken), 1);
    EXPECT_EQ(client.Receive(taken), 1);
    EXPECT_EQ(taken.positions, (std::vector<int64_t>{4000, 4100, 4200}));

    // Twenty records while the reader sleeps: it goes on with the newest.
    for (int i = 43; i <= 62; ++i)
        w.Ramp(i * 100, 10);
    taken.positions.clear();
    EXPECT_EQ(client.Receive(taken), 1);
    w.Ramp(6300, 10);
    EXPECT_EQ(client.Receive(taken), 1);
    EXPECT_EQ(taken.positions, (std::vector<int64_t>{6200, 6300}));

    EXPECT_THROW(vcf::SharedMemoryClient("CaptureSourceAudio-no-such-channel", size), std::runtime_error);
}

// ---- the driver, loaded as the audio server loads it ----

struct Changes {
    std::vector<std::pair<caObjectID, uint32_t>> properties;
    int configurationRequests = 0;
};
Changes gChanges;

int32_t RecordChanges(caHostRef, caObjectID object, uint32_t count, const caPropertyAddress* addresses) {
    for (uint32_t i = 0; i < count; ++i)
        gChanges.properties.push_back({object, addresses[i].selector});
    return 0;
}
int32_t RecordRequest(caHostRef, caObjectID, uint64_t, void*) {
    ++gChanges.configurationRequests;
    return 0;
}
const caAudioServerPlugInHostInterface kHost = {RecordChanges, RecordRequest};

class VirtualMicrophoneDriver : public testing::Test {
protected:
    static void SetUpTestSuite() {
        UseOwnNames();
        sLibrary = dlopen(kDriverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(sLibrary, nullptr) << dlerror();
        auto create = reinterpret_cast<caAudioServerPlugInFactory>(dlsym(sLibrary, "HVAudio_Create"));
        ASSERT_NE(create, nullptr);
        const caUUID other = {{1, 2, 3}};
        EXPECT_EQ(create(nullptr, &other), nullptr);
        void* reference = create(nullptr, &kcaAudioServerPlugInTypeUUID);
        ASSERT_NE(reference, nullptr);
        auto table = static_cast<caDriverRef>(reference);
        void* driver = nullptr;
        EXPECT_EQ((*table)->QueryInterface(reference, caUUID{{9}}, &driver), kcaNoInterface);
        EXPECT_EQ((*table)->QueryInterface(reference, kcaAudioServerPlugInDriverInterfaceUUID, nullptr),
                  kcaIllegalOperation);
        ASSERT_EQ((*table)->QueryInterface(reference, kcaAudioServerPlugInDriverInterfaceUUID, &driver), 0);
        sDriver = static_cast<caDriverRef>(driver);
        ASSERT_EQ((*sDriver)->Initialize(sDriver, &kHost), 0);
    }
    void SetUp() override {
        ASSERT_NE(sDriver, nullptr);
        gChanges = {};
    }
    static const caAudioServerPlugInDriverInterface& D() { return **sDriver; }

    template <typename T>
    int32_t Get(caObjectID object, uint32_t selector, T& out, uint32_t scope = kcaScopeGlobal,
                uint32_t qualifierSize = 0, const void* qualifier = nullptr) {
        const caPropertyAddress a{selector, scope, 0};
        uint32_t size = 0;
        return D().GetPropertyData(sDriver, object, 0, &a, qualifierSize, qualifier, sizeof out, &size, &out);
    }
    std::vector<uint32_t> GetList(caObjectID object, uint32_t selector, uint32_t scope = kcaScopeGlobal,
                                  uint32_t room = 16) {
        const caPropertyAddress a{selector, scope, 0};
        std::vector<uint32_t> ids(room);
        uint32_t size = 0;
        EXPECT_EQ(D().GetPropertyData(sDriver, object, 0, &a, 0, nullptr, room * 4, &size, ids.data()), 0);
        ids.resize(size / 4);
        return ids;
    }
    template <typename T> int32_t Set(caObjectID object, uint32_t selector, const T& value) {
        const caPropertyAddress a{selector, kcaScopeGlobal, 0};
        return D().SetPropertyData(sDriver, object, 0, &a, 0, nullptr, sizeof value, &value);
    }
    std::string Text(caObjectID object, uint32_t selector, uint32_t qualifierSize = 0,
                     const void* qualifier = nullptr, int32_t* result = nullptr) {
        fdStringRef s = nullptr;
        const int32_t r = Get(object, selector, s, kcaScopeGlobal, qualifierSize, qualifier);
        if (result) *result = r;
        if (r != 0 || !s) return "<" + std::to_string(r) + ">";
        std::string text(static_cast<size_t>(fdStringGetLength(s)) * 3 + 1, '\0');
        long used = 0;
        fdStringGetBytes(s, 0, fdStringGetLength(s), fdEncodingUTF8, 0,
                         reinterpret_cast<unsigned char*>(text.data()), static_cast<long>(text.size()),
                         &used);
        text.resize(static_cast<size_t>(used));
        fdRelease(s);
        return text;
    }
    uint32_t Running() {
        uint32_t running = 9;
        EXPECT_EQ(Get(kHVObjectDevice, caFourCC("goin"), running), 0);
        return running;
    }

    static inline void* sLibrary = nullptr;
    static inline caDriverRef sDriver = nullptr;
};

TEST_F(VirtualMicrophoneDriver, ObjectModelAndTexts) {
    EXPECT_EQ(GetList(kHVObjectPlugIn, caFourCC("dev#")), (std::vector<uint32_t>{2}));
    EXPECT_EQ(GetList(kHVObjectDevice, caFourCC("stm#"), kcaScopeOutput), std::vector<uint32_t>{});
    EXPECT_EQ(GetList(kHVObjectDevice, caFourCC("stm#"), kcaScopeGlobal), (std::vector<uint32_t>{3}));
    EXPECT_EQ(GetList(kHVObjectDevice, caFourCC("ctrl")), (std::vector<uint32_t>{4, 5, 6, 8, 9, 10}));
    EXPECT_EQ(GetList(kHVObjectDevice, caFourCC("ctrl"), kcaScopeGlobal, 2), (std::vector<uint32_t>{4, 5}))
        << "a list answers as many entries as the buffer holds";

    struct {
        caObjectID object;
        uint32_t base, cls, owner;
    } classes[] = {{1, caFourCC("aobj"), caFourCC("aplg"), 0}, {2, caFourCC("aobj"), caFourCC("adev"), 1},
                   {3, caFourCC("aobj"), caFourCC("astr"), 2}, {8, caFourCC("levl"), caFourCC("vlme"), 2},
                   {5, caFourCC("togl"), caFourCC("mute"), 2}, {10, caFourCC("slct"), caFourCC("dsrc"), 2}};
    for (const auto& c : classes) {
        uint32_t base = 0, cls = 0, owner = 9;
        EXPECT_EQ(Get(c.object, caFourCC("bcls"), base), 0);
        EXPECT_EQ(Get(c.object, caFourCC("clas"), cls), 0);
        EXPECT_EQ(Get(c.object, caFourCC("stdv"), owner), 0);
        EXPECT_EQ(base, c.base) << c.object;
        EXPECT_EQ(cls, c.cls) << c.object;
        EXPECT_EQ(owner, c.owner) << c.object;
    }

    EXPECT_EQ(Text(kHVObjectDevice, caFourCC("lnam")), "Halvane Virtual Microphone");
    EXPECT_EQ(Text(kHVObjectDevice, caFourCC("uid ")), "HVVirtualMicrophoneNO_UID");
    EXPECT_EQ(Text(kHVObjectPlugIn, caFourCC("lmak")), "Apple Inc.");
    const uint32_t item0 = 0, item1 = 1;
    EXPECT_EQ(Text(kHVObjectInputDataSource, caFourCC("scin"), 4, &item0), "Data Source Item 0");
    int32_t result = 0;
    Text(kHVObjectInputDataSource, caFourCC("scin"), 4, &item1, &result);
    EXPECT_EQ(result, kcaIllegalOperation);
    Text(kHVObjectInputDataSource, caFourCC("scin"), 2, &item0, &result);
    EXPECT_EQ(result, kcaBadPropertySize);

    for (const char* uid : {"HVVirtualMicrophoneNO_UID", "SomethingElse"}) {
        fdStringRef s = fdStringCreateWithUTF8(uid);
        uint32_t device = 9;
        EXPECT_EQ(Get(kHVObjectPlugIn, caFourCC("uidd"), device, kcaScopeGlobal, sizeof s, &s), 0);
        EXPECT_EQ(device, std::string(uid) == "SomethingElse" ? 0u : 2u) << uid;
        fdRelease(s);
    }

    caStreamFormat format{};
    ASSERT_EQ(Get(kHVObjectInputStream, caFourCC("sfmt"), format), 0);
    EXPECT_EQ(format.sampleRate, 44100.0);
    EXPECT_EQ(format.formatFlags, 12u);
    EXPECT_EQ(format.bytesPerFrame, 4u);
    EXPECT_EQ(format.channelsPerFrame, 2u);
    uint8_t layout[52] = {};
    ASSERT_EQ(Get(kHVObjectDevice, caFourCC("srnd"), layout, kcaScopeInput), 0);
    EXPECT_EQ(vcf::GetU32(layout + 8), 2u);
    EXPECT_EQ(vcf::GetU32(layout + 12), 1u);
    EXPECT_EQ(vcf::GetU32(layout + 32), 2u);

    // Errors: a short buffer, a property in the wrong scope, an unknown selector and object, another driver.
    uint16_t tooSmall = 0;
    EXPECT_EQ(Get(kHVObjectDevice, caFourCC("nsrt"), tooSmall), kcaBadPropertySize);
    const caPropertyAddress globalLayout{caFourCC("srnd"), kcaScopeGlobal, 0};
    EXPECT_FALSE(D().HasProperty(sDriver, 2, 0, &globalLayout));
    uint32_t any = 0;
    EXPECT_EQ(Get(kHVObjectInputMute, caFourCC("lcsv"), any), kcaUnknownProperty);
    EXPECT_EQ(Get(42, caFourCC("clas"), any), kcaBadObject);
    caAudioServerPlugInDriverInterface* other = nullptr;
    EXPECT_EQ(D().StartIO(&other, 2, 0), kcaBadObject);
}

TEST_F(VirtualMicrophoneDriver, SettingsAreCheckedStoredAndAnnounced) {
    EXPECT_EQ(Set(kHVObjectDevice, caFourCC("nsrt"), 48000.0), kcaIllegalOperation);
    EXPECT_EQ(Set(kHVObjectDevice, caFourCC("nsrt"), 44100.0), 0);
    caStreamFormat format{};
    ASSERT_EQ(Get(kHVObjectInputStream, caFourCC("pft "), format), 0);
    format.sampleRate = 48000.0;
    EXPECT_EQ(Set(kHVObjectInputStream, caFourCC("pft "), format), kcaIllegalOperation);
    format.sampleRate = 44100.0;
    format.channelsPerFrame = 1;
    EXPECT_EQ(Set(kHVObjectInputStream, caFourCC("pft "), format), kcaUnsupportedFormat);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gChanges.configurationRequests, 0) << "the rate it has is not asked for again";

    EXPECT_EQ(Set(kHVObjectInputVolume, caFourCC("lcsv"), 1.0f), 0);
    float db = 0;
    EXPECT_EQ(Get(kHVObjectInputVolume, caFourCC("lcdv"), db), 0);
    EXPECT_FLOAT_EQ(db, 6.0f);
    EXPECT_EQ(gChanges.properties,
              (std::vector<std::pair<caObjectID, uint32_t>>{{4, caFourCC("lcsv")}, {4, caFourCC("lcdv")}}));
    EXPECT_EQ(Set(kHVObjectInputVolume, caFourCC("lcdv"), -120.0f), 0);
    float scalar = 1;
    EXPECT_EQ(Get(kHVObjectInputVolume, caFourCC("lcsv"), scalar), 0);
    EXPECT_EQ(scalar, 0.0f);
    EXPECT_EQ(Get(kHVObjectInputVolume, caFourCC("lcdv"), db), 0);
    EXPECT_FLOAT_EQ(db, -96.0f);
    gChanges = {};
    EXPECT_EQ(Set(kHVObjectInputVolume, caFourCC("lcsv"), 0.0f), 0);
    EXPECT_TRUE(gChanges.properties.empty()) << "an unchanged value tells nobody";

    // The conversions clamp the value in the buffer first.
    float convert = 3.0f;
    EXPECT_EQ(Get(kHVObjectOutputVolume, caFourCC("lcsd"), convert), 0);
    EXPECT_FLOAT_EQ(convert, 6.0f);
    EXPECT_EQ(Set(kHVObjectInputDataSource, caFourCC("scci"), uint32_t(1)), kcaIllegalOperation);
    EXPECT_EQ(Set(kHVObjectInputMute, caFourCC("bcvl"), uint16_t(1)), kcaBadPropertySize);
    EXPECT_EQ(Set(kHVObjectInputMute, caFourCC("bcvl"), uint32_t(1)), 0);
    EXPECT_EQ(Set(kHVObjectInputMute, caFourCC("bcvl"), uint32_t(0)), 0);
    EXPECT_EQ(Set(kHVObjectPlugIn, caFourCC("lmak"), uint32_t(0)), kcaUnknownProperty);
}

TEST_F(VirtualMicrophoneDriver, WithoutAWriterNothingRuns) {
    EXPECT_EQ(D().StartIO(sDriver, 2, 0), 0);
    EXPECT_EQ(Running(), 0u);
    EXPECT_EQ(D().StopIO(sDriver, 2, 0), kcaIllegalOperation);
    std::vector<uint8_t> buffer(1470 * 4, 0x5A);
    EXPECT_EQ(D().DoIOOperation(sDriver, 2, 3, 0, kcaIOReadInput, 1470, nullptr, buffer.data(), nullptr), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1470 * 4, 0x5A)) << "no ring: the buffer is left as it was";
    EXPECT_EQ(D().DoIOOperation(sDriver, 2, 4, 0, kcaIOReadInput, 1470, nullptr, buffer.data(), nullptr),
              kcaBadObject);
}

TEST_F(VirtualMicrophoneDriver, ProgramAudioReachesTheInputCycles) {
    Writer w;
    ASSERT_EQ(D().StartIO(sDriver, 2, 0), 0);
    ASSERT_EQ(D().StartIO(sDriver, 2, 0), 0) << "a second client restarts the one receiver";
    EXPECT_EQ(Running(), 1u);
    // Silence until records arrive; then the ramp, in order, one cycle after another.
    std::vector<int16_t> cycle(1470 * 2, 7);
    ASSERT_EQ(D().DoIOOperation(sDriver, 2, 3, 0, kcaIOReadInput, 1470, nullptr, cycle.data(), nullptr), 0);
    EXPECT_EQ(cycle, std::vector<int16_t>(1470 * 2, 0));
    for (int r = 0; r < 3; ++r)
        w.Ramp(1000 + r * 4410, 4410);
    std::vector<int16_t> heard;
    for (int attempt = 0; attempt < 200 && heard.size() < 3 * 4410 * 2; ++attempt) {
        ASSERT_EQ(D().DoIOOperation(sDriver, 2, 3, 0, kcaIOReadInput, 1470, nullptr, cycle.data(), nullptr),
                  0);
        if (cycle[0] != 0 || cycle[1] != 0)
            heard.insert(heard.end(), cycle.begin(), cycle.end());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(heard.size(), 4410u * 2) << "the receiver took no record";
    // A new reader starts at the newest record; whatever it took, the frames follow the ramp.
    const int16_t first = heard[0];
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        ASSERT_EQ(heard[2 * i], static_cast<int16_t>(first + i)) << i;
        ASSERT_EQ(heard[2 * i + 1], static_cast<int16_t>(-(first + i))) << i;
    }
    double sampleTime = 0;
    uint64_t hostTime = 0, seed = 0;
    ASSERT_EQ(D().GetZeroTimeStamp(sDriver, 2, 0, &sampleTime, &hostTime, &seed), 0);
    EXPECT_EQ(seed, 1u);
    EXPECT_EQ(sampleTime, 1000.0 + 2 * 4410) << "the last record taken";
    EXPECT_EQ(hostTime, static_cast<uint64_t>(std::floor((1000.0 + 2 * 4410) * 1e7 / 44100)) * 100);

    EXPECT_EQ(D().StopIO(sDriver, 2, 0), 0);
    std::fill(cycle.begin(), cycle.end(), 7);
    ASSERT_EQ(D().DoIOOperation(sDriver, 2, 3, 0, kcaIOReadInput, 1470, nullptr, cycle.data(), nullptr), 0);
    EXPECT_EQ(cycle, std::vector<int16_t>(1470 * 2, 7)) << "stopping one client returns the device to idle";
    EXPECT_EQ(D().StopIO(sDriver, 2, 0), 0);
    EXPECT_EQ(Running(), 0u);
}

// ---- recorded through ALSA ----

TEST(VirtualMicrophoneRecording, ArecordHearsTheProgramAudio) {
    UseOwnNames();
    ASSERT_EQ(halvane_test::OutputOf("command -v arecord").empty(), false)
        << "arecord (alsa-utils) is missing";
    char name[] = "/tmp/halvane_mic_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    const fs::path conf = dir / "asound.conf", out = dir / "heard.raw";
    std::ofstream(conf) << "pcm_type.hvaudioserver { lib \"" << kServerPath << "\" }\n"
                        << "pcm.halvane_mic { type hvaudioserver driver \"" << kDriverPath << "\" }\n";
    Writer w;
    // Three tenths ahead, so that a late wake-up of this thread under load leaves no gap.
    w.Ramp(0, 3 * 4410);
#if defined(__SANITIZE_THREAD__)
    // The plug-in needs the thread sanitizer's runtime, which arecord can only have preloaded.
    const std::string preload = "LD_PRELOAD=libtsan.so.2 ";
#else
    const std::string preload = halvane_test::SanitizerPreload();
#endif
    const std::string command =
        preload + "ALSA_CONFIG_PATH=" + conf.string() + " HALVANE_MEDIA_CHANNEL_SUFFIX=" + Suffix() +
        " timeout 20 arecord -q -D halvane_mic -f S16_LE -c 2 -r 44100 -t raw -d 2 " + out.string() + " 2>&1";
    std::string said;
    int status = -1;
    std::thread recorder([&] { said = halvane_test::OutputOf(command, &status); });
    // Real-time program audio, a tenth of a second at a time, while arecord runs;
    // paced by the clock rather than by the sleeps, which run long under load.
    int64_t position = 3 * 4410;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i, position += 4410) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (i + 1)));
        w.Ramp(position, 4410);
    }
    recorder.join();
    EXPECT_EQ(status, 0) << said;
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> heard(bytes.size() / 2);
    if (!heard.empty()) std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
    EXPECT_GE(heard.size(), 44100u * 2 * 19 / 10) << "about two seconds recorded";
    // The longest run of frames that follow the ramp: more than half a second of program audio (a
    // feeding thread starved on a loaded machine leaves a hole now and then; chance never makes it).
    size_t best = 0, run = 0;
    for (size_t i = 1; i < heard.size() / 2; ++i) {
        const bool follows = heard[2 * i] == static_cast<int16_t>(heard[2 * i - 2] + 1) &&
                             heard[2 * i + 1] == static_cast<int16_t>(-heard[2 * i]);
        run = follows ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_GT(best, 44100u / 2) << said;
    fs::remove_all(dir);
}

} // namespace
