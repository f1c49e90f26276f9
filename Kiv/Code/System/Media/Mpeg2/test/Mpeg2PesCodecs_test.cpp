// The elementary stream parsers of H.264, AAC (ADTS and LOAS) and E-AC-3
// on hand-made payloads, and the transport stream reader on damaged files
// with those codecs: bad input is skipped or refused, never a crash or hang.
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "CString.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;

namespace {

RObject<CMpeg2ElementaryPacket> Pes(const Bytes& payload, long long pts, long long position) {
    RObject<CMpeg2ElementaryPacket> packet(new CMpeg2ElementaryPacket(0xE0));
    if (pts >= 0) packet->SetPresentationTimestamp(pts);
    RObject<CByteArray> bytes(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    packet->SetPayload(bytes);
    packet->SetPosition(position);
    return packet;
}

std::vector<RObject<CMpeg2MediaSample>> Samples(CMpeg2ElementaryStream& stream) {
    std::vector<RObject<CMpeg2MediaSample>> out;
    stream.ResetSamples();
    while (stream.NextSample())
        out.emplace_back(stream.GetSample());
    stream.ClearSamples();
    return out;
}

const Bytes kAud = {0, 0, 0, 1, 0x09, 0x10};
const Bytes kSps = {0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x01, 0x40, 0x7B, 0x20};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdr = {0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
const Bytes kSlice = {0, 0, 1, 0x41, 0x9A, 0x02, 0x03};
// A later slice of a picture (first_mb_in_slice 1).
const Bytes kTail = {0, 0, 1, 0x41, 0x40, 0x02, 0x03};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(Mpeg2PesCodecs, AvcAccessUnitsAreCutAtDelimitersOrPictureStarts) {
    struct Case {
        const char* name;
        Bytes first, second;    // two PES payloads, then the end
        std::vector<int> units; // NAL units per sample (delimiter counted)
    };
    const Case cases[] = {
        // The end of a picture before the first delimiter belongs to no access unit.
        {"delimited", Join({kTail, kAud, kSps, kPps, kIdr}), Join({kAud, kSlice}), {4, 2}},
        // Without delimiters: a new picture begins at the parameter sets or
        // at a slice whose first macroblock is 0.
        {"bare", Join({kSps, kPps, kIdr}), Join({kSlice, kSps, kPps, kIdr}), {3, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMpeg2AvcStream stream;
        ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(c.first, 9000, 0)));
        // The same PTS again does not cut; the next one does.
        ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes({}, 9000, 188)));
        ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(c.second, 12600, 376)));
        ASSERT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
        auto samples = Samples(stream);
        ASSERT_EQ(c.units.size() + 1, samples.size()); // the end marker last
        EXPECT_EQ(nullptr, samples.back());
        for (size_t i = 0; i < c.units.size(); ++i) {
            auto* avc = static_cast<CMpeg2AvcSample*>(samples[i].ObjectPointer());
            RObject<CMpeg4AvcAccessUnit> unit(avc->GetAccessUnit());
            RObject<CMpeg4AvcNalUnit> delimiter(unit->GetAccessUnitDelimiter());
            RObject<CList<CMpeg4AvcNalUnit>> units(unit->GetNalUnits());
            EXPECT_EQ(c.units[i], units->GetCount() + (delimiter != nullptr ? 1 : 0)) << i;
        }
        EXPECT_EQ(9000, samples[0]->GetPresentationTimestamp());
        EXPECT_EQ(0, samples[0]->GetPosition());
        EXPECT_TRUE(samples[0]->IsReference());
        EXPECT_FALSE(samples[1]->IsReference());
        EXPECT_EQ(376, samples[1]->GetPosition());

        // Packing: one aligned PES packet with the sample's bytes.
        CMpeg2AvcStream packer;
        ASSERT_EQ(RESULT_OK, packer.FragmentSample(samples[0]));
        packer.ResetPackets();
        ASSERT_TRUE(packer.NextPacket());
        RObject<CMpeg2ElementaryPacket> pes(packer.GetPacket());
        EXPECT_EQ(0xE0, pes->GetStreamIdentifier());
        EXPECT_TRUE(pes->GetDataAlignmentIndicator());
        EXPECT_EQ(9000, pes->GetPresentationTimestamp());
        EXPECT_EQ(samples[0]->GetLength(), pes->GetPayloadLength());
    }
}

// LOAS frames that come before any StreamMuxConfig are still timed, as at
// 48 kHz, and the count goes on through the frame that brings one.
TEST(Mpeg2PesCodecs, LoasFramesBeforeTheirConfigurationAreTimed) {
    auto loas = [](const Bytes& element) {
        Bytes frame = {0x56, static_cast<unsigned char>(0xE0 | element.size() >> 8),
                       static_cast<unsigned char>(element.size())};
        frame.insert(frame.end(), element.begin(), element.end());
        return frame;
    };
    // useSameStreamMux set: no configuration of its own.
    const Bytes reusing = {0x80, 0x01, 0x02, 0x03, 0x04};
    // A StreamMuxConfig of AAC LC, 48 kHz, stereo, and five payload bytes.
    const Bytes configured = {0x20, 0x00, 0x11, 0x90, 0x1F, 0xE0, 0x28, 0x08, 0x10, 0x18, 0x20, 0x28};
    CMpeg2AacLoasStream stream;
    ASSERT_EQ(RESULT_OK,
              stream.AssemblePacket(Pes(Join({loas(reusing), loas(reusing), loas(configured)}), 90000, 0)));
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
    std::vector<long long> times;
    for (const auto& sample : Samples(stream))
        if (sample != nullptr) times.push_back(sample->GetPresentationTimestamp());
    EXPECT_EQ((std::vector<long long>{90000, 91920, 93840}), times);
}

