#include "Media/Pavo/CPavoContainerReader.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoTrack.h"
#include "Media/Pavo/CPavoWriter.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace pavo_reader_test {

using Bytes = std::vector<unsigned char>;

RObject<CPavoParameter> Parameter(const char* name, const Bytes& value) {
    RObject<CByteArray> array(new CByteArray(value.data(), static_cast<int>(value.size())));
    return RObject<CPavoParameter>(new CPavoParameter(name, array));
}

// A file built record by record: tracks first, then frames through the callback.
struct Builder {
    explicit Builder(int version) : writer(new CPavoWriter(version)), stream(new CMemoryStream()) {}

    CPavoTrack* Add(CPavoTrack* track) {
        EXPECT_EQ(writer->AddTrack(track), 0);
        tracks.push_back(RObject<CPavoTrack>(AddReference(track)));
        return track;
    }
    void Header() { EXPECT_GE(writer->WriteHeader(stream), 0); }
    void Frame(CPavoFrame* frame, const Bytes& payload) {
        RObject<CByteArray> bytes(new CByteArray(payload.data(), static_cast<int>(payload.size())));
        frame->SetBuffer(bytes);
        EXPECT_EQ(writer->WriteFrame(stream, frame), 0);
    }
    Bytes Take() {
        RObject<CByteArray> array(stream->ToByteArray());
        return Bytes(array->GetData(), array->GetData() + array->length);
    }

    RObject<CPavoWriter> writer;
    RObject<CMemoryStream> stream;
    std::vector<RObject<CPavoTrack>> tracks;
};

// A reader begun on the bytes written to a file of its own.
struct Opened {
    MediaTest::TempFolder folder{"pavo-reader"};
    RObject<CPavoContainerReader> reader;
    int begin = 0;
};

void Open(Opened& opened, const Bytes& bytes,
          const std::function<void(CPavoContainerReader*)>& setUp = nullptr) {
    const std::string path = opened.folder.Path("test.pavo");
    MediaTest::WriteFile(path, bytes);
    opened.reader = new CPavoContainerReader();
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    opened.reader->SetContext(context);
    if (setUp) setUp(opened.reader);
    opened.begin = opened.reader->BeginIndex();
}

std::vector<RObject<CVideoSample>> VideoSamples(CPavoContainerReader* reader) {
    std::vector<RObject<CVideoSample>> samples;
    for (;;) {
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        samples.emplace_back(sample);
    }
    return samples;
}

std::vector<RObject<CAudioSample>> AudioSamples(CPavoContainerReader* reader, int index) {
    std::vector<RObject<CAudioSample>> samples;
    for (;;) {
        CAudioSample* sample = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(index, sample), 0);
        if (sample == nullptr) break;
        samples.emplace_back(sample);
    }
    return samples;
}

Bytes DataOf(CPavoContainerReader* reader, CMediaSample* sample, bool video, int index = 0) {
    RObject<CMediaSampleDataReference> held(sample->GetDataReference());
    auto* reference = dynamic_cast<CContainerDataReference*>(held.ObjectPointer());
    if (reference == nullptr) {
        ADD_FAILURE() << "no container data reference";
        return {};
    }
    CMemoryDataReference* loaded = nullptr;
    const int result = video ? reader->ReadVideoData(index, reference, loaded)
                             : reader->ReadAudioData(index, reference, loaded);
    RObject<CMemoryDataReference> memory(loaded);
    EXPECT_EQ(result, 0);
    if (memory == nullptr) return {};
    CLockedDataReference locked(memory);
    const unsigned char* data = locked.GetData();
    if (data == nullptr) return {};
    return Bytes(data, data + locked.GetLength());
}

CPavoVideoTrack* VideoTrack(double rate, uint32_t format = FourCharCode("mp2v"), float horizontal = 1,
                            float vertical = 1) {
    return new CPavoVideoTrack(format, 720, 576, horizontal, vertical, rate,
                               CPavoVideoTrack::UpperFieldFirst);
}

} // namespace pavo_reader_test

using namespace pavo_reader_test;

