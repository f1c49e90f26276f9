// MPEG audio and ADTS frames cut out of PES payloads: the frame searches,
// the confirmation by the next header, the last frame of a stream, and the
// ADTS frame model with its setters and packetising.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace audio_frames_test {

using Bytes = std::vector<unsigned char>;

RObject<CMpeg2ElementaryPacket> Packet(const Bytes& payload, long long pts, long long position) {
    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xC0));
    if (pts >= 0) packet->SetPresentationTimestamp(pts);
    RObject<CByteArray> bytes(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    packet->SetPayload(bytes);
    packet->SetPosition(position);
    return packet;
}

std::vector<RObject<CMpeg2MediaSample>> Frames(CMpeg2ElementaryStream& stream) {
    std::vector<RObject<CMpeg2MediaSample>> out;
    stream.ResetSamples();
    while (stream.NextSample()) {
        RObject<CMpeg2MediaSample> sample(stream.GetSample());
        if (sample != nullptr) out.push_back(sample);
    }
    stream.ClearSamples();
    return out;
}

Bytes FrameBytes(CMpeg2MediaSample* sample) {
    RObject<CByteArray> bytes(static_cast<CMpeg2AudioFrameSample*>(sample)->GetSample());
    return Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An MPEG-1 Layer II frame at 48 kHz, stereo: 144 x bit rate / 48000 bytes.
// The filler never holds a syncword.
Bytes LayerTwoFrame(int bitRateIndex, unsigned char fill) {
    static const int kKbit[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    Bytes frame(static_cast<size_t>(144 * kKbit[bitRateIndex] * 1000 / 48000), fill);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = static_cast<unsigned char>(bitRateIndex << 4 | 1 << 2);
    frame[3] = 0x04;
    return frame;
}

// An ADTS frame, no CRC: LC, the frequency index and channel configuration
// given, the payload filled with fill.
Bytes AdtsFrame(int frequencyIndex, int configuration, int length, unsigned char fill = 0x21,
                unsigned char sixth = 0xFC) {
    Bytes frame(static_cast<size_t>(length), fill);
    frame[0] = 0xFF;
    frame[1] = 0xF1;
    frame[2] = static_cast<unsigned char>(1 << 6 | frequencyIndex << 2 | configuration >> 2);
    frame[3] = static_cast<unsigned char>((configuration & 3) << 6 | (length >> 11 & 3));
    frame[4] = static_cast<unsigned char>(length >> 3);
    frame[5] = static_cast<unsigned char>((length & 7) << 5 | 0x1F);
    frame[6] = sixth;
    return frame;
}

std::vector<Bytes> Assembled(CMpeg2ElementaryStream& stream, const Bytes& payload, bool final,
                             int* result = nullptr) {
    const int assembled = stream.AssemblePacket(Packet(payload, 90000, 0));
    const int ended = final ? stream.AssemblePacket(nullptr) : RESULT_OK;
    if (result != nullptr) *result = assembled < 0 ? assembled : ended;
    std::vector<Bytes> out;
    for (const auto& frame : Frames(stream))
        out.push_back(FrameBytes(frame));
    return out;
}

} // namespace audio_frames_test

using namespace audio_frames_test;

TEST(Mpeg2AudioFrames, StreamConfirmsEveryFrameAsTheFrameSearchDoes) {
    const Bytes f128 = LayerTwoFrame(8, 0x11), f160a = LayerTwoFrame(9, 0x22), f160b = LayerTwoFrame(9, 0x33);
    struct Case {
        const char* name;
        Bytes payload;
        std::vector<Bytes> frames;
    };
    const Case cases[] = {
        // The first frame's successor has another bit rate index: it is passed
        // over while data follows; the last ends the data.
        {"variable bit rate", Join({f128, f160a, f160b}), {f160a, f160b}},
        // A last frame that does not end the data is not taken.
        {"bytes after the last frame", Join({f128, LayerTwoFrame(8, 0x44), Bytes{0x01, 0x02}}), {f128}},
        {"constant bit rate", Join({f128, f128, f128}), {f128, f128, f128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMpeg2AudioStream stream;
        EXPECT_EQ(c.frames, Assembled(stream, c.payload, true));

        // The static search over the same bytes finds the same frames.
        RObject<CByteArray> bytes(new CByteArray(c.payload.data(), static_cast<int>(c.payload.size())));
        RObject<CMemoryStream> memory(new CMemoryStream(bytes));
        std::vector<Bytes> searched;
        for (;;) {
            CMpeg2AudioSample* found = nullptr;
            const int length = CMpeg2AudioSample::Read(memory, CMpeg2AudioSample::AlignmentEnd, found);
            RObject<CMpeg2AudioSample> held(found);
            ASSERT_GE(length, 0);
            if (found == nullptr) break;
            searched.push_back(FrameBytes(found));
        }
        EXPECT_EQ(c.frames, searched);
    }
}

TEST(Mpeg2AudioFrames, StreamTakesNoMpeg25AndTimesFramesBySamples) {
    // MPEG-2.5 Layer III at 8 kHz, 64 kbit/s: 72 x 64000 / 8000 = 576 bytes.
    Bytes lowRate(576, 0x11);
    lowRate[0] = 0xFF, lowRate[1] = 0xE3, lowRate[2] = 0x88, lowRate[3] = 0x04;
    CMpeg2AudioStream lowStream;
    EXPECT_TRUE(Assembled(lowStream, Join({lowRate, lowRate, lowRate}), true).empty());

    // Layer II at 48 kHz: 1152 samples, 2160 ticks a frame from the PES time.
    const Bytes frame = LayerTwoFrame(8, 0x11);
    CMpeg2AudioStream stream;
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Packet(Join({frame, frame, frame}), 90000, 0)));
    // Until more data comes the last frame waits.
    EXPECT_EQ(2u, Frames(stream).size());
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
    EXPECT_EQ(1u, Frames(stream).size());

    CMpeg2AudioStream timed;
    ASSERT_EQ(RESULT_OK, timed.AssemblePacket(Packet(Join({frame, frame, frame}), 90000, 0)));
    ASSERT_EQ(RESULT_OK, timed.AssemblePacket(nullptr));
    std::vector<long long> times;
    for (const auto& sample : Frames(timed))
        times.push_back(sample->GetPresentationTimestamp());
    EXPECT_EQ((std::vector<long long>{90000, 92160, 94320}), times);
}

TEST(Mpeg2AdtsFrames, HeaderFunctionsAndMaximumLength) {
    const Bytes stereo = AdtsFrame(3, 2, 100);
    EXPECT_TRUE(CMpeg2AacSample::HasSyncWord(stereo.data()));
    EXPECT_EQ(0, CMpeg2AacSample::GetVersion(stereo.data()));
    EXPECT_EQ(0, CMpeg2AacSample::GetLayer(stereo.data()));
    EXPECT_EQ(1, CMpeg2AacSample::GetDataBlockCount(stereo.data()));
    EXPECT_EQ(7, CMpeg2AacSample::GetHeaderLength(stereo.data()));
    EXPECT_EQ(2 * 768 + 7, CMpeg2AacSample::GetMaximumFrameLength(stereo.data()));

    Bytes other = stereo;
    other[1] = 0xF8; // MPEG-2, CRC present
    other[6] = 0xFD; // two raw data blocks
    EXPECT_EQ(1, CMpeg2AacSample::GetVersion(other.data()));
    EXPECT_EQ(2, CMpeg2AacSample::GetDataBlockCount(other.data()));
    EXPECT_EQ(9, CMpeg2AacSample::GetHeaderLength(other.data()));
    EXPECT_EQ(2 * 768 + 9, CMpeg2AacSample::GetMaximumFrameLength(other.data()));
    EXPECT_FALSE(CMpeg2AacSample::HasSyncWord(Bytes{0xFF, 0xE1, 0, 0, 0, 0, 0}.data()));

    const struct {
        int configuration, maximum;
    } maxima[] = {{0, 7}, {1, 775}, {6, 6 * 768 + 7}, {7, 8 * 768 + 7}};
    for (const auto& m : maxima)
        EXPECT_EQ(m.maximum, CMpeg2AacSample::GetMaximumFrameLength(AdtsFrame(3, m.configuration, 10).data()))
            << m.configuration;
}

TEST(Mpeg2AdtsFrames, SettersBuildTheHeader) {
    RObject<CMpeg2AacSample> frame(new CMpeg2AacSample());
    CByteArray* written = nullptr;
    ASSERT_EQ(RESULT_OK, frame->GetSample(written));
    RObject<CByteArray> fresh(written);
    EXPECT_EQ((Bytes{0xFF, 0xF1, 0, 0, 0, 0, 0}),
              Bytes(fresh->GetData(), fresh->GetData() + fresh->GetLength()));
    EXPECT_EQ(7, frame->GetLength());
    EXPECT_EQ(nullptr, RObject<CByteArray>(frame->GetPayload()).ObjectPointer());
    EXPECT_FALSE(frame->IsReference());

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, frame->SetProfile(4));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, frame->SetSamplingFrequency(44000));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, frame->SetChannelConfiguration(8));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, frame->SetFrameLength(8192));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, frame->SetPayload(nullptr));
    ASSERT_EQ(RESULT_OK, frame->SetProfile(1));
    ASSERT_EQ(RESULT_OK, frame->SetSamplingFrequency(44100));
    ASSERT_EQ(RESULT_OK, frame->SetChannelConfiguration(6));
    const Bytes raw(100, 0x5A);
    RObject<CByteArray> payload(new CByteArray(raw.data(), 100));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, frame->SetPayload(payload, 101));
    ASSERT_EQ(RESULT_OK, frame->SetPayload(payload));
    EXPECT_EQ(1, frame->GetProfile());
    EXPECT_EQ(4, frame->GetSamplingFrequencyIndex());
    EXPECT_EQ(6, frame->GetChannelConfiguration());
    EXPECT_EQ(107, frame->GetFrameLength());
    EXPECT_EQ(107, frame->GetLength());
    EXPECT_EQ(100, frame->GetPayloadLength());
    EXPECT_EQ(44100, frame->GetSampleRate());
    EXPECT_EQ(6, frame->GetChannels());
    // A view of the first bytes only.
    ASSERT_EQ(RESULT_OK, frame->SetPayload(payload, 40));
    EXPECT_EQ(47, frame->GetFrameLength());

    // What is written reads back as the same frame.
    ASSERT_EQ(RESULT_OK, frame->GetSample(written));
    RObject<CByteArray> bytes(written);
    Bytes expected = AdtsFrame(4, 6, 47, 0x5A, 0x00);
    expected[5] &= 0xE0; // buffer fullness 0, as a new frame has it
    EXPECT_EQ(expected, Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength()));
    RObject<CMpeg2AacSample> copy(new CMpeg2AacSample());
    ASSERT_EQ(RESULT_OK, copy->SetSample(bytes, bytes->GetLength()));
    EXPECT_EQ(40, copy->GetPayloadLength());
    EXPECT_EQ(6, copy->GetChannelConfiguration());
    RObject<CByteArray> back(copy->GetPayload());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(Bytes(40, 0x5A), Bytes(back->GetData(), back->GetData() + back->GetLength()));

    // A header of two raw data blocks is refused.
    Bytes twoBlocks = AdtsFrame(3, 2, 50, 0x21, 0xFD);
    RObject<CByteArray> refused(new CByteArray(twoBlocks.data(), 50));
    EXPECT_EQ(RESULT_ERROR, copy->SetSample(refused, 50));
}