TEST(Mpeg2PesCodecs, AudioFrameHeadersWithImpossibleSizesAreNoFrames) {
    // ADTS: sync, layer 0, a known rate and a length above the header.
    const unsigned char good[7] = {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC};
    EXPECT_EQ(0x2E << 3 | 3, CMpeg2AacSample::GetFrameLength(good));
    unsigned char bad[7];
    std::copy(good, good + 7, bad);
    bad[3] &= 0xFC, bad[4] = 0, bad[5] &= 0x1F; // length 0
    EXPECT_EQ(0, CMpeg2AacSample::GetFrameLength(bad));
    std::copy(good, good + 7, bad);
    bad[2] = 0x50 | 0x3C; // sampling frequency index 15
    EXPECT_EQ(0, CMpeg2AacSample::GetFrameLength(bad));
    std::copy(good, good + 7, bad);
    bad[1] = 0xF3; // layer 1
    EXPECT_EQ(0, CMpeg2AacSample::GetFrameLength(bad));
    // LOAS: a length of 0 is no frame.
    const unsigned char empty[3] = {0x56, 0xE0, 0x00};
    EXPECT_EQ(0, CMpeg2AacLoasSample::GetFrameLength(empty));

    // A mux element cut anywhere: an error or nothing, never a payload past the end.
    const Bytes element = {0x20, 0x00, 0x11, 0x90, 0x1F, 0xE0, 0x28, 0x08, 0x10, 0x18, 0x20, 0x28};
    for (size_t cut = 0; cut <= element.size(); ++cut) {
        CMpeg4AudioSpecificConfigData* config = nullptr;
        CByteArray* payload = nullptr;
        const int result =
            CMpeg2AacLoasStream::ParseMuxElement(element.data(), static_cast<int>(cut), config, payload);
        RObject<CMpeg4AudioSpecificConfigData> heldConfig(config);
        RObject<CByteArray> heldPayload(payload);
        if (cut == element.size()) {
            ASSERT_EQ(RESULT_OK, result);
            ASSERT_NE(nullptr, config);
            EXPECT_EQ(48000, config->GetSamplingFrequency());
            EXPECT_EQ(2, config->GetChannelConfiguration());
            ASSERT_NE(nullptr, payload);
            EXPECT_EQ(5, payload->GetLength());
        } else if (result == RESULT_OK) {
            EXPECT_EQ(nullptr, payload) << cut;
        }
    }
    // E-AC-3: bsid 16 at 48 kHz, 6 blocks; bsid 8 is AC-3's.
    int rate = 0, channels = 0, samples = 0;
    const unsigned char ec3[6] = {0x0B, 0x77, 0x00, 0xBF, 0x34, 0x80};
    EXPECT_EQ(384, CMpeg2Ec3Sample::GetFrameLength(ec3, rate, channels, samples));
    EXPECT_EQ(48000, rate);
    EXPECT_EQ(2, channels);
    EXPECT_EQ(1536, samples);
    const unsigned char ac3[6] = {0x0B, 0x77, 0x00, 0xBF, 0x34, 0x40};
    EXPECT_EQ(0, CMpeg2Ec3Sample::GetFrameLength(ac3, rate, channels, samples));
}