TEST(PavoContainerReader, AudioOnlyFileHasDataReferencesIntoTheFile) {
    Builder file(3);
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 2, 16, 2, 48000));
    file.Add(audio);
    file.Header();
    std::vector<int64_t> positions;
    for (int i = 0; i < 3; i++) {
        RObject<CPavoAudioFrame> frame(new CPavoAudioFrame(audio, 1, 2, i, i, 1, 8));
        file.Frame(frame, Bytes(8, static_cast<unsigned char>(i + 1)));
        positions.push_back(frame->GetPosition());
    }
    Opened opened;
    Open(opened, file.Take());
    ASSERT_EQ(opened.begin, 0);
    EXPECT_EQ(opened.reader->GetVideoMediaCount(), 0);
    EXPECT_EQ(opened.reader->GetVideoProperties(0), nullptr);
    EXPECT_EQ(opened.reader->GetAudioMediaCount(), 1);
    RObject<CAudioProperties> properties(opened.reader->GetAudioProperties(0));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetFormat(), FourCharCode("sowt"));
    EXPECT_EQ(properties->GetSampleRate(), 48000);
    EXPECT_EQ(properties->GetChannels(), 2);
    EXPECT_EQ(properties->GetBytesPerFrame(), 4);
    int32_t version = 0;
    EXPECT_GE(opened.reader->GetProperty(ContainerProperty::PavoVersion, version), 0);
    EXPECT_EQ(version, 3);
    CVideoSample* none = nullptr;
    EXPECT_EQ(opened.reader->ReadVideoSample(0, none), RESULT_INDEX_OUT_OF_RANGE);
    const auto samples = AudioSamples(opened.reader, 0);
    ASSERT_EQ(samples.size(), 3u);
    for (size_t i = 0; i < samples.size(); i++) {
        RObject<CMediaSampleDataReference> held(samples[i]->GetDataReference());
        auto* reference = dynamic_cast<CContainerDataReference*>(held.ObjectPointer());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->GetPosition(), positions[i]);
        EXPECT_EQ(reference->GetLength(), 8);
        EXPECT_EQ(samples[i]->GetDuration(), 2);
        EXPECT_EQ(DataOf(opened.reader, samples[i], false), Bytes(8, static_cast<unsigned char>(i + 1)));
    }
    RObject<CContainerDataReference> reference(new CContainerDataReference(positions[0], 8));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(opened.reader->ReadAudioData(1, reference, out), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(opened.reader->EndIndex(), 0);
}

