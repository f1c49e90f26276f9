#include "CCodecInventory.h"

#include "FreshProcess.h"
#include "KivcoreRegistration.h"
#include "Media/Filter/VideoDecompressors/CPassThroughDecompressor.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// What the codec inventory did to the instances of one test component.
struct Trace {
    int made = 0;
    int live = 0;
    int inputsGiven = 0;
    int begins = 0;
    int ends = 0;
    int openResult = 0;     // what Begin answers
    uint32_t evaluates = 0; // the one format Evaluate accepts
};

// A component of base Base with id Id that records the inventory's calls.
template <typename Base, typename P, uint32_t Id> class Probe : public Base {
public:
    static constexpr uint32_t ComponentID = Id;
    static inline Trace trace;

    Probe() {
        ++trace.made;
        ++trace.live;
    }
    ~Probe() override { --trace.live; }
    int SetInputProperties(const P*) override {
        ++trace.inputsGiven;
        return RESULT_OK;
    }
    int Begin() override {
        ++trace.begins;
        return trace.openResult;
    }
    int End() override {
        ++trace.ends;
        return RESULT_OK;
    }
    int Evaluate(const P* properties) const override {
        return properties != nullptr && properties->GetFormat() == trace.evaluates ? 64 : 0;
    }
};

template <uint32_t Id> using VideoDecoder = Probe<CVideoDecompressor, CVideoProperties, Id>;
template <uint32_t Id> using VideoEncoder = Probe<CVideoCompressor, CVideoProperties, Id>;
template <uint32_t Id> using AudioDecoder = Probe<CAudioDecompressor, CAudioProperties, Id>;
template <uint32_t Id> using AudioEncoder = Probe<CAudioCompressor, CAudioProperties, Id>;

using Animation = VideoDecoder<FourCharCode("ANIM")>;
using Toolbox = VideoDecoder<FourCharCode("VTBX")>;
using H264 = VideoDecoder<FourCharCode("MC64")>;
using Foundation = VideoDecoder<FourCharCode("MFV ")>;
using FanOut = VideoEncoder<FourCharCode("h64f")>;
using Jpeg = VideoEncoder<FourCharCode("mjpg")>;
using Anonymous = VideoEncoder<0>;
using Ima = AudioDecoder<FourCharCode("IMA ")>;
using Aac = AudioDecoder<FourCharCode("MP4A")>;
using CoreAudio = AudioDecoder<FourCharCode("CORA")>;
using CoreAudioEncoder = AudioEncoder<FourCharCode("caac")>;
using AacEncoder = AudioEncoder<FourCharCode("mp4a")>;

class MetadataProbe : public CMetadataConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tmc1");
};

template <typename T> using Inventory = CComponentInventory<CComponentFactory<T>>;

// Registration order of this program (after the library's own 'PASS').
void RegisterOnce() {
    static const bool done = [] {
        Inventory<CVideoDecompressor>::AddComponent<Animation>("Animation");
        Inventory<CVideoDecompressor>::AddComponent<Toolbox>("Toolbox");
        Inventory<CVideoDecompressor>::AddComponent<H264>("H.264");
        Inventory<CVideoDecompressor>::AddComponent<Foundation>("");
        Inventory<CVideoCompressor>::AddComponent<FanOut>("Fan-out");
        Inventory<CVideoCompressor>::AddComponent<Jpeg>("JPEG");
        Inventory<CAudioDecompressor>::AddComponent<Ima>("IMA");
        Inventory<CAudioDecompressor>::AddComponent<Aac>("AAC");
        Inventory<CAudioDecompressor>::AddComponent<CoreAudio>("Core");
        Inventory<CAudioCompressor>::AddComponent<CoreAudioEncoder>("Core encoder");
        Inventory<CAudioCompressor>::AddComponent<AacEncoder>("AAC encoder");
        return true;
    }();
    (void)done;
}

class CCodecInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce();
        for (Trace* trace : {&Animation::trace, &Toolbox::trace, &H264::trace, &Foundation::trace,
                             &FanOut::trace, &Jpeg::trace, &Anonymous::trace, &Ima::trace, &Aac::trace,
                             &CoreAudio::trace, &CoreAudioEncoder::trace, &AacEncoder::trace})
            *trace = Trace{};
    }
    void TearDown() override {
        // Every trial instance was released.
        for (Trace* trace : {&Animation::trace, &Toolbox::trace, &H264::trace, &Foundation::trace,
                             &FanOut::trace, &Jpeg::trace, &Anonymous::trace, &Ima::trace, &Aac::trace,
                             &CoreAudio::trace, &CoreAudioEncoder::trace, &AacEncoder::trace})
            EXPECT_EQ(trace->live, 0);
    }

    static RObject<CVideoProperties> Video(const char (&format)[5]) {
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(FourCharCode(format));
        return properties;
    }
    static RObject<CAudioProperties> Audio(const char (&format)[5]) {
        RObject<CAudioProperties> properties(new CAudioProperties());
        properties->SetFormat(FourCharCode(format));
        return properties;
    }
};

template <typename T> std::vector<std::string> Ids(CList<CComponentFactory<T>>* list) {
    std::vector<std::string> ids;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CComponentFactory<T>> factory(list->Get(i));
        const uint32_t id = factory->GetID();
        ids.push_back(std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)});
    }
    return ids;
}

using Strings = std::vector<std::string>;

TEST(CCodecInventoryTables, FormatsAreMadeCanonicalBeforeTheLookup) {
    struct Row {
        bool (*check)(uint32_t, uint32_t);
        const char* id;
        const char* format;
        bool expected;
    };
    const Row rows[] = {
        {CCodecInventory::CanDecompressVideoOfFormat, "VTBX", "avc1", true},
        {CCodecInventory::CanDecompressVideoOfFormat, "VTBX", "AVC1", true}, // alias of avc1
        {CCodecInventory::CanDecompressVideoOfFormat, "MC64", "x264", true}, // alias of h264
        {CCodecInventory::CanDecompressVideoOfFormat, "MFV ", "Mp42", true},
        {CCodecInventory::CanDecompressVideoOfFormat, "DVSD", "dv1 ", false},
        {CCodecInventory::CanDecompressVideoOfFormat, "O265", "hvc1", true},
        {CCodecInventory::CanDecompressVideoOfFormat, "PASS", "avc1", false},
        {CCodecInventory::CanDecompressVideoOfFormat, "ANIM", "rle ", false},
        {CCodecInventory::CanDecompressAudioOfFormat, "MP4A", "aac ", true}, // alias of mp4a
        {CCodecInventory::CanDecompressAudioOfFormat, "CORA", "mpga", true},
        {CCodecInventory::CanDecompressAudioOfFormat, "MP3 ", "mp4a", false},
        {CCodecInventory::CanDecompressAudioOfFormat, "IMA ", "ima4", false},
        {CCodecInventory::CanCompressVideoOfFormat, "mfv ", "H264", true},
        // The row spells 'MP42', which is no canonical code ('MP42' stands for 'Mp42').
        {CCodecInventory::CanCompressVideoOfFormat, "mfv ", "MP42", false},
        {CCodecInventory::CanCompressVideoOfFormat, "mjpg", "JPEG", true}, // alias of jpeg
        {CCodecInventory::CanCompressVideoOfFormat, "h64f", "h264", false},
        {CCodecInventory::CanCompressVideoOfFormat, "vtbx", "avc1", false},
        {CCodecInventory::CanCompressAudioOfFormat, "mfa ", "mpga", true},
        {CCodecInventory::CanCompressAudioOfFormat, "CORA", "mpga", false},
        {CCodecInventory::CanCompressAudioOfFormat, "caac", "mp4a", false},
    };
    for (const Row& row : rows) {
        const uint32_t id = FourCharCode(*reinterpret_cast<const char(*)[5]>(row.id));
        const uint32_t format = FourCharCode(*reinterpret_cast<const char(*)[5]>(row.format));
        EXPECT_EQ(row.check(id, format), row.expected) << row.id << " / " << row.format;
    }
}