TEST(Mpeg2PesCodecs, DamagedTransportStreamsEndCleanly) {
    MediaTest::TempFolder folder("mpeg2pescodecs");
    const std::string path = folder.Path("whole.ts");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v libx264 -preset ultrafast "
                          "-c:a aac -f mpegts '" +
                          path + "'");
    const Bytes whole = MediaTest::ReadFile(path);
    ASSERT_GT(whole.size(), 188u * 100);
    const size_t packets = whole.size() / 188;

    std::vector<std::pair<std::string, Bytes>> cases;
    for (size_t cut : {whole.size() / 3 + 17, whole.size() / 2 + 101, whole.size() - 5})
        cases.emplace_back("cut" + std::to_string(cut),
                           Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    // Lost packets: continuity breaks everywhere.
    Bytes lost;
    for (size_t p = 0; p < packets; ++p)
        if (p < 10 || p % 7 != 3)
            lost.insert(lost.end(), whole.begin() + static_cast<long>(p * 188),
                        whole.begin() + static_cast<long>(p * 188 + 188));
    cases.emplace_back("lost", lost);
    // Payload bytes overwritten in every fifth packet after the tables.
    Bytes noise = whole;
    for (size_t p = 10; p < packets; p += 5)
        for (size_t i = 8; i < 188; i += 3)
            noise[p * 188 + i] = static_cast<unsigned char>(i * 31 + p);
    cases.emplace_back("noise", noise);
    // PES lengths that lie, and ADTS headers claiming the largest frame.
    Bytes lies = whole;
    for (size_t p = 0; p < packets; ++p) {
        unsigned char* packet = lies.data() + p * 188;
        if ((packet[1] & 0x40) == 0 || (packet[3] & 0x30) != 0x10) continue;
        if (packet[4] == 0 && packet[5] == 0 && packet[6] == 1) {
            packet[8] = 0xFF;
            packet[9] = static_cast<unsigned char>(p % 2 == 0 ? 0xFF : 0x03);
        }
    }
    for (size_t i = 0; i + 7 < lies.size(); ++i)
        if (lies[i] == 0xFF && (lies[i + 1] & 0xF6) == 0xF0)
            lies[i + 3] |= 3, lies[i + 4] = 0xFF, lies[i + 5] |= 0xE0;
    cases.emplace_back("lies", lies);

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string damaged = folder.Path(name + ".ts");
        MediaTest::WriteFile(damaged, bytes);
        RObject<CString> file(new CString(damaged.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(file));
        RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
        ASSERT_EQ(RESULT_OK, reader->SetContext(context));
        const int begun = reader->BeginIndex();
        if (begun < 0) {
            EXPECT_TRUE(begun == RESULT_END_OF_STREAM || begun == RESULT_FORMAT_ERROR ||
                        begun == RESULT_NOT_SUPPORTED || begun == RESULT_BAD_ORDER_ERROR)
                << begun;
            continue;
        }
        const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
        // Every sample's data is read back or refused with a result.
        for (const auto& picture : Mpeg2TsProbe::Real(all.video)) {
            RObject<CMediaSampleDataReference> where(picture->GetDataReference());
            CMemoryDataReference* data = nullptr;
            const int read =
                reader->ReadVideoData(0, static_cast<CContainerDataReference*>(where.ObjectPointer()), data);
            RObject<CMemoryDataReference> held(data);
            EXPECT_TRUE(read == RESULT_OK || read == RESULT_ERROR || read == RESULT_FORMAT_ERROR) << read;
        }
        for (size_t a = 0; a < all.audio.size(); ++a)
            for (const auto& frame : Mpeg2TsProbe::Real(all.audio[a])) {
                RObject<CMediaSampleDataReference> where(frame->GetDataReference());
                CMemoryDataReference* data = nullptr;
                const int read = reader->ReadAudioData(
                    static_cast<int>(a), static_cast<CContainerDataReference*>(where.ObjectPointer()), data);
                RObject<CMemoryDataReference> held(data);
                EXPECT_TRUE(read == RESULT_OK || read == RESULT_ERROR || read == RESULT_FORMAT_ERROR) << read;
            }
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}

namespace {

// A 48 kHz AC-3 frame of frmsizecod code (bsid 8, stereo) whose body counts
// up from seed, so no sync word appears inside it.
Bytes Ac3Frame(unsigned char code, unsigned char seed) {
    Bytes frame(static_cast<size_t>(CMpeg2Ac3Sample::GetFrameLength(code)), 0);
    frame[0] = 0x0B, frame[1] = 0x77, frame[4] = code, frame[5] = 0x40, frame[6] = 0x40;
    for (size_t i = 7; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(0x20 + (seed + i) % 0x40);
    return frame;
}

// The samples so far, without the end marker.
std::vector<RObject<CMpeg2MediaSample>> Frames(CMpeg2ElementaryStream& stream) {
    std::vector<RObject<CMpeg2MediaSample>> out;
    for (auto& sample : Samples(stream))
        if (sample != nullptr) out.push_back(sample);
    return out;
}

Bytes FrameBytes(CMpeg2MediaSample* sample) {
    RObject<CByteArray> bytes(static_cast<CMpeg2AudioFrameSample*>(sample)->GetSample());
    if (bytes == nullptr) return {};
    return Bytes(bytes->GetData(), bytes->GetData() + bytes->GetLength());
}

} // namespace

TEST(Mpeg2Ac3Pes, FrameLengthsComeFromTheSizeTable) {
    const struct {
        unsigned char fifth;
        int length;
    } table[] = {
        {0x00, 128}, {0x14, 768},  {0x25, 2560}, // 48 kHz
        {0x40, 138}, {0x41, 140},  {0x65, 2788}, // 44.1 kHz: odd codes one word longer
        {0x80, 192}, {0xA5, 3840},               // 32 kHz
        {0xC0, 0},   {0x26, 0},    {0x3F, 0},    // reserved rate, codes above 37
    };
    for (const auto& row : table)
        EXPECT_EQ(row.length, CMpeg2Ac3Sample::GetFrameLength(row.fifth)) << int(row.fifth);
    const unsigned char ec3[4] = {0x0B, 0x77, 0x05, 0x7F};
    EXPECT_EQ(((5 << 8 | 0x7F) + 1) * 2, CMpeg2Ec3Sample::GetFrameLength(ec3));
    EXPECT_EQ(384, CMpeg2Ec3Sample::GetFrameLength(191));
    EXPECT_EQ(4096, CMpeg2Ec3Sample::GetFrameLength(2047));
}

TEST(Mpeg2Ac3Pes, SetSampleTakesOnlyAFrameOfItsHeadersLength) {
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    ASSERT_NE(nullptr, file);
    // Made first: the first log call would put the process's own console in
    // place of the capture.
    Console* saved = Console::GetSystemConsole();
    Console capture("ac3 test", 5, file);
    Console::system = &capture;

    const Bytes frame = Ac3Frame(0x14, 1);
    RObject<CMpeg2Ac3Sample> sample(new CMpeg2Ac3Sample(nullptr, 0, 0, 0));
    RObject<CByteArray> whole(new CByteArray(frame.data(), 768));
    EXPECT_EQ(RESULT_OK, sample->SetSample(whole));
    EXPECT_EQ(768, sample->GetLength());
    EXPECT_EQ(48000, sample->GetSampleRate());
    EXPECT_EQ(frame, FrameBytes(sample));

    RObject<CByteArray> shorter(new CByteArray(frame.data(), 766));
    EXPECT_EQ(RESULT_ERROR, sample->SetSample(shorter));
    RObject<CByteArray> tiny(new CByteArray(frame.data(), 4));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->SetSample(tiny));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, sample->SetSample(nullptr));
    // The refused arrays left the frame as it was.
    EXPECT_EQ(frame, FrameBytes(sample));

    Console::system = saved;
    fclose(file);
    const std::string log(text, size);
    free(text);
    EXPECT_NE(std::string::npos,
              log.find("CMpeg2Ac3Sample::SetBuffer: incorrect frame length 766, should be 768\n"))
        << log;
}