TEST(PavoContainerReader, OnlyTheFirstVideoTrackIsAMedium) {
    Builder file(2);
    RObject<CPavoVideoTrack> first(VideoTrack(25));
    RObject<CPavoVideoTrack> second(VideoTrack(50));
    RObject<CPavoMetaTrack> meta(new CPavoMetaTrack(FourCharCode("text")));
    file.Add(meta);
    file.Add(first);
    file.Add(second);
    file.Header();
    for (int i = 0; i < 4; i++) {
        RObject<CPavoVideoFrame> a(
            new CPavoVideoFrame(first, CPavoVideoFrame::Intra, i * 0.04, i * 0.04, 0.04, 3));
        file.Frame(a, {1, 2, static_cast<unsigned char>(i)});
        RObject<CPavoVideoFrame> b(
            new CPavoVideoFrame(second, CPavoVideoFrame::Intra, i * 0.02, i * 0.02, 0.02, 2));
        file.Frame(b, {9, 9});
    }
    Opened opened;
    Open(opened, file.Take());
    ASSERT_EQ(opened.begin, 0);
    EXPECT_EQ(opened.reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(opened.reader->GetAudioMediaCount(), 0);
    RObject<CVideoProperties> properties(opened.reader->GetVideoProperties(0));
    EXPECT_EQ(properties->GetTimeScale(), 25000);
    const auto samples = VideoSamples(opened.reader);
    ASSERT_EQ(samples.size(), 4u);
    for (size_t i = 0; i < samples.size(); i++)
        EXPECT_EQ(DataOf(opened.reader, samples[i], true), Bytes({1, 2, static_cast<unsigned char>(i)}));
    EXPECT_EQ(opened.reader->GetIndexResult(), RESULT_END_OF_STREAM);
}

TEST(PavoContainerReader, VideoPropertiesFromTheTrack) {
    const struct {
        double rate;
        float horizontal, vertical;
        int64_t timeScale, frameDuration;
        int numerator, denominator;
    } cases[] = {
        {29.97002997, 10, 11, 30000, 1001, 10, 11},
        {25, 1, 1, 25000, 1000, 1, 1},
        {59.94005994, 40, 33, 60000, 1001, 40, 33},
        {23.976, 16, 15, 24000, 1001, 16, 15},
        {50, 4, 3, 50000, 1000, 4, 3},
        {24, 0.9f, 1, 24000, 1000, 9, 10},
        {25, 0, 1, 25000, 1000, 1, 1},
        // Quotients no pixel has: found without climbing one numerator at a time.
        {25, 1, 0, 25000, 1000, 1, 1},
        {25, 1e9f, 1, 25000, 1000, 1000000000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Builder file(4);
        RObject<CPavoVideoTrack> track(new CPavoVideoTrack(FourCharCode("dvcp"), 720, 576, c.horizontal,
                                                           c.vertical, c.rate,
                                                           CPavoVideoTrack::LowerFieldFirst));
        track->SetDuration(2.0);
        track->AddParameter(Parameter("custom.key", {5, 6}));
        file.Add(track);
        file.Header();
        Opened opened;
        Open(opened, file.Take());
        ASSERT_EQ(opened.begin, 0);
        RObject<CVideoProperties> properties(opened.reader->GetVideoProperties(0));
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), FourCharCode("dvpp"));
        EXPECT_EQ(properties->GetTimeScale(), c.timeScale);
        EXPECT_EQ(properties->GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(properties->GetWidth(), 720);
        EXPECT_EQ(properties->GetHeight(), 576);
        EXPECT_EQ(properties->GetPixelAspectRatio().numerator, c.numerator);
        EXPECT_EQ(properties->GetPixelAspectRatio().denominator, c.denominator);
        EXPECT_EQ(properties->GetFieldOrder(), 3);
        EXPECT_EQ(properties->GetDuration(), 2 * c.timeScale);
        RObject<CByteArray> custom(properties->GetProperty("custom.key"));
        ASSERT_NE(custom, nullptr);
        EXPECT_TRUE(custom->Equals(Bytes({5, 6}).data(), 2));
        EXPECT_TRUE(VideoSamples(opened.reader).empty());
    }
}

TEST(PavoContainerReader, FormatNamesOfTheMedia) {
    const struct {
        bool video;
        const char* file;
        const char* medium;
    } cases[] = {{true, "dvcn", "dvpn"},  {true, "dvn_", "dvc "},  {true, "mv42", "mp2v"},
                 {true, "jp2k", "mjp2"},  {true, "avc1", "avc1"},  {false, "p16S", "twos"},
                 {false, "p24s", "42ni"}, {false, "f32l", "23lf"}, {false, "mp2a", "mpga"},
                 {false, "pC8U", "raw "}, {false, "sowt", "sowt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t code = 0;
        for (int i = 0; i < 4; i++)
            code = code << 8 | static_cast<unsigned char>(c.file[i]);
        Builder file(1);
        RObject<CPavoTrack> track;
        if (c.video)
            track = new CPavoVideoTrack(code, 16, 16, 1, 1, 25, CPavoVideoTrack::Progressive);
        else
            track = new CPavoAudioTrack(code, 1, 16, 2, 44100);
        file.Add(track);
        file.Header();
        Opened opened;
        Open(opened, file.Take());
        ASSERT_EQ(opened.begin, 0);
        uint32_t format = 0;
        if (c.video) {
            RObject<CVideoProperties> properties(opened.reader->GetVideoProperties(0));
            ASSERT_NE(properties, nullptr);
            format = properties->GetFormat();
        } else {
            RObject<CAudioProperties> properties(opened.reader->GetAudioProperties(0));
            ASSERT_NE(properties, nullptr);
            format = properties->GetFormat();
        }
        const char text[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
        EXPECT_STREQ(text, c.medium);
    }
}

TEST(PavoContainerReader, IntraAvcTakesTheBuiltInPicture) {
    Builder file(2);
    RObject<CPavoVideoTrack> track(
        new CPavoVideoTrack(FourCharCode("ai12"), 320, 240, 4, 3, 25, CPavoVideoTrack::Progressive));
    file.Add(track);
    file.Header();
    Opened opened;
    Open(opened, file.Take());
    ASSERT_EQ(opened.begin, 0);
    RObject<CVideoProperties> properties(opened.reader->GetVideoProperties(0));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetWidth(), 1920);
    EXPECT_EQ(properties->GetHeight(), 1080);
    EXPECT_EQ(properties->GetTimeScale(), 24000);
    EXPECT_EQ(properties->GetFrameDuration(), 1001);
    RObject<CMpeg4AvcProperties> avc(properties->GetExtension<CMpeg4AvcProperties>());
    EXPECT_NE(avc, nullptr);
}

TEST(PavoContainerReader, AvcParameterSetsBecomeTheConfiguration) {
    // A 64x64 baseline SPS and its PPS, as an encoder writes them.
    const Bytes sps = {0x67, 0x42, 0xC0, 0x0A, 0xDA, 0x11, 0x08, 0x00, 0x00, 0x03, 0x00,
                       0x08, 0x00, 0x00, 0x03, 0x01, 0x90, 0x3C, 0x48, 0x9A, 0x80};
    const Bytes pps = {0x68, 0xCE, 0x0F, 0x2C, 0x80};
    Builder file(2);
    RObject<CPavoVideoTrack> track(VideoTrack(25, FourCharCode("avc1")));
    Bytes storedSps = {0, 0, 0, 1};
    storedSps.insert(storedSps.end(), sps.begin(), sps.end());
    Bytes storedPps = {0, 0, 0, 1};
    storedPps.insert(storedPps.end(), pps.begin(), pps.end());
    track->AddParameter(Parameter("b264Size", {2}));
    track->AddParameter(Parameter("h264SequenceParameterSet", storedSps));
    track->AddParameter(Parameter("h264PictureParameterSet", storedPps));
    file.Add(track);
    file.Header();
    Opened opened;
    Open(opened, file.Take());
    ASSERT_EQ(opened.begin, 0);
    RObject<CVideoProperties> properties(opened.reader->GetVideoProperties(0));
    RObject<CMpeg4AvcProperties> avc(properties->GetExtension<CMpeg4AvcProperties>());
    ASSERT_NE(avc, nullptr);
    RObject<CMpeg4AvcDecoderConfiguration> configuration(avc->GetDecoderConfiguration());
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->GetNalUnitLengthSize(), 2);
    ASSERT_EQ(configuration->GetSequenceParameterSetCount(), 1);
    ASSERT_EQ(configuration->GetPictureParameterSetCount(), 1);
    CByteArray* set = nullptr;
    ASSERT_EQ(configuration->GetSequenceParameterSet(0, set), 0);
    RObject<CByteArray> held(set);
    EXPECT_TRUE(held->Equals(sps.data(), static_cast<int>(sps.size())));
    EXPECT_EQ(configuration->GetProfile(), 0x42);
}

TEST(PavoContainerReader, FramesBecomeSamples) {
    Builder file(2);
    RObject<CPavoVideoTrack> video(VideoTrack(29.97002997));
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 2, 16, 2, 48000));
    file.Add(video);
    file.Add(audio);
    file.Header();
    const double frame = 1001.0 / 30000.0;
    const CPavoVideoFrame::PictureType types[] = {CPavoVideoFrame::Intra, CPavoVideoFrame::Predicted,
                                                  CPavoVideoFrame::Bidirectional};
    for (int i = 0; i < 3; i++) {
        RObject<CPavoVideoFrame> picture(
            new CPavoVideoFrame(video, types[i], (i + 1) * frame, i * frame, frame, 4));
        CTimeCode code(30000, 1001, 30, true);
        const CTimeCode::TimeCodeTime time = {10, 1, 0, static_cast<uint8_t>(2 + i)};
        code.FromTime(&time);
        picture->SetTimeCode(code);
        picture->AddParameter(Parameter("scene", {static_cast<unsigned char>(i)}));
        file.Frame(picture, {0, 0, 0, static_cast<unsigned char>(i)});
    }
    // No sample count: the length tells it.
    RObject<CPavoAudioFrame> block(new CPavoAudioFrame(audio, 0, 0, 0, 0, 0, 4096));
    file.Frame(block, Bytes(4096, 7));
    Opened opened;
    Open(opened, file.Take());
    ASSERT_EQ(opened.begin, 0);
    const auto samples = VideoSamples(opened.reader);
    ASSERT_EQ(samples.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const auto& sample = samples[static_cast<size_t>(i)];
        EXPECT_EQ(sample->GetPictureType(), i);
        EXPECT_EQ(sample->GetDuration(), 1001);
        EXPECT_EQ(sample->GetCompositionOffset(), 1001);
        EXPECT_EQ(sample->GetHint(), 0);
        RObject<CMetadata> metadata(sample->GetMetadata());
        ASSERT_NE(metadata, nullptr);
        int64_t decodeTime = -1;
        EXPECT_GE(metadata->GetProperty("decode_time", decodeTime), 0);
        EXPECT_EQ(decodeTime, i * 1001);
        RObject<CByteArray> scene(metadata->GetProperty("scene"));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetData(0), i);
        RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("ltc ")));
        auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
        ASSERT_NE(timeCode, nullptr);
        uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        timeCode->GetTimeCode(hours, minutes, seconds, frames);
        // Packed BCD with the drop-frame flag in bit 6 of the frames byte.
        EXPECT_EQ(hours, 0x10);
        EXPECT_EQ(minutes, 0x01);
        EXPECT_EQ(seconds, 0x00);
        EXPECT_EQ(frames, 0x40 | (2 + i));
    }
    const auto blocks = AudioSamples(opened.reader, 0);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->GetPackets(), 1);
    EXPECT_EQ(blocks[0]->GetDuration(), 1024);
}