TEST_F(CCodecInventoryTest, VideoDecompressorsQualifyByTableThenTrialOpen) {
    // 'PASS' and 'ANIM' come first but have no row; both later decoders open.
    RObject<CList<CComponentFactory<CVideoDecompressor>>> both(
        CCodecInventory::GetVideoDecompressorsForProperties(Video("AVC1")));
    EXPECT_EQ(Ids(both.ObjectPointer()), (Strings{"VTBX", "MC64"}));
    EXPECT_EQ(Animation::trace.made, 0);
    // Each trial got the properties, was opened, closed and released.
    EXPECT_EQ(Toolbox::trace.made, 1);
    EXPECT_EQ(Toolbox::trace.inputsGiven, 1);
    EXPECT_EQ(Toolbox::trace.begins, 1);
    EXPECT_EQ(Toolbox::trace.ends, 1);

    Toolbox::trace.openResult = RESULT_ERROR;
    RObject<CList<CComponentFactory<CVideoDecompressor>>> fallback(
        CCodecInventory::GetVideoDecompressorsForProperties(Video("avc1")));
    EXPECT_EQ(Ids(fallback.ObjectPointer()), (Strings{"MC64"}));
    EXPECT_EQ(Toolbox::trace.ends, 1); // not closed after a failed open

    H264::trace.openResult = RESULT_ERROR;
    RObject<CList<CComponentFactory<CVideoDecompressor>>> none(
        CCodecInventory::GetVideoDecompressorsForProperties(Video("avc1")));
    EXPECT_EQ(none->GetCount(), 0);
}

TEST_F(CCodecInventoryTest, FoundationDecoderQualifiesOnlyByItsOwnJudgement) {
    Foundation::trace.evaluates = FourCharCode("mjpg");
    RObject<CList<CComponentFactory<CVideoDecompressor>>> list(
        CCodecInventory::GetVideoDecompressorsForProperties(Video("mjpg")));
    EXPECT_EQ(Ids(list.ObjectPointer()), (Strings{"MFV "}));
    EXPECT_EQ(Foundation::trace.begins, 0);
    // Its table row alone does not make it qualify.
    RObject<CList<CComponentFactory<CVideoDecompressor>>> jpeg(
        CCodecInventory::GetVideoDecompressorsForProperties(Video("jpeg")));
    EXPECT_EQ(Ids(jpeg.ObjectPointer()), (Strings{"VTBX"}));

    // No display name: the pick still works.
    RObject<CVideoDecompressor> picked;
    EXPECT_EQ(CCodecInventory::GetVideoDecompressorForProperties(Video("mjpg"), picked), RESULT_OK);
    EXPECT_NE(dynamic_cast<Foundation*>(picked.ObjectPointer()), nullptr);
}

TEST_F(CCodecInventoryTest, DecompressorPickTakesTheEarliestAndMakesAFreshInstance) {
    RObject<CVideoDecompressor> picked(new Animation());
    // Whatever the handle held is let go first.
    EXPECT_EQ(Animation::trace.live, 1);
    EXPECT_EQ(CCodecInventory::GetVideoDecompressorForProperties(Video("h264"), picked), RESULT_OK);
    EXPECT_EQ(Animation::trace.live, 0);
    ASSERT_NE(dynamic_cast<Toolbox*>(picked.ObjectPointer()), nullptr);
    // One trial each, then one more for the pick, which is handed over unopened.
    EXPECT_EQ(Toolbox::trace.made, 2);
    EXPECT_EQ(Toolbox::trace.begins, 1);
    EXPECT_EQ(Toolbox::trace.live, 1);
    EXPECT_EQ(picked->GetReferenceCount(), 1);
    EXPECT_EQ(H264::trace.live, 0);

    Toolbox::trace.openResult = RESULT_ERROR;
    H264::trace.openResult = RESULT_ERROR;
    EXPECT_EQ(CCodecInventory::GetVideoDecompressorForProperties(Video("h264"), picked), RESULT_OK);
    EXPECT_EQ(picked.ObjectPointer(), nullptr);
    EXPECT_EQ(Toolbox::trace.live, 0);
}