TEST(Mpeg2Ac3Pes, FramesAreCutAndTimedFromThePacketTheyBeginIn) {
    const Bytes f1 = Ac3Frame(0x00, 1), f2 = Ac3Frame(0x00, 2), f3 = Ac3Frame(0x02, 3),
                f4 = Ac3Frame(0x00, 4), f5 = Ac3Frame(0x00, 5);
    // A sync word whose frame is not followed by another header is garbage.
    const Bytes garbage = {0x0B, 0x77, 0x00, 0x00, 0x00, 0x55};
    CMpeg2Ac3Stream stream;
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(Join({garbage, f1, f2}), 90000, 0)));
    // Until the next frame's header arrives the second frame is held back.
    auto early = Frames(stream);
    ASSERT_EQ(1u, early.size());
    EXPECT_EQ(f1, FrameBytes(early[0]));
    EXPECT_EQ(6, early[0]->GetOffset());
    EXPECT_EQ(0, early[0]->GetPosition());
    EXPECT_EQ(90000, early[0]->GetPresentationTimestamp());

    // The same time as the base continues the run; a packet without time
    // continues it too; a new time restarts it. f4 is split over two
    // packets without time.
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(f3, 90000, 188)));
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(Bytes(f4.begin(), f4.begin() + 40), -1, 376)));
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(Bytes(f4.begin() + 40, f4.end()), -1, 564)));
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(Pes(f5, 200000, 752)));
    ASSERT_EQ(RESULT_OK, stream.AssemblePacket(nullptr));
    auto rest = Frames(stream);
    ASSERT_EQ(4u, rest.size());
    const struct {
        const Bytes* frame;
        long long pts, position;
        int offset;
    } expected[] = {
        {&f2, 92880, 0, 6 + 128}, {&f3, 95760, 188, 0}, {&f4, 98640, 376, 0}, {&f5, 200000, 752, 0}};
    for (size_t i = 0; i < rest.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*expected[i].frame, FrameBytes(rest[i]));
        EXPECT_EQ(expected[i].pts, rest[i]->GetPresentationTimestamp());
        EXPECT_EQ(expected[i].position, rest[i]->GetPosition());
        EXPECT_EQ(expected[i].offset, rest[i]->GetOffset());
    }
}