TEST(PavoContainerReader, MarkedOutFramesAndTheIgnoreProperty) {
    Builder file(2);
    RObject<CPavoVideoTrack> video(VideoTrack(25));
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 1, 16, 2, 48000));
    file.Add(video);
    file.Add(audio);
    file.Header();
    RObject<CPavoVideoFrame> picture(new CPavoVideoFrame(video, CPavoVideoFrame::Intra, 0, 0, 0.04, 1));
    picture->AddParameter(Parameter("out", {}));
    file.Frame(picture, {1});
    RObject<CPavoAudioFrame> block(new CPavoAudioFrame(audio, 1, 1, 0, 0, 0, 2));
    block->AddParameter(Parameter("out", {}));
    file.Frame(block, {1, 2});
    const Bytes bytes = file.Take();
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        Opened opened;
        Open(opened, bytes, [&](CPavoContainerReader* reader) {
            const unsigned char one = 1;
            if (ignore) {
                EXPECT_EQ(reader->SetProperty(ContainerReaderProperty::PavoIngnoreMarkinMarkout, 1, &one), 0);
            }
            const unsigned char two[2] = {1, 1};
            EXPECT_EQ(reader->SetProperty(ContainerReaderProperty::PavoIngnoreMarkinMarkout, 2, two),
                      RESULT_ERROR);
        });
        ASSERT_EQ(opened.begin, 0);
        const auto pictures = VideoSamples(opened.reader);
        const auto blocks = AudioSamples(opened.reader, 0);
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_EQ(blocks.size(), 1u);
        for (CMediaSample* sample :
             {static_cast<CMediaSample*>(pictures[0]), static_cast<CMediaSample*>(blocks[0])}) {
            EXPECT_EQ(sample->GetHint() == static_cast<int>(0x80000000u), !ignore);
            RObject<CMetadata> metadata(sample->GetMetadata());
            RObject<CByteArray> out(metadata->GetProperty("out"));
            EXPECT_EQ(out != nullptr, ignore);
        }
    }
}

