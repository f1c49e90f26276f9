#include "Media/Pavo/CPavoContainerReader.h"
#include "Media/Pavo/CPavoContainerWriter.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoReader.h"
#include "Media/Pavo/CPavoTrack.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace pavo_writer_test {

using Bytes = std::vector<unsigned char>;

// A frame of a written file as the file reader sees it.
struct Written {
    int track = 0;
    uint32_t kind = 0;
    double display = 0, decode = 0, duration = 0;
    int32_t length = 0;
    std::vector<std::string> parameters;
    Bytes payload;
    CTimeCode timeCode;
    int32_t packets = 0, samples = 0;
};

struct File {
    RObject<CPavoReader> reader;
    std::vector<Written> frames;
    int header = 0;
};

File ReadBack(const std::string& path) {
    File file;
    const Bytes bytes = MediaTest::ReadFile(path);
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    file.reader = new CPavoReader();
    file.header = file.reader->ReadHeader(stream);
    EXPECT_GE(file.header, 0);
    if (file.header < 0) return file;
    while (stream->GetPosition() < stream->GetLength()) {
        CPavoFrame* read = nullptr;
        const int result = file.reader->ReadFrame(stream, read);
        RObject<CPavoFrame> frame(read);
        EXPECT_EQ(result, 0);
        if (result < 0) break;
        Written out;
        out.track = frame->GetTrackNumber();
        out.kind =
            dynamic_cast<CPavoVideoFrame*>(read) != nullptr ? FourCharCode("vide") : FourCharCode("audi");
        out.display = frame->GetDisplayTime();
        out.decode = frame->GetDecodeTime();
        out.duration = frame->GetDuration();
        out.length = frame->GetLength();
        for (int i = 0; i < frame->GetParameterCount(); i++) {
            RObject<CPavoParameter> parameter(frame->GetParameter(i));
            RObject<CString> name(parameter->GetName());
            out.parameters.push_back(name != nullptr ? name->GetChars() : "");
        }
        const size_t at = static_cast<size_t>(frame->GetPosition());
        if (at + static_cast<size_t>(out.length) <= bytes.size())
            out.payload.assign(bytes.begin() + static_cast<long>(at),
                               bytes.begin() + static_cast<long>(at) + out.length);
        if (auto* video = dynamic_cast<CPavoVideoFrame*>(read)) out.timeCode = video->GetTimeCode();
        if (auto* audio = dynamic_cast<CPavoAudioFrame*>(read)) {
            out.packets = audio->GetPackets();
            out.samples = audio->GetSamples();
        }
        file.frames.push_back(out);
        stream->Seek(frame->GetPosition() + frame->GetLength(), CStream::Begin);
    }
    return file;
}

RObject<CVideoProperties> Video(int64_t scale, int64_t frameDuration,
                                uint32_t format = FourCharCode("mp2v")) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(format);
    video->SetTimeScale(scale);
    video->SetFrameDuration(frameDuration);
    video->SetWidth(720);
    video->SetHeight(576);
    video->SetPixelAspectRatio(Rational<int>(16, 15));
    video->SetFieldOrder(2);
    return video;
}

RObject<CAudioProperties> Audio(int rate = 48000, int channels = 2) {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(FourCharCode("sowt"));
    audio->SetSampleRate(rate);
    audio->SetChannels(channels);
    audio->SetBitsPerSample(16);
    audio->SetBytesPerFrame(2 * channels);
    audio->SetFramesPerPacket(1);
    audio->SetBytesPerPacket(2 * channels);
    return audio;
}

RObject<CVideoSample> Picture(int duration, const Bytes& bytes, int pictureType = 0, int offset = 0) {
    RObject<CVideoSample> sample(new CVideoSample(pictureType, duration, offset));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    sample->SetDataReference(reference);
    return sample;
}

RObject<CAudioSample> Block(int frames, int channels = 2, unsigned char fill = 0) {
    RObject<CAudioSample> sample(new CAudioSample(1, frames));
    const Bytes bytes(static_cast<size_t>(frames * 2 * channels), fill);
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    sample->SetDataReference(reference);
    return sample;
}

struct Output {
    MediaTest::TempFolder folder{"pavo-writer"};
    RObject<CPavoContainerWriter> writer{new CPavoContainerWriter()};
    std::string path = folder.Path("out.pavo");

    Output() {
        RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
        EXPECT_EQ(writer->SetContext(context), 0);
        RObject<CString> name(new CString("out"));
        writer->SetName(name);
    }
};

} // namespace pavo_writer_test