TEST(Mpeg2Ac3Pes, FragmentMakesOneAlignedPacketPerFrame) {
    CMpeg2Ac3Stream empty;
    EXPECT_EQ(RESULT_OK, empty.Fragment());
    empty.ResetPackets();
    EXPECT_FALSE(empty.NextPacket());

    const Bytes f1 = Ac3Frame(0x14, 1), f2 = Ac3Frame(0x14, 2);
    CMpeg2Ac3Stream source;
    ASSERT_EQ(RESULT_OK, source.AssemblePacket(Pes(Join({f1, f2}), 3600, 0)));
    ASSERT_EQ(RESULT_OK, source.AssemblePacket(nullptr));
    auto frames = Frames(source);
    ASSERT_EQ(2u, frames.size());

    CMpeg2Ac3Stream writer;
    for (auto& frame : frames)
        ASSERT_EQ(RESULT_OK, writer.FragmentSample(frame));
    ASSERT_EQ(RESULT_OK, writer.FragmentSample(nullptr));
    std::vector<RObject<CMpeg2ElementaryPacket>> packets;
    writer.ResetPackets();
    while (writer.NextPacket()) {
        RObject<CMpeg2ElementaryPacket> packet(writer.GetPacket());
        if (packet != nullptr) packets.push_back(packet);
    }
    ASSERT_EQ(2u, packets.size());
    const long long times[2] = {3600, 3600 + 2880};
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(0xBD, packets[i]->GetStreamIdentifier());
        EXPECT_TRUE(packets[i]->GetDataAlignmentIndicator());
        EXPECT_EQ(times[i], packets[i]->GetPresentationTimestamp());
        RObject<CByteArray> payload(packets[i]->GetPayload());
        RObject<CByteArray> frame(
            static_cast<CMpeg2AudioFrameSample*>(frames[i].ObjectPointer())->GetSample());
        EXPECT_EQ(frame.ObjectPointer(), payload.ObjectPointer());
        EXPECT_EQ(FrameBytes(frames[i]), i == 0 ? f1 : f2);
    }
}

namespace {

Bytes ArrayBytes(CByteArray* array, int length) {
    return Bytes(array->GetData(), array->GetData() + length);
}

// PCM through a sample and back in the same format.
Bytes Aes3RoundTrip(int channels, int bits, uint32_t format, const Bytes& pcm, Bytes* packed = nullptr) {
    RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
    EXPECT_EQ(RESULT_OK, sample->SetChannels(channels));
    EXPECT_EQ(RESULT_OK, sample->SetBitsPerSample(bits));
    RObject<CByteArray> in(new CByteArray(pcm.data(), static_cast<int>(pcm.size())));
    EXPECT_EQ(RESULT_OK, sample->SetPayload(nullptr, format, in));
    if (packed != nullptr) {
        RObject<CByteArray> bytes(sample->GetSample());
        *packed = ArrayBytes(bytes, bytes->GetLength());
    }
    RObject<CByteArray> out(new CByteArray(sample->GetPayloadLength(format)));
    int length = -1;
    EXPECT_EQ(RESULT_OK, sample->GetPayload(nullptr, format, out, length));
    return ArrayBytes(out, length);
}

} // namespace

TEST(Mpeg2Aes3Pes, HeaderFieldsAndSizes) {
    Bytes payload = {0x05, 0x40, 0x00, 0x20};
    payload.resize(4 + 1346, 0x5A); // two bytes more than announced
    RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
    ASSERT_LE(0, sample->SetSample(static_cast<int>(payload.size()), payload.data()));
    EXPECT_EQ(2, sample->GetChannels());
    EXPECT_EQ(24, sample->GetBitsPerSample());
    EXPECT_EQ(384, sample->GetSubframes());
    EXPECT_EQ(192, sample->GetSampleFrames());
    EXPECT_EQ(1152, sample->GetPayloadLength(FourCharCode("in24")));
    EXPECT_EQ(768, sample->GetPayloadLength(FourCharCode("sowt")));
    EXPECT_EQ(0, sample->GetPayloadLength(FourCharCode("lpcm")));
    EXPECT_EQ(4 + 1344, sample->GetLength());
    RObject<CByteArray> words(new CByteArray(8 * 192));
    int length = 0;
    EXPECT_EQ(RESULT_OK, sample->GetPayload(words, length));
    EXPECT_EQ(8 * 192, length);
    RObject<CByteArray> small(new CByteArray(8 * 191));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->GetPayload(small, length));
    RObject<CByteArray> pcm(new CByteArray(1152));
    EXPECT_EQ(RESULT_NOT_SUPPORTED, sample->GetPayload(nullptr, FourCharCode("lpcm"), pcm, length));

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->SetChannels(3));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample->SetBitsPerSample(32));
    EXPECT_EQ(2, sample->GetChannels());
    EXPECT_EQ(24, sample->GetBitsPerSample());

    // A size that claims more than the bytes hold takes nothing.
    const Bytes lying = {0x10, 0x00, 0x40, 0x00, 1, 2, 3, 4, 5};
    EXPECT_GT(0, sample->SetSample(static_cast<int>(lying.size()), lying.data()));
    EXPECT_EQ(2, sample->GetChannels());
    EXPECT_EQ(4 + 1344, sample->GetLength());
    // bits_per_sample 3 unpacks to nothing.
    const Bytes reserved = {0x00, 0x05, 0x00, 0x30, 1, 2, 3, 4, 5};
    ASSERT_LE(0, sample->SetSample(static_cast<int>(reserved.size()), reserved.data()));
    EXPECT_EQ(RESULT_ERROR, sample->GetPayload(words, length));
}