TEST(PavoContainerReader, CutFilesEndWithTheSamplesBefore) {
    Builder file(2);
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 1, 16, 2, 48000));
    file.Add(audio);
    file.Header();
    std::vector<int64_t> ends;
    for (int i = 0; i < 5; i++) {
        RObject<CPavoAudioFrame> block(new CPavoAudioFrame(audio, 1, 10, 0, 0, 0, 20));
        file.Frame(block, Bytes(20, static_cast<unsigned char>(i)));
        ends.push_back(block->GetPosition() + 20);
    }
    const Bytes whole = file.Take();
    // In the middle of the fourth frame's record, then of its payload.
    for (const int64_t cut : {ends[2] + 30, ends[3] - 5}) {
        SCOPED_TRACE(cut);
        Opened opened;
        Open(opened, Bytes(whole.begin(), whole.begin() + cut));
        ASSERT_EQ(opened.begin, 0);
        const auto blocks = AudioSamples(opened.reader, 0);
        ASSERT_GE(blocks.size(), 3u);
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(DataOf(opened.reader, blocks[i], false), Bytes(20, static_cast<unsigned char>(i)));
        if (blocks.size() == 4) {
            // The record is whole, its bytes are not.
            RObject<CMediaSampleDataReference> held(blocks[3]->GetDataReference());
            CMemoryDataReference* out = nullptr;
            EXPECT_EQ(opened.reader->ReadAudioData(
                          0, static_cast<CContainerDataReference*>(held.ObjectPointer()), out),
                      RESULT_END_OF_STREAM);
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(opened.reader->EndIndex(), 0);
    }
}

