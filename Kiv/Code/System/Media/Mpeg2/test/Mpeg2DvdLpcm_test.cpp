// DVD LPCM substream headers and samples: what the three coding bytes say,
// one sample of the frames a header counts, and the first access unit
// pointer of a stream's first packet.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace dvd_lpcm_test {

using Bytes = std::vector<unsigned char>;

// An LPCM substream header: frame count, pointer and the second coding byte
// (quantization, frequency, channels - 1).
RObject<CMpeg2DvdPcmSubstream> Header(int frames, int pointer, unsigned char coding) {
    RObject<CMpeg2DvdPcmSubstream> header(new CMpeg2DvdPcmSubstream(0xA0));
    header->SetFrameCount(static_cast<unsigned char>(frames));
    header->SetFirstAccessUnitPointer(static_cast<unsigned short>(pointer));
    const unsigned char bytes[3] = {0x00, coding, 0x80};
    header->SetHeader(bytes);
    return header;
}

RObject<CMemoryStream> Stream(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

RObject<CMpeg2ElementaryPacket> Packet(CMpeg2DvdPcmSubstream* header, const Bytes& payload, long long pts) {
    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xBD));
    packet->SetSubstream(header);
    if (pts >= 0) packet->SetPresentationTimestamp(pts);
    RObject<CByteArray> bytes(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    packet->SetPayload(bytes);
    packet->SetPosition(0);
    return packet;
}

} // namespace dvd_lpcm_test

using namespace dvd_lpcm_test;

TEST(Mpeg2DvdLpcm, CodingBytesDescribeTheSamples) {
    const struct {
        unsigned char coding;
        int bits, rate, channels, bytesPerSample, samplesPerFrame;
    } cases[] = {
        {0x01, 16, 48000, 2, 4, 80}, {0x45, 20, 48000, 6, 15, 80}, {0x90, 24, 96000, 1, 3, 160},
        {0xC1, 0, 48000, 2, 0, 80},  {0x21, 16, 0, 2, 4, 0},       {0x07, 16, 48000, 8, 16, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.coding));
        RObject<CMpeg2DvdPcmSubstream> header(Header(6, 4, c.coding));
        EXPECT_EQ(c.bits, header->GetBitsPerSample());
        EXPECT_EQ(c.rate, header->GetSampleRate());
        EXPECT_EQ(c.channels, header->GetChannels());
        EXPECT_EQ(c.bytesPerSample, header->GetBytesPerSample());
        EXPECT_EQ(c.samplesPerFrame, header->GetSamplesPerFrame());
    }
}

TEST(Mpeg2DvdLpcm, OneSampleOfTheCountedFrames) {
    const struct {
        unsigned char coding;
        int source, converted;
    } cases[] = {{0x01, 6 * 80 * 4, 1920}, {0x41, 6 * 80 * 5, 2880}, {0x81, 6 * 80 * 6, 2880}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.coding));
        RObject<CMpeg2DvdPcmSubstream> header(Header(6, 4, c.coding));
        Bytes source(static_cast<size_t>(c.source) + 10);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 7);
        RObject<CMemoryStream> stream(Stream(source));
        CMpeg2DvdPcmSample* sample = nullptr;
        ASSERT_GE(CMpeg2DvdPcmSample::Read(stream, header, sample), 0);
        RObject<CMpeg2DvdPcmSample> held(sample);
        ASSERT_NE(nullptr, sample);
        EXPECT_EQ(c.converted, sample->GetLength());
        EXPECT_EQ(480, sample->GetSamples());
        EXPECT_EQ(c.source, stream->GetPosition());
        RObject<CMpeg2DvdPcmSubstream> kept(sample->GetSubstream());
        EXPECT_EQ(header.ObjectPointer(), kept.ObjectPointer());
        // Converted as the stream converts: 16-bit words stay as they are.
        Bytes expected(static_cast<size_t>(c.converted));
        CMpeg2DvdPcmSample::Convert(source.data(), c.source, 2, header->GetBitsPerSample(), expected.data());
        RObject<CByteArray> pcm(sample->GetPayload());
        EXPECT_EQ(expected, Bytes(pcm->GetData(), pcm->GetData() + pcm->GetLength()));
        // Only read: writing is refused.
        RObject<CMemoryStream> out(new CMemoryStream(4096));
        EXPECT_EQ(RESULT_NOT_IMPLEMENTED, sample->Write(static_cast<CStream*>(out.ObjectPointer())));

        // Fewer bytes than the frames need, or a header that counts none: no sample.
        RObject<CMemoryStream> shortStream(Stream(Bytes(source.begin(), source.begin() + c.source - 1)));
        CMpeg2DvdPcmSample* none = nullptr;
        EXPECT_EQ(RESULT_OK, CMpeg2DvdPcmSample::Read(shortStream, header, none));
        EXPECT_EQ(nullptr, none);
        RObject<CMemoryStream> again(Stream(source));
        EXPECT_EQ(RESULT_OK, CMpeg2DvdPcmSample::Read(again, Header(0, 4, c.coding), none));
        EXPECT_EQ(nullptr, none);
    }
    CMpeg2DvdPcmStream stream;
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, stream.Fragment());
}

TEST(Mpeg2DvdLpcm, FirstPacketIsReadFromItsFirstFrame) {
    // 16-bit stereo: the first 8 bytes end a frame of a packet not read.
    Bytes payload(8 + 480 * 4);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i < 8 ? 0xEE : i);
    RObject<CMpeg2DvdPcmSubstream> header(Header(6, 4 + 8, 0x01));
    CMpeg2DvdPcmStream stream;
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Packet(header, payload, 9000)));
    stream.ResetSamples();
    ASSERT_TRUE(stream.NextSample());
    RObject<CMpeg2MediaSample> first(stream.GetSample());
    ASSERT_NE(nullptr, first);
    auto* pcm = static_cast<CMpeg2DvdPcmSample*>(first.ObjectPointer());
    EXPECT_EQ(8, pcm->GetOffset());
    EXPECT_EQ(480, pcm->GetSamples());
    EXPECT_EQ(9000, pcm->GetPresentationTimestamp());
    RObject<CByteArray> bytes(pcm->GetPayload());
    EXPECT_EQ(Bytes(payload.begin() + 8, payload.end()),
              Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength()));

    // A packet in which no frame begins (pointer 0) continues the one before.
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Packet(Header(0, 0, 0x01), Bytes(400, 0x42), -1)));
    stream.ResetSamples();
    std::vector<int> samples;
    while (stream.NextSample()) {
        RObject<CMpeg2MediaSample> next(stream.GetSample());
        if (next != nullptr)
            samples.push_back(static_cast<CMpeg2DvdPcmSample*>(next.ObjectPointer())->GetSamples());
    }
    EXPECT_EQ((std::vector<int>{480, 100}), samples);

    // A pointer before the first byte after the header is refused.
    CMpeg2DvdPcmStream refusing;
    EXPECT_EQ(RESULT_ERROR, refusing.AssemblePacket(Packet(Header(6, 3, 0x01), payload, 9000)));
}