TEST(Mpeg2Aes3Pes, PcmSurvivesPackingInEveryLayout) {
    // A 16-bit 1 is the first bit sent; the top audio bit the sixteenth.
    Bytes packed;
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x80}),
              Aes3RoundTrip(2, 16, FourCharCode("sowt"), {0x01, 0x00, 0x00, 0x80}, &packed));
    // The second subframe's top bit is the 36th bit of the pair.
    EXPECT_EQ((Bytes{0x80, 0x00, 0x00, 0x00, 0x10}), packed);
    packed.clear();
    Aes3RoundTrip(2, 16, FourCharCode("sowt"), {0x00, 0x80, 0x00, 0x00}, &packed);
    EXPECT_EQ((Bytes{0x00, 0x01, 0x00, 0x00, 0x00}), packed);

    Bytes ramp16, ramp24;
    for (int i = 0; i < 8 * 12; ++i) {
        ramp16.push_back(static_cast<unsigned char>(i * 37 + 11));
        ramp24.push_back(static_cast<unsigned char>(i * 53 + 7));
    }
    ramp24.resize(8 * 12 - (8 * 12) % 48); // whole frames of up to eight channels
    const struct {
        int channels, bits;
        uint32_t format;
        const Bytes* pcm;
    } table[] = {
        {2, 16, FourCharCode("sowt"), &ramp16}, {2, 16, FourCharCode("twos"), &ramp16},
        {8, 16, FourCharCode("sowt"), &ramp16}, {2, 24, FourCharCode("in24"), &ramp24},
        {6, 24, FourCharCode("42ni"), &ramp24}, {4, 24, FourCharCode("02ni"), &ramp24},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.format) + " " + std::to_string(row.channels));
        EXPECT_EQ(*row.pcm, Aes3RoundTrip(row.channels, row.bits, row.format, *row.pcm));
    }
    // 20-bit audio keeps its top 20 bits, the low four come back as zero.
    const Bytes wide = {0x12, 0x34, 0x5F, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ((Bytes{0x12, 0x34, 0x50, 0xAB, 0xCD, 0xE0}), Aes3RoundTrip(2, 20, FourCharCode("in24"), wide));
    // 24-bit audio read as 16-bit keeps its top 16 bits.
    RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
    sample->SetBitsPerSample(24);
    RObject<CByteArray> in(new CByteArray(wide.data(), 6));
    ASSERT_EQ(RESULT_OK, sample->SetPayload(nullptr, FourCharCode("in24"), in));
    RObject<CByteArray> out(new CByteArray(4));
    int length = 0;
    ASSERT_EQ(RESULT_OK, sample->GetPayload(nullptr, FourCharCode("twos"), out, length));
    EXPECT_EQ((Bytes{0x12, 0x34, 0xAB, 0xCD}), ArrayBytes(out, length));
}

TEST(Mpeg2Aes3Pes, ChannelStatusTravelsInTheCBits) {
    CMpeg2Aes3ChannelStatus fresh;
    for (int channel = 0; channel < 8; ++channel) {
        SCOPED_TRACE(channel);
        const unsigned char* status = fresh.GetStatus(channel);
        EXPECT_EQ(0x80, status[0]);
        // The CRC over a block with its CRC byte leaves nothing.
        unsigned crc = 0xFF;
        for (int i = 0; i < 24; ++i) {
            crc ^= status[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = ((crc << 1) ^ ((crc & 0x80) ? 0x1D : 0)) & 0xFF;
        }
        EXPECT_EQ(0u, crc);
        EXPECT_NE(0, status[23]);
        EXPECT_EQ(channel % 2 == 0 ? 0xC0 : 0x40, fresh.GetFrameFlags(channel)[0]);
        for (int frame = 184; frame < 192; ++frame)
            EXPECT_EQ((status[23] >> (191 - frame) & 1) ? 0x40 : 0, fresh.GetFrameFlags(channel)[frame]);
    }
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, fresh.SetSampleFrequency(8, 1));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, fresh.SetSampleFrequency(0, 4));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, fresh.Insert(8));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, fresh.Extract(8));

    // Written in two samples that split a block, read back by a status
    // that starts from another block: the next block start rebuilds it.
    CMpeg2Aes3ChannelStatus writer;
    for (int channel = 0; channel < 2; ++channel) {
        ASSERT_EQ(RESULT_OK, writer.SetSampleFrequency(channel, 1));
        ASSERT_EQ(RESULT_OK, writer.Insert(channel));
    }
    CMpeg2Aes3ChannelStatus reader;
    ASSERT_NE(0, std::memcmp(writer.GetStatus(0), reader.GetStatus(0), 24));
    for (int frames : {150, 50}) {
        Bytes pcm(static_cast<size_t>(frames) * 2 * 2, 0x11);
        RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
        RObject<CByteArray> in(new CByteArray(pcm.data(), static_cast<int>(pcm.size())));
        ASSERT_EQ(RESULT_OK, sample->SetPayload(&writer, FourCharCode("sowt"), in));
        RObject<CByteArray> out(new CByteArray(sample->GetPayloadLength(FourCharCode("sowt"))));
        int length = 0;
        ASSERT_EQ(RESULT_OK, sample->GetPayload(&reader, FourCharCode("sowt"), out, length));
        EXPECT_EQ(pcm, ArrayBytes(out, length));
    }
    EXPECT_EQ(200, writer.GetFrameCounter(0));
    EXPECT_EQ(8, reader.GetFrameCounter(0));
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(Bytes(writer.GetStatus(channel), writer.GetStatus(channel) + 24),
                  Bytes(reader.GetStatus(channel), reader.GetStatus(channel) + 24))
            << channel;
}