TEST(PavoContainerReader, DamagedHeadersFailBeginIndex) {
    Builder file(2);
    RObject<CPavoVideoTrack> video(VideoTrack(0));
    file.Add(video);
    file.Header();
    const Bytes noRate = file.Take();
    // A rate so small that a frame would last longer than any time scale counts.
    Builder tiny(2);
    RObject<CPavoVideoTrack> slow(VideoTrack(1e-300));
    tiny.Add(slow);
    tiny.Header();
    const Bytes tinyRate = tiny.Take();
    const struct {
        const char* what;
        Bytes bytes;
        int result;
    } cases[] = {
        {"not a Pavo file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, RESULT_ERROR},
        {"cut header", Bytes(noRate.begin(), noRate.begin() + 20), RESULT_END_OF_STREAM},
        {"no frame rate", noRate, RESULT_FORMAT_ERROR},
        {"a vanishing frame rate", tinyRate, RESULT_FORMAT_ERROR},
    };
    for (const auto& c : cases) {
        Opened opened;
        Open(opened, c.bytes);
        EXPECT_EQ(opened.begin, c.result) << c.what;
        EXPECT_EQ(opened.reader->EndIndex(), 0) << c.what;
    }
}

TEST(PavoContainerReader, ProbingFindsPavoFiles) {
    ASSERT_GE(ContainerReaderInventory::AddPavoContainerReader("Pavo Container Reader"), 0);
    Builder file(1);
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 1, 16, 2, 48000));
    file.Add(audio);
    file.Header();
    RObject<CMemoryStream> stream(new CMemoryStream());
    const Bytes bytes = file.Take();
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    RObject<CPavoContainerReader> probe(new CPavoContainerReader());
    stream->Seek(0, CStream::Begin);
    EXPECT_EQ(probe->Validate(stream), 128);
    RObject<CContainerReader> found(CContainerReaderInventory::Create(stream));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetType(), FourCharCode("pavo"));
    RObject<CMemoryStream> other(new CMemoryStream());
    other->Write(reinterpret_cast<const unsigned char*>("PAV"), 3);
    other->Seek(0, CStream::Begin);
    EXPECT_EQ(probe->Validate(other), 0);
}