TEST_F(CCodecInventoryTest, NullPropertiesLeaveTheHandleAlone) {
    RObject<CVideoDecompressor> video(new Animation());
    EXPECT_EQ(CCodecInventory::GetVideoDecompressorForProperties(nullptr, video), RESULT_ARGUMENT_NULL);
    EXPECT_NE(video.ObjectPointer(), nullptr);
    RObject<CAudioDecompressor> audioDecoder;
    RObject<CVideoCompressor> videoEncoder;
    RObject<CAudioCompressor> audioEncoder;
    RObject<CMetadataConverter> converter;
    EXPECT_EQ(CCodecInventory::GetAudioDecompressorForProperties(nullptr, audioDecoder),
              RESULT_ARGUMENT_NULL);
    EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(nullptr, videoEncoder), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(CCodecInventory::GetAudioCompressorForProperties(nullptr, audioEncoder), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(CCodecInventory::GetMetadataConverter(nullptr, MetadataProbe::ComponentID, converter),
              RESULT_ARGUMENT_NULL);
    // The list builders answer an empty list rather than fail.
    RObject<CList<CComponentFactory<CVideoDecompressor>>> empty(
        CCodecInventory::GetVideoDecompressorsForProperties(nullptr));
    EXPECT_EQ(empty->GetCount(), 0);
    video = nullptr;
}

// Other tests of the program register components of their own under the same
// ids and kinds (the lists only grow), so the checks on which component an id
// or a list gives run in a process where only this file registered.
TEST_F(CCodecInventoryTest, DecompressorByIdIgnoresTheTables) {
    const auto scenario = [] {
        RObject<CVideoDecompressor> decoder;
        EXPECT_EQ(CCodecInventory::GetVideoDecompressorForCodecID(FourCharCode("ANIM"), nullptr, decoder),
                  RESULT_OK);
        EXPECT_NE(dynamic_cast<Animation*>(decoder.ObjectPointer()), nullptr);
        EXPECT_EQ(CCodecInventory::GetVideoDecompressorForCodecID(FourCharCode("PASS"), nullptr, decoder),
                  RESULT_OK);
        EXPECT_NE(dynamic_cast<CPassThroughDecompressor*>(decoder.ObjectPointer()), nullptr);
        EXPECT_EQ(Animation::trace.live, 0);
        EXPECT_EQ(CCodecInventory::GetVideoDecompressorForCodecID(FourCharCode("none"), nullptr, decoder),
                  RESULT_OK);
        EXPECT_EQ(decoder.ObjectPointer(), nullptr);
    };
    EXPECT_IN_FRESH_PROCESS(scenario);
}

TEST_F(CCodecInventoryTest, VideoCompressorsNeedARowOrAnAnonymousComponent) {
    RObject<CVideoCompressor> encoder;
    // 'h64f' has no row, so nothing compresses H.264 yet.
    EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(Video("h264"), encoder), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(encoder.ObjectPointer(), nullptr);
    EXPECT_EQ(FanOut::trace.made, 0);

    EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(Video("JPEG"), encoder), RESULT_OK);
    EXPECT_NE(dynamic_cast<Jpeg*>(encoder.ObjectPointer()), nullptr);
    EXPECT_EQ(Jpeg::trace.inputsGiven, 1);
    EXPECT_EQ(Jpeg::trace.ends, 1);
    encoder = nullptr;

    Anonymous::trace.evaluates = FourCharCode("h264");
    Inventory<CVideoCompressor>::AddComponent<Anonymous>("anonymous");
    EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(Video("h264"), encoder), RESULT_OK);
    EXPECT_NE(dynamic_cast<Anonymous*>(encoder.ObjectPointer()), nullptr);
    EXPECT_EQ(Anonymous::trace.begins, 0);
    encoder = nullptr;
    EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(Video("mp4v"), encoder), RESULT_NOT_SUPPORTED);
}