using namespace pavo_writer_test;

TEST(PavoContainerWriter, DefaultVersionThreeCarriesParametersButNoTimes) {
    Output out;
    RObject<CVideoProperties> video(Video(25000, 1000));
    video->SetDuration(3000);
    video->SetProperty("video.note", 1, reinterpret_cast<const unsigned char*>("v"));
    ASSERT_EQ(out.writer->AddVideoMedia(video), 0);
    out.writer->SetProperty("custom.key", 2, reinterpret_cast<const unsigned char*>("ab"));
    EXPECT_EQ(out.writer->GetVideoMediaCount(), 1);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    for (int i = 0; i < 3; i++) {
        RObject<CVideoSample> sample(Picture(1000, {static_cast<unsigned char>(i)}));
        sample->SetProperty("frame.note", 1, reinterpret_cast<const unsigned char*>("f"));
        ASSERT_EQ(out.writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(out.writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);

    const File file = ReadBack(out.path);
    EXPECT_EQ(file.reader->GetVersion(), 3);
    ASSERT_EQ(file.reader->GetParameterCount(), 1);
    RObject<CPavoParameter> parameter(file.reader->GetParameter(0));
    EXPECT_TRUE(parameter->HasName("custom.key"));
    ASSERT_EQ(file.reader->GetTrackCount(), 1);
    RObject<CPavoTrack> track(file.reader->GetTrack(0));
    auto* picture = static_cast<CPavoVideoTrack*>(track.ObjectPointer());
    EXPECT_EQ(picture->GetRate(), 25.0);
    EXPECT_EQ(picture->GetHorizontal(), 16.0f);
    EXPECT_EQ(picture->GetVertical(), 15.0f);
    EXPECT_EQ(picture->GetFieldOrder(), CPavoVideoTrack::UpperFieldFirst);
    EXPECT_EQ(picture->GetDuration(), 0.0);
    RObject<CPavoParameter> note(track->GetParameter("video.note"));
    EXPECT_NE(note, nullptr);
    ASSERT_EQ(file.frames.size(), 3u);
    EXPECT_EQ(file.frames[2].parameters, std::vector<std::string>({"frame.note"}));
    EXPECT_EQ(file.frames[2].payload, Bytes({2}));
}

TEST(PavoContainerWriter, VersionNineWritesVersionFourWithFinalDurations) {
    Output out;
    ASSERT_EQ(out.writer->AddVideoMedia(Video(30000, 1001)), 0);
    ASSERT_EQ(out.writer->AddAudioMedia(Audio()), 0);
    const int32_t nine = 9;
    ASSERT_EQ(out.writer->SetProperty(ContainerProperty::PavoVersion, nine), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    // Time stamps of their own are not what places the frames.
    for (int i = 0; i < 3; i++) {
        RObject<CVideoSample> sample(Picture(1001, {1, 2, 3}));
        sample->SetTime(777 * i + 5);
        ASSERT_EQ(out.writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(out.writer->WriteAudioSample(0, Block(4800)), 0);
    ASSERT_EQ(out.writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);

    const File file = ReadBack(out.path);
    EXPECT_EQ(file.reader->GetVersion(), 4);
    ASSERT_EQ(file.reader->GetParameterCount(), 1);
    RObject<CPavoParameter> parameter(file.reader->GetParameter(0));
    EXPECT_TRUE(parameter->HasName("pavo.version"));
    RObject<CByteArray> value(parameter->GetValue());
    ASSERT_EQ(value->length, 4);
    int32_t stored = 0;
    std::memcpy(&stored, value->GetData(), 4);
    EXPECT_EQ(stored, 9);
    RObject<CPavoTrack> video(file.reader->GetTrack(0));
    RObject<CPavoTrack> audio(file.reader->GetTrack(1));
    EXPECT_DOUBLE_EQ(video->GetDuration(), 3 * 1001 / 30000.0);
    EXPECT_DOUBLE_EQ(audio->GetDuration(), 0.1);
    std::vector<double> decodeTimes;
    for (const Written& frame : file.frames)
        if (frame.kind == FourCharCode("vide")) decodeTimes.push_back(frame.decode);
    ASSERT_EQ(decodeTimes.size(), 3u);
    EXPECT_DOUBLE_EQ(decodeTimes[0], 0);
    EXPECT_NEAR(decodeTimes[1], 0.0333667, 1e-7);
    EXPECT_NEAR(decodeTimes[2], 0.0667333, 1e-7);
}

TEST(PavoContainerWriter, MediaInterleaveByTime) {
    Output out;
    ASSERT_EQ(out.writer->AddVideoMedia(Video(25000, 1000)), 0);
    ASSERT_EQ(out.writer->AddAudioMedia(Audio()), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    // The audio first: the order in the file must not depend on the client's.
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(out.writer->WriteAudioSample(0, Block(4800, 2, static_cast<unsigned char>(i))), 0);
    ASSERT_EQ(out.writer->WriteAudioSample(0, nullptr), 0);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(out.writer->WriteVideoSample(0, Picture(1000, {static_cast<unsigned char>(i)})), 0);
    ASSERT_EQ(out.writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);
    const File file = ReadBack(out.path);
    std::string order;
    for (const Written& frame : file.frames)
        order += frame.kind == FourCharCode("vide") ? 'V' : 'A';
    EXPECT_EQ(order, "VAVVAVVAVVVAVV");
    int audio = 0;
    for (const Written& frame : file.frames) {
        if (frame.kind != FourCharCode("audi")) continue;
        EXPECT_EQ(frame.track, 1);
        EXPECT_EQ(frame.packets, 1);
        EXPECT_EQ(frame.samples, 4800);
        EXPECT_DOUBLE_EQ(frame.display, 0.1 * audio);
        EXPECT_EQ(frame.payload, Bytes(19200, static_cast<unsigned char>(audio)));
        audio++;
    }
}

TEST(PavoContainerWriter, RateAndPictureRoundTripThroughTheReader) {
    Output out;
    RObject<CVideoProperties> video(Video(25000, 1000, FourCharCode("dvpp")));
    ASSERT_EQ(out.writer->AddVideoMedia(video), 0);
    RObject<CAudioProperties> audio(Audio(48000, 2));
    audio->SetFormat(FourCharCode("42ni"));
    audio->SetBitsPerSample(24);
    audio->SetBytesPerFrame(6);
    audio->SetBytesPerPacket(6);
    ASSERT_EQ(out.writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    const int types[] = {0, 2, 1};
    for (int i = 0; i < 3; i++) {
        RObject<CVideoSample> sample(
            Picture(1000, {static_cast<unsigned char>(i), 9}, types[i], i == 1 ? 0 : 2000));
        if (i == 1) {
            // A drop-frame code as a deck gives it: packed BCD, drop flag in bit 6.
            RObject<CMetadata> metadata(new CMetadata());
            RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(FourCharCode("vtc1")));
            code->SetTimeCode(0x01, 0x02, 0x03, 0x40 | 0x14);
            metadata->AddElement(code);
            sample->SetMetadata(metadata);
        }
        ASSERT_EQ(out.writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(out.writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);

    const File file = ReadBack(out.path);
    RObject<CPavoTrack> track(file.reader->GetTrack(0));
    EXPECT_EQ(track->GetFormat(), FourCharCode("dvcp"));
    RObject<CPavoTrack> sound(file.reader->GetTrack(1));
    EXPECT_EQ(sound->GetFormat(), FourCharCode("p24s"));
    EXPECT_EQ(static_cast<CPavoAudioTrack*>(sound.ObjectPointer())->GetBytesPerSample(), 3);
    ASSERT_EQ(file.frames.size(), 3u);
    EXPECT_EQ(file.frames[0].timeCode.GetTotalFrames(), 0);
    EXPECT_FALSE(file.frames[0].timeCode.IsDropFrame());
    CTimeCode code = file.frames[1].timeCode;
    EXPECT_TRUE(code.IsDropFrame());
    code.FramesToTime();
    EXPECT_EQ(code.GetHours(), 1);
    EXPECT_EQ(code.GetMinutes(), 2);
    EXPECT_EQ(code.GetSeconds(), 3);
    EXPECT_EQ(code.GetFrames(), 14);
    EXPECT_DOUBLE_EQ(file.frames[0].display, 0.08);
    EXPECT_DOUBLE_EQ(file.frames[1].display, 0.04);

    // And the reader makes of it the media that were written.
    RObject<CPavoContainerReader> reader(new CPavoContainerReader());
    RObject<CString> name(new CString(out.path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    reader->SetContext(context);
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> read(reader->GetVideoProperties(0));
    EXPECT_EQ(read->GetFormat(), FourCharCode("dvpp"));
    EXPECT_EQ(read->GetTimeScale(), 25000);
    EXPECT_EQ(read->GetFrameDuration(), 1000);
    EXPECT_EQ(read->GetFieldOrder(), 2);
    EXPECT_EQ(read->GetPixelAspectRatio().numerator, 16);
    EXPECT_EQ(read->GetPixelAspectRatio().denominator, 15);
    RObject<CAudioProperties> readAudio(reader->GetAudioProperties(0));
    EXPECT_EQ(readAudio->GetFormat(), FourCharCode("42ni"));
    EXPECT_EQ(readAudio->GetBytesPerFrame(), 6);
    for (int i = 0; i < 3; i++) {
        CVideoSample* taken = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, taken), 0);
        RObject<CVideoSample> sample(taken);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->GetPictureType(), types[i]);
        EXPECT_EQ(sample->GetCompositionOffset(), i == 1 ? 0 : 2000);
        EXPECT_EQ(sample->GetDuration(), 1000);
        if (i != 1) continue;
        RObject<CMetadata> metadata(sample->GetMetadata());
        RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("ltc ")));
        auto* ltc = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
        ASSERT_NE(ltc, nullptr);
        uint8_t h = 0, m = 0, s = 0, f = 0;
        ltc->GetTimeCode(h, m, s, f);
        EXPECT_EQ(f, 0x40 | 0x14);
        EXPECT_EQ(s, 0x03);
    }
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(PavoContainerWriter, MediaLimitsAndIndexes) {
    Output out;
    ASSERT_EQ(out.writer->AddVideoMedia(Video(25000, 1000)), 0);
    EXPECT_EQ(out.writer->AddVideoMedia(Video(25000, 1000)), RESULT_ARRAY_FULL);
    for (int i = 0; i < 32; i++)
        ASSERT_EQ(out.writer->AddAudioMedia(Audio()), 0);
    EXPECT_EQ(out.writer->AddAudioMedia(Audio()), RESULT_ARRAY_FULL);
    EXPECT_EQ(out.writer->GetAudioMediaCount(), 32);
    EXPECT_EQ(out.writer->GetAudioProperties(32), nullptr);
    EXPECT_EQ(out.writer->GetVideoProperties(1), nullptr);
    EXPECT_STREQ(out.writer->GetDefaultExtension(), "pavo");

    Output two;
    two.writer->AddVideoMedia(Video(25000, 1000));
    two.writer->AddAudioMedia(Audio());
    two.writer->AddAudioMedia(Audio());
    ASSERT_EQ(two.writer->BeginIndex(), 0);
    EXPECT_TRUE(two.writer->IsVideoReady(0));
    EXPECT_FALSE(two.writer->IsVideoReady(1));
    EXPECT_TRUE(two.writer->IsAudioReady(1));
    EXPECT_FALSE(two.writer->IsAudioReady(2));
    EXPECT_TRUE(two.writer->WaitForMedia(10));
    RObject<CVideoSample> picture(Picture(1000, {1}));
    EXPECT_EQ(two.writer->WriteVideoSample(1, picture), RESULT_ERROR);
    EXPECT_EQ(two.writer->WriteAudioSample(5, Block(10)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(two.writer->WriteAudioSample(-1, Block(10)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(two.writer->WriteVideoSample(0, nullptr), 0);
    // Once the writer has taken the end marker the medium takes nothing more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (two.writer->IsVideoReady(0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(two.writer->WriteVideoSample(0, picture), RESULT_ERROR);
    two.writer->WriteAudioSample(0, nullptr);
    two.writer->WriteAudioSample(1, nullptr);
    EXPECT_EQ(two.writer->EndIndex(), 0);
}

TEST(PavoContainerWriter, AFailedFrameWriteComesBackAndReleasesWaitingClients) {
    Output out;
    out.writer->SetQueueSize(1);
    ASSERT_EQ(out.writer->AddVideoMedia(Video(25000, 1000)), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    // A sample whose bytes are still in some file: nothing to write.
    RObject<CVideoSample> elsewhere(new CVideoSample(0, 1000, 0));
    RObject<CContainerDataReference> reference(new CContainerDataReference(0, 10));
    elsewhere->SetDataReference(reference);
    ASSERT_EQ(out.writer->WriteVideoSample(0, elsewhere), 0);
    // A client keeps writing; it must come back with the failure, not wait for ever.
    auto client = std::async(std::launch::async, [&] {
        for (int i = 0; i < 1000; i++) {
            const int result = out.writer->WriteVideoSample(0, Picture(1000, {1}));
            if (result < 0) return result;
        }
        return 0;
    });
    ASSERT_EQ(client.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The failure itself, or the medium gone when the client was waiting as it came.
    const int seen = client.get();
    EXPECT_TRUE(seen == RESULT_NULL_POINTER || seen == RESULT_ERROR) << seen;
    EXPECT_EQ(out.writer->WriteVideoSample(0, Picture(1000, {1})), RESULT_NULL_POINTER);
    EXPECT_EQ(out.writer->EndIndex(), RESULT_NULL_POINTER);
}

TEST(PavoContainerWriter, EndIndexEndsMediaTheClientLeftOpen) {
    Output out;
    ASSERT_EQ(out.writer->AddAudioMedia(Audio()), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(out.writer->WriteAudioSample(0, Block(100)), 0);
    auto ended = std::async(std::launch::async, [&] { return out.writer->EndIndex(); });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(ended.get(), 0);
    const File file = ReadBack(out.path);
    EXPECT_EQ(file.frames.size(), 3u);
}

TEST(PavoContainerWriter, AtomsAndPropertiesTravelWithTheirFrames) {
    Output out;
    ASSERT_EQ(out.writer->AddVideoMedia(Video(25000, 1000)), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    RObject<CMetadata> source(new CMetadata());
    RObject<CTimeCodeMetadata> code(new CTimeCodeMetadata(FourCharCode("vtc1")));
    code->SetTimeCode(0x10, 0x20, 0x30, 0x12);
    source->AddElement(code);
    RObject<CByteArray> atom(source->ToAtom());
    ASSERT_NE(atom, nullptr);
    RObject<CVideoSample> sample(Picture(1000, {4, 5}));
    sample->SetAtom(atom);
    sample->SetProperty("scene", 1, reinterpret_cast<const unsigned char*>("s"));
    ASSERT_EQ(out.writer->WriteVideoSample(0, sample), 0);
    ASSERT_EQ(out.writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);
    const File file = ReadBack(out.path);
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.frames[0].parameters, std::vector<std::string>({"atom", "scene"}));

    RObject<CPavoContainerReader> reader(new CPavoContainerReader());
    RObject<CString> name(new CString(out.path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    reader->SetContext(context);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* taken = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, taken), 0);
    RObject<CVideoSample> read(taken);
    ASSERT_NE(read, nullptr);
    RObject<CMetadata> metadata(read->GetMetadata());
    // The atom's elements, then what followed it and what the reader adds.
    RObject<CByteArray> scene(metadata->GetProperty("scene"));
    EXPECT_NE(scene, nullptr);
    RObject<CByteArray> decodeTime(metadata->GetProperty("decode_time"));
    EXPECT_NE(decodeTime, nullptr);
    RObject<CByteArray> again(metadata->ToAtom());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Equals(atom)) << "the time code of the atom came back";
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(PavoContainerWriter, VersionPropertyOfAnotherSizeIsRefused) {
    Output out;
    ASSERT_EQ(out.writer->AddAudioMedia(Audio()), 0);
    const int64_t wide = 2;
    ASSERT_EQ(out.writer->SetProperty(ContainerProperty::PavoVersion, wide), 0);
    EXPECT_EQ(out.writer->BeginIndex(), RESULT_ARGUMENT_OUT_OF_RANGE);
}

// Without channels no sample size can be told: the writer stores 0, and the
// reader, finding no count and no size, gives such frames no duration.
TEST(PavoContainerWriter, AudioWithoutChannels) {
    Output out;
    RObject<CAudioProperties> audio(Audio(48000, 2));
    audio->SetChannels(0);
    ASSERT_EQ(out.writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(out.writer->BeginIndex(), 0);
    RObject<CAudioSample> block(new CAudioSample(0, 0));
    const Bytes bytes(64, 1);
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    block->SetDataReference(reference);
    ASSERT_EQ(out.writer->WriteAudioSample(0, block), 0);
    ASSERT_EQ(out.writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(out.writer->EndIndex(), 0);
    const File file = ReadBack(out.path);
    RObject<CPavoTrack> track(file.reader->GetTrack(0));
    EXPECT_EQ(static_cast<CPavoAudioTrack*>(track.ObjectPointer())->GetBytesPerSample(), 0);
    ASSERT_EQ(file.frames.size(), 1u);
    EXPECT_EQ(file.frames[0].length, 64);

    RObject<CPavoContainerReader> reader(new CPavoContainerReader());
    RObject<CString> name(new CString(out.path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    reader->SetContext(context);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CAudioSample* taken = nullptr;
    ASSERT_EQ(reader->ReadAudioSample(0, taken), 0);
    RObject<CAudioSample> read(taken);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetPackets(), 1);
    EXPECT_EQ(read->GetDuration(), 0);
    EXPECT_EQ(reader->EndIndex(), 0);
}