// Random damage anywhere in a small file: every open either fails or reads
// to the end of its media, the data reads answering for themselves.
TEST(PavoContainerReader, DamagedFilesNeverHang) {
    Builder file(4);
    RObject<CPavoVideoTrack> video(VideoTrack(25, FourCharCode("avc1")));
    video->AddParameter(Parameter("b264Size", {4}));
    video->AddParameter(Parameter("h264SequenceParameterSet", {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x0A}));
    RObject<CPavoAudioTrack> audio(new CPavoAudioTrack(FourCharCode("p16s"), 2, 16, 2, 48000));
    RObject<CPavoMetaTrack> meta(new CPavoMetaTrack(FourCharCode("text")));
    file.Add(video);
    file.Add(meta);
    file.Add(audio);
    file.Header();
    for (int i = 0; i < 6; i++) {
        RObject<CPavoVideoFrame> picture(
            new CPavoVideoFrame(video, CPavoVideoFrame::Intra, i * 0.04, i * 0.04, 0.04, 8));
        picture->AddParameter(Parameter(i % 2 ? "out" : "atom", {1, 2, 3}));
        file.Frame(picture, {0, 0, 0, 4, 0x65, 1, 2, 3});
        RObject<CPavoAudioFrame> block(new CPavoAudioFrame(audio, 0, 0, i * 0.04, i * 0.04, 0.04, 16));
        file.Frame(block, Bytes(16, 3));
    }
    const Bytes whole = file.Take();
    auto run = std::async(std::launch::async, [&] {
        uint32_t state = 12345;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int round = 0; round < 150; round++) {
            Bytes bad = whole;
            const int flips = 1 + static_cast<int>(next() % 6);
            for (int i = 0; i < flips; i++)
                bad[next() % bad.size()] = static_cast<unsigned char>(next());
            if (round % 5 == 0) bad.resize(next() % bad.size());
            Opened opened;
            Open(opened, bad);
            if (opened.begin >= 0) {
                if (opened.reader->GetVideoMediaCount() == 1) {
                    for (const auto& sample : VideoSamples(opened.reader)) {
                        RObject<CMediaSampleDataReference> held(sample->GetDataReference());
                        CMemoryDataReference* out = nullptr;
                        opened.reader->ReadVideoData(
                            0, static_cast<CContainerDataReference*>(held.ObjectPointer()), out);
                        ReleaseReference(out);
                    }
                }
                for (int m = 0; m < opened.reader->GetAudioMediaCount(); m++)
                    AudioSamples(opened.reader, m);
            }
            opened.reader->EndIndex();
        }
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    run.get();
}

namespace pavo_reader_test {

// What a consumer can tell of a sample: its fields, where its bytes lie and
// its metadata.
std::string Describe(CMediaSample* sample) {
    std::string text = std::to_string(sample->GetDuration()) + " " + std::to_string(sample->GetHint());
    if (auto* picture = dynamic_cast<CVideoSample*>(sample))
        text += " p" + std::to_string(picture->GetPictureType()) + " c" +
                std::to_string(picture->GetCompositionOffset());
    if (auto* block = dynamic_cast<CAudioSample*>(sample)) text += " k" + std::to_string(block->GetPackets());
    RObject<CMediaSampleDataReference> held(sample->GetDataReference());
    if (auto* reference = dynamic_cast<CContainerDataReference*>(held.ObjectPointer()))
        text +=
            " @" + std::to_string(reference->GetPosition()) + "+" + std::to_string(reference->GetLength());
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata == nullptr) return text + " no metadata";
    for (int i = 0; i < metadata->GetPropertyCount(); i++) {
        RObject<CString> name(metadata->GetPropertyName(i));
        RObject<CByteArray> value(metadata->GetProperty(name));
        text += std::string(" ") + name->GetChars() + "=";
        for (int j = 0; value != nullptr && j < value->length; j++)
            text += std::to_string(value->GetData(j)) + ".";
    }
    RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("ltc ")));
    if (auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer())) {
        uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        timeCode->GetTimeCode(hours, minutes, seconds, frames);
        text += " tc" + std::to_string(hours) + ":" + std::to_string(minutes) + ":" +
                std::to_string(seconds) + ":" + std::to_string(frames);
    }
    return text;
}

// Every sample of every medium, described, then the index's result.
std::vector<std::string> DescribeAll(CPavoContainerReader* reader) {
    std::vector<std::string> all;
    for (const auto& picture : VideoSamples(reader))
        all.push_back("v " + Describe(picture));
    for (int media = 0; media < reader->GetAudioMediaCount(); media++)
        for (const auto& block : AudioSamples(reader, media))
            all.push_back("a" + std::to_string(media) + " " + Describe(block));
    all.push_back("result " + std::to_string(reader->GetIndexResult()));
    return all;
}

} // namespace pavo_reader_test