TEST(Mpeg2Aes3Pes, OneSamplePerPacketBothWays) {
    CMpeg2Aes3Stream writer;
    EXPECT_EQ(RESULT_OK, writer.Fragment());
    std::vector<Bytes> pcm;
    for (int n = 0; n < 2; ++n) {
        Bytes block(8 * 6);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 7 + n);
        pcm.push_back(block);
        RObject<CMpeg2Aes3Sample> sample(new CMpeg2Aes3Sample());
        sample->SetChannels(4);
        sample->SetBitsPerSample(24);
        RObject<CByteArray> in(new CByteArray(block.data(), static_cast<int>(block.size())));
        ASSERT_EQ(RESULT_OK, sample->SetPayload(nullptr, FourCharCode("in24"), in));
        sample->SetPresentationTimestamp(9000 + 90 * n);
        ASSERT_EQ(RESULT_OK, writer.FragmentSample(sample));
    }
    ASSERT_EQ(RESULT_OK, writer.FragmentSample(nullptr));

    CMpeg2Aes3Stream reader;
    writer.ResetPackets();
    int packets = 0;
    while (writer.NextPacket()) {
        RObject<CMpeg2ElementaryPacket> packet(writer.GetPacket());
        if (packet == nullptr) continue;
        ++packets;
        EXPECT_EQ(0xBD, packet->GetStreamIdentifier());
        EXPECT_TRUE(packet->GetDataAlignmentIndicator());
        RObject<CByteArray> payload(packet->GetPayload());
        // Header: 16 subframes of 24 bits in 8 pairs of 7 bytes, four channels.
        EXPECT_EQ((Bytes{0x00, 56, 0x40, 0x20}), ArrayBytes(payload, 4));
        EXPECT_EQ(4 + 56, payload->GetLength());
        ASSERT_EQ(RESULT_OK, reader.AssemblePacket(packet));
    }
    EXPECT_EQ(2, packets);
    // A packet whose header claims more than it carries is passed over.
    const Bytes lying = {0x01, 0x00, 0x40, 0x20, 1, 2, 3};
    ASSERT_EQ(RESULT_OK, reader.AssemblePacket(Pes(lying, 20000, 0)));
    ASSERT_EQ(RESULT_OK, reader.AssemblePacket(nullptr));
    auto samples = Frames(reader);
    ASSERT_EQ(2u, samples.size());
    for (size_t n = 0; n < samples.size(); ++n) {
        auto* sample = static_cast<CMpeg2Aes3Sample*>(samples[n].ObjectPointer());
        EXPECT_EQ(9000 + 90 * static_cast<long long>(n), sample->GetPresentationTimestamp());
        EXPECT_EQ(4, sample->GetChannels());
        RObject<CByteArray> out(new CByteArray(sample->GetPayloadLength(FourCharCode("in24"))));
        int length = 0;
        ASSERT_EQ(RESULT_OK, sample->GetPayload(nullptr, FourCharCode("in24"), out, length));
        EXPECT_EQ(pcm[n], ArrayBytes(out, length));
    }
}

namespace {

std::vector<RObject<CMpeg2ElementaryPacket>> Packets(CMpeg2ElementaryStream& stream) {
    std::vector<RObject<CMpeg2ElementaryPacket>> out;
    stream.ResetPackets();
    while (stream.NextPacket()) {
        RObject<CMpeg2ElementaryPacket> packet(stream.GetPacket());
        if (packet != nullptr) out.push_back(packet);
    }
    return out;
}

} // namespace