TEST(Mpeg2AdtsFrames, SearchFiltersConfirmsAndAligns) {
    const Bytes a = AdtsFrame(3, 2, 120, 0x21), b = AdtsFrame(3, 2, 130, 0x22);
    const Bytes data = Join({a, b});
    RObject<CByteArray> bytes(new CByteArray(data.data(), static_cast<int>(data.size())));
    auto search = [&](long long from, CMpeg2AacSample::Alignment alignment, int frequency, int channels) {
        RObject<CMemoryStream> memory(new CMemoryStream(bytes));
        memory->Seek(from, CStream::Begin);
        CMpeg2AacSample* found = nullptr;
        const int result = CMpeg2AacSample::Read(memory, alignment, frequency, channels, found);
        RObject<CMpeg2AacSample> held(found);
        EXPECT_GE(result, 0);
        return found != nullptr ? FrameBytes(found) : Bytes();
    };
    EXPECT_EQ(a, search(0, CMpeg2AudioSample::AlignmentNext, 0, 0));
    EXPECT_EQ(a, search(0, CMpeg2AudioSample::AlignmentNext, 48000, 2));
    EXPECT_TRUE(search(0, CMpeg2AudioSample::AlignmentNext, 44100, 0).empty());
    EXPECT_TRUE(search(0, CMpeg2AudioSample::AlignmentNext, 0, 1).empty());
    // The last frame, no header after it.
    EXPECT_TRUE(search(120, CMpeg2AudioSample::AlignmentNext, 0, 0).empty());
    EXPECT_EQ(b, search(120, CMpeg2AudioSample::AlignmentEnd, 0, 0));
    EXPECT_EQ(b, search(120, CMpeg2AudioSample::AlignmentLoose, 0, 0));

    struct Case {
        const char* name;
        Bytes payload;
        std::vector<Bytes> frames;
    };
    Bytes home = a;
    home[3] |= 0x10; // another home bit than the frames after it
    const Bytes mono = AdtsFrame(3, 1, 800, 0x23);
    const Case cases[] = {
        {"confirmed", Join({a, b, a}), {a, b, a}},
        {"next header differs in byte 3", Join({home, b, a}), {b, a}},
        {"longer than a raw data block allows", Join({mono, mono, mono}), {}},
        {"channel configuration 0", Join({AdtsFrame(3, 0, 60), AdtsFrame(3, 0, 60)}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMpeg2AacStream stream;
        EXPECT_EQ(c.frames, Assembled(stream, c.payload, true));
    }
    // A stream made for another format takes none of these frames.
    CMpeg2AacStream other(44100, 2);
    EXPECT_TRUE(Assembled(other, Join({a, b, a}), true).empty());
    CMpeg2AacStream same(48000, 2);
    EXPECT_EQ(3u, Assembled(same, Join({a, b, a}), true).size());

    // A frame of two raw data blocks fails the stream.
    const Bytes two = AdtsFrame(3, 2, 120, 0x21, 0xFD);
    CMpeg2AacStream refusing;
    int result = RESULT_OK;
    Assembled(refusing, Join({two, two, two}), true, &result);
    EXPECT_EQ(RESULT_ERROR, result);
}

TEST(Mpeg2AdtsFrames, FragmentPutsQueuedFramesInOnePacket) {
    const Bytes a = AdtsFrame(3, 2, 120, 0x21), b = AdtsFrame(3, 2, 130, 0x22);
    CMpeg2AacStream source;
    ASSERT_EQ(RESULT_OK, source.AssemblePacket(Packet(Join({a, b, a}), 3600, 0)));
    ASSERT_EQ(RESULT_OK, source.AssemblePacket(nullptr));
    auto frames = Frames(source);
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(3600 + 1920, frames[1]->GetPresentationTimestamp());

    // Frames queue until the end of the stream packs them.
    struct QueuingStream : CMpeg2AacStream {
        bool CanFragment(CMpeg2MediaSample*) override { return false; }
    };
    QueuingStream writer;
    for (auto& frame : frames)
        ASSERT_EQ(RESULT_OK, writer.FragmentSample(frame));
    ASSERT_EQ(RESULT_OK, writer.FragmentSample(nullptr));
    std::vector<RObject<CMpeg2ElementaryPacket>> packets;
    writer.ResetPackets();
    while (writer.NextPacket()) {
        RObject<CMpeg2ElementaryPacket> packet(writer.GetPacket());
        if (packet != nullptr) packets.push_back(packet);
    }
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ(0xC0, packets[0]->GetStreamIdentifier());
    EXPECT_TRUE(packets[0]->GetDataAlignmentIndicator());
    EXPECT_EQ(3600, packets[0]->GetPresentationTimestamp());
    RObject<CByteArray> payload(packets[0]->GetPayload());
    EXPECT_EQ(Join({a, b, a}), Bytes(payload->GetData(), payload->GetData() + payload->GetLength()));
}

TEST(Mpeg2AdtsFrames, LoasIsOnlyRead) {
    const unsigned char header[3] = {0x56, 0xE0, 0x00};
    RObject<CMpeg2AacLoasSample> frame(new CMpeg2AacLoasSample(header, 3, nullptr, nullptr));
    RObject<CMemoryStream> out(new CMemoryStream(64));
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, frame->Write(static_cast<CStream*>(out.ObjectPointer())));
    CMpeg2AacLoasStream stream;
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, stream.FragmentSample(frame));
}