// The index reads the records of a whole file from large blocks it reads
// ahead; a file read with a time out (one that may still grow) is read
// record by record from the stream. Both give the same samples, for
// records that a block's end cuts, payloads larger than a block, files cut
// inside a record or a payload and damaged records.
TEST(PavoContainerReader, BlocksReadAheadGiveTheSamplesOfRecordByRecordReading) {
    Builder file(3);
    RObject<CPavoVideoTrack> video(VideoTrack(25));
    RObject<CPavoAudioTrack> left(new CPavoAudioTrack(FourCharCode("p16s"), 2, 16, 2, 48000));
    RObject<CPavoAudioTrack> right(new CPavoAudioTrack(FourCharCode("p24s"), 1, 24, 3, 48000));
    file.Add(video);
    file.Add(left);
    file.Add(right);
    file.Header();
    std::vector<int64_t> records;
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int i = 0; i < 400; i++) {
        records.push_back(file.stream->GetPosition());
        const double at = i * 0.04;
        if (i % 3 != 2) {
            // Payloads of a few bytes to more than a block, parameters now and then.
            const int length = i == 50 ? 600000 : static_cast<int>(next(i % 7 == 0 ? 40000 : 3000));
            RObject<CPavoVideoFrame> picture(
                new CPavoVideoFrame(video, i % 2 ? CPavoVideoFrame::Predicted : CPavoVideoFrame::Intra,
                                    at + 0.08, at, 0.04, length));
            CTimeCode code(25, 1, 25, false);
            const CTimeCode::TimeCodeTime time = {1, 2, static_cast<uint8_t>(i / 25 % 60),
                                                  static_cast<uint8_t>(i % 25)};
            code.FromTime(&time);
            picture->SetTimeCode(code);
            if (i % 5 == 0)
                picture->AddParameter(Parameter("scene", Bytes(next(200), static_cast<unsigned char>(i))));
            if (i % 11 == 0) picture->AddParameter(Parameter("out", {}));
            file.Frame(picture, Bytes(static_cast<size_t>(length), static_cast<unsigned char>(i)));
        } else {
            CPavoAudioTrack* track = i % 2 ? left.ObjectPointer() : right.ObjectPointer();
            const int length = static_cast<int>(next(8000)) * 12;
            RObject<CPavoAudioFrame> block(
                new CPavoAudioFrame(track, 1, i % 4 ? 0 : 1920, at, at, 0.04, length));
            if (i % 7 == 0) block->AddParameter(Parameter("take", {1, 2, 3}));
            file.Frame(block, Bytes(static_cast<size_t>(length), static_cast<unsigned char>(i)));
        }
    }
    const Bytes whole = file.Take();
    // Cuts inside a record, inside a payload and at a record's start; a
    // record that names a track the file does not have.
    std::vector<Bytes> files = {whole};
    for (const int64_t cut : {records[399] + 20, records[300] + 90, records[200]})
        files.emplace_back(whole.begin(), whole.begin() + cut);
    Bytes damaged = whole;
    damaged[static_cast<size_t>(records[250]) + 4] = 9;
    files.push_back(damaged);
    for (size_t f = 0; f < files.size(); f++) {
        SCOPED_TRACE(f);
        std::vector<std::string> described[2];
        for (const bool timed : {false, true}) {
            Opened opened;
            Open(opened, files[f], [&](CPavoContainerReader* reader) {
                if (timed) {
                    EXPECT_EQ(reader->SetProperty(ContainerReaderProperty::ReadTimeout, int32_t{1}), 0);
                }
            });
            ASSERT_EQ(opened.begin, 0);
            described[timed] = DescribeAll(opened.reader);
            EXPECT_EQ(opened.reader->EndIndex(), 0);
        }
        EXPECT_GT(described[0].size(), 60u);
        EXPECT_EQ(described[0], described[1]);
    }
}