// Blu-ray LPCM samples go out as one aligned packet each, header and PCM,
// which read back as the same samples; a sample made from its format alone
// gets the header that names that format.
TEST(Mpeg2BluRayPcmPes, FragmentWritesHeaderAndPcmThatReadBack) {
    const struct {
        const char* name;
        Bytes header; // empty: made from the format
        int rate, channels, bits, pcmBytes;
    } cases[] = {
        {"stereo 16-bit 48 kHz", {0x07, 0x80, 0x31, 0x40}, 48000, 2, 16, 1920},
        {"5.1 24-bit 96 kHz, start flag kept", {0x0D, 0x80, 0x94, 0xE1}, 96000, 6, 24, 3456},
        {"mono stored as two, 20-bit", {0x02, 0xD0, 0x11, 0x80}, 48000, 1, 20, 720},
        {"made: 8 channels 24-bit 192 kHz", {}, 192000, 8, 24, 2304},
        {"made: 3 channels 16-bit 48 kHz", {}, 48000, 3, 16, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pcm(static_cast<size_t>(c.pcmBytes));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<unsigned char>(i * 13 + 5);
        RObject<CMpeg2BluRayPcmSample> sample(
            new CMpeg2BluRayPcmSample(pcm.data(), c.pcmBytes, c.rate, c.channels, c.bits,
                                      c.header.empty() ? nullptr : c.header.data()));
        sample->SetPresentationTimestamp(7200);
        CMpeg2BluRayPcmStream writer;
        ASSERT_EQ(RESULT_OK, writer.FragmentSample(sample));
        ASSERT_EQ(RESULT_OK, writer.FragmentSample(nullptr));
        const auto packets = Packets(writer);
        ASSERT_EQ(1u, packets.size());
        EXPECT_TRUE(packets[0]->GetDataAlignmentIndicator());
        EXPECT_EQ(7200, packets[0]->GetPresentationTimestamp());
        RObject<CByteArray> payload(packets[0]->GetPayload());
        ASSERT_EQ(payload->GetLength(), 4 + c.pcmBytes);
        const Bytes written(payload->GetData(), payload->GetData() + payload->GetLength());
        if (!c.header.empty()) EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), c.header);
        EXPECT_EQ(Bytes(written.begin() + 4, written.end()), pcm);
        int rate = 0, channels = 0, bits = 0;
        ASSERT_TRUE(CMpeg2BluRayPcmSample::GetFormat(written.data(), rate, channels, bits));
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, c.bits);

        CMpeg2BluRayPcmStream reader;
        ASSERT_EQ(RESULT_OK, reader.AssemblePacket(Pes(written, 7200, 0)));
        ASSERT_EQ(RESULT_OK, reader.AssemblePacket(nullptr));
        auto samples = Samples(reader);
        ASSERT_FALSE(samples.empty());
        ASSERT_NE(samples[0], nullptr);
        auto* back = static_cast<CMpeg2BluRayPcmSample*>(samples[0].ObjectPointer());
        EXPECT_EQ(back->GetFrameSamples(), sample->GetFrameSamples());
        EXPECT_EQ(back->GetLength(), 4 + c.pcmBytes);
        EXPECT_EQ(Bytes(back->GetHeader(), back->GetHeader() + 4),
                  Bytes(written.begin(), written.begin() + 4));
    }
}

namespace {

// The bytes of every access unit the stream makes from the payload cut into
// PES packets of the given sizes in turn, each with a time of its own.
template <typename Stream> std::vector<Bytes> CutInto(const Bytes& stream, const std::vector<size_t>& sizes) {
    Stream parser;
    size_t at = 0, k = 0;
    long long pts = 0;
    while (at < stream.size()) {
        const size_t size = std::min(sizes[k++ % sizes.size()], stream.size() - at);
        EXPECT_EQ(RESULT_OK, parser.AssemblePacket(
                                 Pes(Bytes(stream.begin() + long(at), stream.begin() + long(at + size)),
                                     pts += 3600, static_cast<long long>(at))));
        at += size;
    }
    EXPECT_EQ(RESULT_OK, parser.AssemblePacket(nullptr));
    std::vector<Bytes> out;
    for (auto& sample : Samples(parser)) {
        if (sample == nullptr) continue;
        RObject<CByteArray> bytes(new CByteArray(sample->GetLength()));
        EXPECT_EQ(RESULT_OK, sample->Write(bytes));
        out.emplace_back(bytes->GetData(), bytes->GetData() + bytes->GetLength());
    }
    return out;
}

} // namespace

// However the stream is cut into packets (start codes split between two,
// units far longer than a packet, packets of a byte), the access units come
// out the same as from the stream in one packet.
TEST(Mpeg2PesCodecs, NalStreamsCutAnywhereGiveTheSameAccessUnits) {
    MediaTest::TempFolder folder("nalcuts");
    const struct {
        const char* name;
        std::string options, file;
    } encodings[] = {
        {"H.264", "-c:v libx264 -preset ultrafast -bf 2 -x264-params aud=1 -f h264", "v.h264"},
        {"H.264 without delimiters", "-c:v libx264 -preset ultrafast -bf 2 -f h264", "bare.h264"},
        {"HEVC", "-c:v libx265 -preset ultrafast -x265-params log-level=error:aud=1 -f hevc", "v.hevc"},
    };
    const std::vector<std::vector<size_t>> cuts = {{1}, {2, 3, 5}, {7, 184, 1}, {184}, {4093, 3}, {65536}};
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        const std::string path = folder.Path(e.file);
        MediaTest::RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 8 " +
                              e.options + " -y " + path);
        const Bytes stream = MediaTest::ReadFile(path);
        const bool hevc = std::string(e.name) == "HEVC";
        const std::vector<Bytes> whole = hevc ? CutInto<CMpeg2HevcStream>(stream, {stream.size()})
                                              : CutInto<CMpeg2AvcStream>(stream, {stream.size()});
        ASSERT_GE(whole.size(), 7u);
        for (const auto& sizes : cuts) {
            SCOPED_TRACE(sizes[0]);
            const std::vector<Bytes> cut =
                hevc ? CutInto<CMpeg2HevcStream>(stream, sizes) : CutInto<CMpeg2AvcStream>(stream, sizes);
            EXPECT_EQ(cut, whole);
        }
    }
}