TEST_F(CCodecInventoryTest, AudioDecodersAreOpenedWithoutProperties) {
    RObject<CList<CComponentFactory<CAudioDecompressor>>> aac(
        CCodecInventory::GetAudioDecompressorsForProperties(Audio("aac ")));
    EXPECT_EQ(Ids(aac.ObjectPointer()), (Strings{"MP4A", "CORA"}));
    EXPECT_EQ(Aac::trace.inputsGiven, 0);
    EXPECT_EQ(Aac::trace.begins, 1);
    EXPECT_EQ(Ima::trace.made, 0);

    RObject<CAudioDecompressor> decoder;
    Aac::trace.openResult = RESULT_ERROR;
    EXPECT_EQ(CCodecInventory::GetAudioDecompressorForProperties(Audio("mp4a"), decoder), RESULT_OK);
    EXPECT_NE(dynamic_cast<CoreAudio*>(decoder.ObjectPointer()), nullptr);
    EXPECT_EQ(CCodecInventory::GetAudioDecompressorForProperties(Audio("lpcm"), decoder), RESULT_OK);
    EXPECT_EQ(decoder.ObjectPointer(), nullptr);
}

TEST_F(CCodecInventoryTest, AudioCompressorsAreProvedWithTheProperties) {
    RObject<CAudioCompressor> encoder;
    EXPECT_EQ(CCodecInventory::GetAudioCompressorForProperties(Audio("aac "), encoder), RESULT_OK);
    EXPECT_NE(dynamic_cast<AacEncoder*>(encoder.ObjectPointer()), nullptr);
    EXPECT_EQ(AacEncoder::trace.inputsGiven, 1);
    EXPECT_EQ(CoreAudioEncoder::trace.made, 0);
    AacEncoder::trace.openResult = RESULT_ERROR;
    EXPECT_EQ(CCodecInventory::GetAudioCompressorForProperties(Audio("mp4a"), encoder), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(encoder.ObjectPointer(), nullptr);
}

TEST_F(CCodecInventoryTest, MetadataConvertersByIdAndTheLiveLists) {
    const auto scenario = [] {
        RObject<CMetadataConverter> converter;
        EXPECT_EQ(CCodecInventory::GetMetadataConverter(Video("avc1"), MetadataProbe::ComponentID, converter),
                  RESULT_NOT_SUPPORTED);
        RObject<CList<CComponentFactory<CMetadataConverter>>> live(CCodecInventory::GetMetadataConverters());
        EXPECT_EQ(live->GetCount(), 0);

        Inventory<CMetadataConverter>::AddComponent<MetadataProbe>("probe");
        EXPECT_EQ(live->GetCount(), 1);
        EXPECT_EQ(CCodecInventory::GetMetadataConverter(Video("avc1"), MetadataProbe::ComponentID, converter),
                  RESULT_OK);
        EXPECT_NE(dynamic_cast<MetadataProbe*>(converter.ObjectPointer()), nullptr);
        EXPECT_EQ(CCodecInventory::GetMetadataConverter(Video("avc1"), FourCharCode("othr"), converter),
                  RESULT_NOT_SUPPORTED);
        EXPECT_EQ(converter.ObjectPointer(), nullptr);
        // Every converter that makes an instance qualifies, whatever the format.
        RObject<CList<CComponentFactory<CMetadataConverter>>> all(
            CCodecInventory::GetMetadataConvertersForProperties(Video("zzzz")));
        EXPECT_EQ(all->GetCount(), 1);

        // The getters hand out the registry's own lists.
        RObject<CList<CComponentFactory<CVideoDecompressor>>> decoders(
            CCodecInventory::GetVideoDecompressors());
        RObject<CList<CComponentFactory<CVideoDecompressor>>> registry(
            Inventory<CVideoDecompressor>::GetFactories());
        EXPECT_EQ(decoders.ObjectPointer(), registry.ObjectPointer());
        EXPECT_EQ(Ids(decoders.ObjectPointer()), (Strings{"PASS", "ANIM", "VTBX", "MC64", "MFV "}));
    };
    EXPECT_IN_FRESH_PROCESS(scenario);
}

// The main application's own list, as it starts: what its readers and writers find.
TEST_F(CCodecInventoryTest, TheMainApplicationsListAnswersAsItsReadersNeed) {
    const auto scenario = [] {
        AddHalvaneComponentDependancies(nullptr);
        RObject<CList<CComponentFactory<CVideoDecompressor>>> registered(
            CCodecInventory::GetVideoDecompressors());
        const Strings ids = Ids(registered.ObjectPointer());
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.front(), "PASS") << "the pass-through decoder is asked first";

        // The pass-through, Animation and Photoshop decoders have no row: never found by format.
        const char formats[][5] = {"avc1", "raw ", "rle ", "8BPS", "2vuy"};
        for (const auto& format : formats) {
            RObject<CVideoProperties> properties(new CVideoProperties());
            properties->SetFormat(FourCharCode(format));
            RObject<CList<CComponentFactory<CVideoDecompressor>>> found(
                CCodecInventory::GetVideoDecompressorsForProperties(properties));
            for (const std::string& id : Ids(found.ObjectPointer()))
                EXPECT_TRUE(id != "PASS" && id != "ANIM" && id != "PSD ") << format << " went to " << id;
        }

        // H.264 is compressed only by a component with the id 'mfv ' or none.
        const bool anonymous = [] {
            RObject<CList<CComponentFactory<CVideoCompressor>>> encoders(
                CCodecInventory::GetVideoCompressors());
            for (const std::string& id : Ids(encoders.ObjectPointer()))
                if (id == "mfv " || id == std::string(4, '\0')) return true;
            return false;
        }();
        RObject<CVideoProperties> h264(new CVideoProperties());
        h264->SetFormat(FourCharCode("h264"));
        RObject<CVideoCompressor> encoder;
        if (!anonymous) {
            EXPECT_EQ(CCodecInventory::GetVideoCompressorForProperties(h264, encoder), RESULT_NOT_SUPPORTED);
            EXPECT_EQ(encoder.ObjectPointer(), nullptr);
        }

        // No metadata converter in this program.
        RObject<CMetadataConverter> converter;
        EXPECT_EQ(CCodecInventory::GetMetadataConverter(h264, FourCharCode("c608"), converter),
                  RESULT_NOT_SUPPORTED);
        EXPECT_EQ(converter.ObjectPointer(), nullptr);

        // An unregistered id by id: success and nothing.
        RObject<CVideoDecompressor> decoder(nullptr);
        EXPECT_EQ(CCodecInventory::GetVideoDecompressorForCodecID(FourCharCode("none"), nullptr, decoder),
                  RESULT_OK);
        EXPECT_EQ(decoder.ObjectPointer(), nullptr);
        EXPECT_EQ(CCodecInventory::GetVideoDecompressorForCodecID(FourCharCode("PASS"), nullptr, decoder),
                  RESULT_OK);
        EXPECT_NE(decoder.ObjectPointer(), nullptr) << "reached by its id";
    };
    EXPECT_IN_FRESH_PROCESS(scenario);
}

} // namespace
