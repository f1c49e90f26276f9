// The raw audio frame readers ('aac ', 'mpga', 'ac3 '): files made by ffmpeg
// give every frame's bytes and time as ffprobe finds them, and hand-cut files
// show the probing rules, tags, byte-swapped words and damaged frames.
#include "Media/Audio/CAacContainerReader.h"
#include "Media/Audio/CAc3ContainerReader.h"
#include "Media/Audio/CMpegAudioContainerReader.h"

#include "CMemoryStream.h"
#include "CString.h"
#include "MediaTestFiles.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Id3/CId3Tag.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace raw_audio_test {

using Bytes = std::vector<unsigned char>;

enum class Kind { Aac, MpegAudio, Ac3 };

CRawAudioContainerReader* Make(Kind kind) {
    switch (kind) {
    case Kind::Aac:
        return new CAacContainerReader();
    case Kind::MpegAudio:
        return new CMpegAudioContainerReader();
    case Kind::Ac3:
        return new CAc3ContainerReader();
    }
    return nullptr;
}

int Probe(Kind kind, const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    RObject<CRawAudioContainerReader> reader(Make(kind));
    return reader->Validate(stream);
}

CRawAudioContainerReader* Open(Kind kind, const std::string& path) {
    CRawAudioContainerReader* reader = Make(kind);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

struct Frame {
    int64_t position = 0;
    int length = 0;
    int frames = 0;
    Bytes bytes;
    int presented = 0; // the frames less what the sample trims
};

// Every sample until the reader ends the track (at most limit), with its
// bytes loaded through the reader; stops at the first error.
std::vector<Frame> ReadFrames(CRawAudioContainerReader* reader, int limit = 100000) {
    std::vector<Frame> frames;
    for (int i = 0; i < limit; ++i) {
        CAudioSample* sample = nullptr;
        const int result = reader->ReadAudioSample(0, sample);
        EXPECT_EQ(result, 0);
        if (result < 0 || sample == nullptr) break;
        RObject<CAudioSample> held(sample);
        RObject<CMediaSampleDataReference> reference(held->GetDataReference());
        auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
        if (where == nullptr || !where->IsType(FourCharCode("cdr "))) {
            ADD_FAILURE() << "sample " << i << " has no container data reference";
            break;
        }
        Frame frame{where->GetPosition(),
                    where->GetLength(),
                    held->GetDuration(),
                    {},
                    held->GetCompositionDuration()};
        CMemoryDataReference* loaded = nullptr;
        if (reader->ReadAudioData(0, where, loaded) >= 0 && loaded != nullptr) {
            RObject<CMemoryDataReference> data(loaded);
            RObject<CLockedDataReference> locked(new CLockedDataReference(data));
            if (locked->GetData() != nullptr)
                frame.bytes.assign(locked->GetData(), locked->GetData() + locked->GetLength());
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

struct Packet {
    int64_t pts = 0;
    int64_t size = 0;
    int64_t position = 0;
};

struct Probed {
    std::string codec;
    int sampleRate = 0, channels = 0;
    int64_t bitRate = 0;
    int64_t timeBaseNum = 0, timeBaseDen = 0;
    std::vector<Packet> packets;
};

// What ffprobe finds in the file's audio stream and its packets.
Probed FfprobePackets(const std::string& path) {
    Probed probed;
    std::istringstream stream(
        MediaTest::RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                              "stream=codec_name,sample_rate,channels,time_base,bit_rate "
                              "-of default=nw=1 '" +
                              path + "'"));
    std::string line;
    while (std::getline(stream, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") probed.codec = value;
        if (key == "sample_rate") probed.sampleRate = std::stoi(value);
        if (key == "channels") probed.channels = std::stoi(value);
        if (key == "bit_rate" && value != "N/A") probed.bitRate = std::stoll(value);
        if (key == "time_base") {
            probed.timeBaseNum = std::stoll(value.substr(0, value.find('/')));
            probed.timeBaseDen = std::stoll(value.substr(value.find('/') + 1));
        }
    }
    std::istringstream packets(MediaTest::RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                                                     "packet=pts,size,pos -of csv=p=0 '" +
                                                     path + "'"));
    while (std::getline(packets, line)) {
        Packet packet;
        char comma = 0;
        std::istringstream fields(line);
        if (fields >> packet.pts >> comma >> packet.size >> comma >> packet.position)
            probed.packets.push_back(packet);
    }
    return probed;
}

Bytes Slice(const Bytes& bytes, int64_t from, int64_t length) {
    if (from < 0 || length < 0 || static_cast<size_t>(from + length) > bytes.size()) return {};
    return Bytes(bytes.begin() + from, bytes.begin() + from + length);
}

// A minimal ID3v2.4 tag of the given total size: the header and padding.
Bytes PaddingTag(int total) {
    const int area = total - 10;
    Bytes tag = {'I', 'D', '3', 4, 0, 0};
    for (int shift : {21, 14, 7, 0})
        tag.push_back(static_cast<unsigned char>(area >> shift & 0x7F));
    tag.resize(static_cast<size_t>(total), 0);
    return tag;
}

// An ADTS header: AAC LC, 48 kHz, the given channels, frame length and blocks.
Bytes AdtsHeader(int channels, int frameLength, int blocks = 1, bool crc = false) {
    return {0xFF,
            static_cast<unsigned char>(crc ? 0xF0 : 0xF1),
            static_cast<unsigned char>(1 << 6 | 3 << 2 | (channels >> 2 & 1)),
            static_cast<unsigned char>((channels & 3) << 6 | (frameLength >> 11 & 3)),
            static_cast<unsigned char>(frameLength >> 3),
            static_cast<unsigned char>((frameLength & 7) << 5 | 0x1F),
            static_cast<unsigned char>(0xFC | (blocks - 1))};
}

// count ADTS frames of length bytes each, payload bytes counting up.
Bytes AdtsFrames(int count, int length, int channels = 2, int blocks = 1, bool crc = false) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const Bytes header = AdtsHeader(channels, length, blocks, crc);
        out.insert(out.end(), header.begin(), header.end());
        for (int k = static_cast<int>(header.size()); k < length; ++k)
            out.push_back(static_cast<unsigned char>(i * 31 + k));
    }
    return out;
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo, no padding: 417 bytes.
Bytes Mp3Frames(int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const size_t at = out.size();
        out.resize(at + 417, static_cast<unsigned char>(i + 1));
        out[at] = 0xFF;
        out[at + 1] = 0xFB;
        out[at + 2] = 0x90;
        out[at + 3] = 0x00;
    }
    return out;
}

class RawAudioFiles : public ::testing::Test {
protected:
    MediaTest::TempFolder folder{"rawaudio"};
};

} // namespace raw_audio_test

using namespace raw_audio_test;

TEST_F(RawAudioFiles, FfmpegFramesMatchFfprobePackets) {
    struct Case {
        const char* name;
        const char* file;
        const char* encode;
        Kind kind;
        int score;
        uint32_t format;
        bool adts;
        // ffprobe gives an average where frames differ in bit rate.
        bool variableRate = false;
    } cases[] = {
        {"AAC", "sound.aac", "-ar 44100 -ac 2 -c:a aac -b:a 96k -f adts", Kind::Aac, 128,
         FourCharCode("mp4a"), true},
        {"AAC mono 22 kHz", "mono.aac", "-ar 22050 -ac 1 -c:a aac -f adts", Kind::Aac, 128,
         FourCharCode("mp4a"), true},
        // ffmpeg's MP3 files start with an ID3v2 tag; no Xing frame, which ffprobe would not count.
        {"MP3", "sound.mp3", "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0", Kind::MpegAudio, 32,
         FourCharCode("mpga"), false},
        {"MP3 variable", "vbr.mp3", "-ar 48000 -ac 2 -c:a libmp3lame -q:a 2 -write_xing 0", Kind::MpegAudio,
         32, FourCharCode("mpga"), false, true},
        {"MP2", "sound.mp2", "-ar 32000 -ac 2 -c:a mp2 -f mp2", Kind::MpegAudio, 32, FourCharCode("mpga"),
         false},
        {"AC-3", "sound.ac3", "-ar 48000 -ac 2 -c:a ac3 -f ac3", Kind::Ac3, 128, FourCharCode("ac-3"), false},
        {"AC-3 5.1", "surround.ac3", "-ar 48000 -ac 6 -c:a ac3 -f ac3", Kind::Ac3, 128, FourCharCode("ac-3"),
         false},
        {"E-AC-3", "sound.eac3", "-ar 48000 -ac 2 -c:a eac3 -f eac3", Kind::Ac3, 128, FourCharCode("ec-3"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.file);
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                              "'sine=frequency=440:duration=1.5:sample_rate=48000' " +
                              std::string(c.encode) + " '" + path + "'");
        const Bytes file = MediaTest::ReadFile(path);
        const Probed probed = FfprobePackets(path);
        ASSERT_GT(probed.packets.size(), 10u);
        ASSERT_GT(probed.timeBaseDen, 0);

        EXPECT_EQ(Probe(c.kind, file), c.score);
        RObject<CRawAudioContainerReader> reader(Open(c.kind, path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> properties(reader->GetAudioProperties(0));
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetSampleRate(), probed.sampleRate);
        EXPECT_EQ(properties->GetChannels(), probed.channels);
        // The bit rate of the first frame's header (ffprobe estimates AAC's from the file).
        if (c.kind != Kind::Aac && !c.variableRate) EXPECT_EQ(properties->GetBitRate(), probed.bitRate);

        const std::vector<Frame> frames = ReadFrames(reader);
        ASSERT_EQ(frames.size(), probed.packets.size());
        int64_t time = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Packet& packet = probed.packets[i];
            // The same instant: time / rate = pts × num / den.
            EXPECT_EQ(time * probed.timeBaseDen, packet.pts * probed.timeBaseNum * probed.sampleRate);
            // ADTS samples leave out the header (and its CRC) that ffprobe's packets keep.
            const int header =
                c.adts ? ((file[static_cast<size_t>(packet.position) + 1] & 1) != 0 ? 7 : 9) : 0;
            EXPECT_EQ(frames[i].position, packet.position + header);
            EXPECT_EQ(frames[i].length, packet.size - header);
            EXPECT_EQ(frames[i].bytes, Slice(file, packet.position + header, packet.size - header));
            time += frames[i].frames;
            if (HasFailure()) break;
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(RawAudioFiles, AacTagsCrcAndBlocks) {
    // A 4 KB tag before the frames: probed, and the first sample starts 7 bytes after it.
    Bytes tagged = PaddingTag(4096);
    const Bytes frames = AdtsFrames(5, 200);
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    EXPECT_EQ(Probe(Kind::Aac, tagged), 128);
    const std::string taggedPath = folder.Path("tagged.aac");
    MediaTest::WriteFile(taggedPath, tagged);
    RObject<CRawAudioContainerReader> reader(Open(Kind::Aac, taggedPath));
    ASSERT_EQ(reader->BeginIndex(), 0);
    std::vector<Frame> read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].position, 4096 + 7);
    EXPECT_EQ(read[0].length, 193);
    EXPECT_EQ(read[0].frames, 1024);
    EXPECT_EQ(read[4].bytes, Slice(tagged, 4096 + 4 * 200 + 7, 193));

    // A tag the tag reader refuses is probed from offset 0, where no frame is.
    Bytes refused = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    refused.insert(refused.end(), frames.begin(), frames.end());
    EXPECT_EQ(Probe(Kind::Aac, refused), RESULT_NOT_SUPPORTED);

    // Channel configuration 0 is refused.
    EXPECT_EQ(Probe(Kind::Aac, AdtsFrames(3, 100, 0)), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(Probe(Kind::Aac, Bytes{0xFF, 0xF1, 0x4C}), RESULT_NOT_SUPPORTED);

    // A CRC moves the data 9 bytes in.
    const std::string crcPath = folder.Path("crc.aac");
    MediaTest::WriteFile(crcPath, AdtsFrames(3, 150, 2, 1, true));
    reader = Open(Kind::Aac, crcPath);
    ASSERT_EQ(reader->BeginIndex(), 0);
    read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].position, 150 + 9);
    EXPECT_EQ(read[1].length, 141);

    // Two raw data blocks: 2048 frames while reading, but no first frame to describe the track.
    Bytes blocks = AdtsFrames(1, 120);
    const Bytes twoBlocks = AdtsFrames(2, 120, 2, 2);
    blocks.insert(blocks.end(), twoBlocks.begin(), twoBlocks.end());
    // A trailing partial header ends the track without an error.
    blocks.insert(blocks.end(), {0xFF, 0xF1, 0x4C, 0x80});
    const std::string blocksPath = folder.Path("blocks.aac");
    MediaTest::WriteFile(blocksPath, blocks);
    reader = Open(Kind::Aac, blocksPath);
    ASSERT_EQ(reader->BeginIndex(), 0);
    read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].frames, 1024);
    EXPECT_EQ(read[1].frames, 2048);
    MediaTest::WriteFile(blocksPath, twoBlocks);
    reader = Open(Kind::Aac, blocksPath);
    EXPECT_EQ(reader->BeginIndex(), RESULT_ERROR);
}

TEST_F(RawAudioFiles, AacHeaderNamingNoFrameEndsTheTrack) {
    // A frame length of zero (shorter than the header) would hold the reading in place.
    Bytes bytes = AdtsFrames(3, 100);
    const Bytes stuck = AdtsHeader(2, 0);
    bytes.insert(bytes.end(), stuck.begin(), stuck.end());
    bytes.resize(bytes.size() + 50, 0);
    const std::string path = folder.Path("stuck.aac");
    MediaTest::WriteFile(path, bytes);
    RObject<CRawAudioContainerReader> reader(Open(Kind::Aac, path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadFrames(reader, 10).size(), 3u);
}

TEST_F(RawAudioFiles, MpegAudioSearchWindowAndEnds) {
    const Bytes frames = Mp3Frames(20);
    auto withJunk = [&](size_t junk) {
        Bytes bytes(junk, 0x11);
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        return bytes;
    };
    EXPECT_EQ(Probe(Kind::MpegAudio, withJunk(0)), 32);
    EXPECT_EQ(Probe(Kind::MpegAudio, withJunk(1000)), 32);
    EXPECT_EQ(Probe(Kind::MpegAudio, withJunk(3000)), 0);
    EXPECT_EQ(Probe(Kind::MpegAudio, Bytes(100, 0xFF)), 0);

    // Opens at the first frame behind the junk; a 3-byte tail ends the track normally.
    Bytes file = withJunk(1000);
    file.insert(file.end(), {0xFF, 0xFB, 0x90});
    const std::string path = folder.Path("junk.mp3");
    MediaTest::WriteFile(path, file);
    RObject<CRawAudioContainerReader> reader(Open(Kind::MpegAudio, path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CAudioProperties> properties(reader->GetAudioProperties(0));
    EXPECT_EQ(properties->GetSampleRate(), 44100);
    // The frames counted, not the file's length over the first frame's (which would make two more).
    EXPECT_EQ(properties->GetDuration(), 20 * 1152);
    std::vector<Frame> read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 20u);
    EXPECT_EQ(read[0].position, 1000);
    EXPECT_EQ(read[19].bytes, Slice(file, 1000 + 19 * 417, 417));

    // Damage in the middle ends the track there.
    file = frames;
    file[5 * 417] = 0x00;
    MediaTest::WriteFile(path, file);
    reader = Open(Kind::MpegAudio, path);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadFrames(reader).size(), 5u);

    // MPEG-2.5 frames (an 11-bit syncword) are neither probed nor opened as the first frame.
    file = frames;
    for (size_t at = 0; at < file.size(); at += 417)
        file[at + 1] = 0xE3;
    EXPECT_EQ(Probe(Kind::MpegAudio, file), 0);
}

// What an encoder says of its file in a Xing or Info frame (the frame count, and in the LAME tag
// the delay and padding it added) decides the track: that frame is no sound, and the samples
// present exactly what ffmpeg decodes. Without such a frame the frames are counted.
TEST_F(RawAudioFiles, MpegAudioInfoFrameAndEncoderDelay) {
    struct Case {
        const char* name;
        const char* encode;
    } cases[] = {
        {"variable rate, Xing frame", "-q:a 2"},
        {"constant rate, Info frame", "-b:a 128k"},
        {"variable rate, no header", "-q:a 2 -write_xing 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            MediaTest::SharedMadeFile("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                      "'sine=frequency=440:duration=1.5:sample_rate=48000' "
                                      "-ac 2 -c:a libmp3lame " +
                                          std::string(c.encode) + " -f mp3 \"$OUT\"",
                                      ".mp3");
        ASSERT_FALSE(path.empty());
        const Probed probed = FfprobePackets(path);
        const long long decoded =
            std::stoll(MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f s16le -ac 1 - | wc -c")) /
            2;
        RObject<CRawAudioContainerReader> reader(Open(Kind::MpegAudio, path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const std::vector<Frame> frames = ReadFrames(reader);
        ASSERT_EQ(frames.size(), probed.packets.size());
        EXPECT_EQ(frames[0].position, probed.packets[0].position);
        long long presented = 0;
        for (const Frame& frame : frames)
            presented += frame.presented;
        EXPECT_EQ(presented, decoded);
        RObject<CAudioProperties> properties(reader->GetAudioProperties(0));
        EXPECT_EQ(properties->GetDuration(), decoded);
    }
}

// Tags and cut-off ends of hand-made files: an ID3v2 tag between frames is stepped over, a
// leading tag the tag reader refuses is stepped over by the size its header gives (even one far
// longer than the search window), a last frame the file cuts off is left out, and a free-format
// header (no frame length) in other bytes confirms nothing.
TEST_F(RawAudioFiles, MpegAudioTagsCutEndsAndFreeFormat) {
    const std::string path = folder.Path("made.mp3");
    Bytes between = Mp3Frames(5);
    const Bytes tag = PaddingTag(300);
    between.insert(between.end(), tag.begin(), tag.end());
    const Bytes more = Mp3Frames(5);
    between.insert(between.end(), more.begin(), more.end());
    MediaTest::WriteFile(path, between);
    RObject<CRawAudioContainerReader> reader(Open(Kind::MpegAudio, path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    std::vector<Frame> read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 10u);
    EXPECT_EQ(read[5].position, 5 * 417 + 300);
    EXPECT_EQ(RObject<CAudioProperties>(reader->GetAudioProperties(0))->GetDuration(), 10 * 1152);

    // A version 4 tag of 5000 bytes whose frame area the tag reader cannot parse.
    Bytes refused = {'I', 'D', '3', 4, 0, 0, 0, 0, 5000 >> 7, 5000 & 0x7F};
    refused.resize(5010, 0xEE);
    {
        RObject<CMemoryStream> stream(new CMemoryStream());
        stream->Write(refused.data(), static_cast<int>(refused.size()));
        stream->Seek(0, CStream::Begin);
        ASSERT_LT(RObject<CId3Tag>(new CId3Tag())->Read(stream), 0);
    }
    const Bytes frames = Mp3Frames(6);
    refused.insert(refused.end(), frames.begin(), frames.end());
    EXPECT_EQ(Probe(Kind::MpegAudio, refused), 32);
    MediaTest::WriteFile(path, refused);
    reader = Open(Kind::MpegAudio, path);
    ASSERT_EQ(reader->BeginIndex(), 0);
    read = ReadFrames(reader);
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[0].position, 5010);

    // The last of five frames cut short: four frames, and the track declares four.
    Bytes cut = Mp3Frames(5);
    cut.resize(cut.size() - 100);
    MediaTest::WriteFile(path, cut);
    reader = Open(Kind::MpegAudio, path);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadFrames(reader).size(), 4u);
    EXPECT_EQ(RObject<CAudioProperties>(reader->GetAudioProperties(0))->GetDuration(), 4 * 1152);

    // 0xFF 0xF3 0x04: MPEG-2 layer III at bit-rate index 0, in bytes of another kind.
    Bytes other(4000, 0x42);
    other[100] = 0xFF;
    other[101] = 0xF3;
    other[102] = 0x04;
    other[103] = 0x00;
    EXPECT_EQ(Probe(Kind::MpegAudio, other), 0);
}

TEST_F(RawAudioFiles, Ac3SwappedWordsAndLeadingBytes) {
    const std::string path = folder.Path("stored.ac3");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.5:sample_rate=48000 "
        "-ac 2 -c:a ac3 -f ac3 '" +
        path + "'");
    const Bytes stored = MediaTest::ReadFile(path);
    RObject<CRawAudioContainerReader> reader(Open(Kind::Ac3, path));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Frame> expected = ReadFrames(reader);
    ASSERT_GT(expected.size(), 5u);

    // Every 16-bit word swapped: the same frames, loaded back in stored order.
    Bytes swapped = stored;
    CAc3ContainerReader::SwapWords(swapped.data(), static_cast<int>(swapped.size()));
    EXPECT_EQ(Probe(Kind::Ac3, swapped), 128);
    const std::string swappedPath = folder.Path("swapped.ac3");
    MediaTest::WriteFile(swappedPath, swapped);
    reader = Open(Kind::Ac3, swappedPath);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Frame> read = ReadFrames(reader);
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].bytes, expected[i].bytes) << i;

    // Leading bytes: a frame further in scores 64 and the track opens there.
    Bytes led(300, 0x42);
    led.insert(led.end(), stored.begin(), stored.end());
    EXPECT_EQ(Probe(Kind::Ac3, led), 64);
    const std::string ledPath = folder.Path("led.ac3");
    MediaTest::WriteFile(ledPath, led);
    reader = Open(Kind::Ac3, ledPath);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Frame> fromLed = ReadFrames(reader);
    ASSERT_EQ(fromLed.size(), expected.size());
    EXPECT_EQ(fromLed[0].position, 300);
    EXPECT_EQ(fromLed.back().bytes, expected.back().bytes);

    // An unsupported bsid, no sync word at all, and a file shorter than the probe's reads.
    Bytes otherBsid = stored;
    otherBsid[5] = static_cast<unsigned char>(12 << 3 | (otherBsid[5] & 7));
    EXPECT_EQ(Probe(Kind::Ac3, otherBsid), 0);
    const std::string otherPath = folder.Path("bsid.ac3");
    MediaTest::WriteFile(otherPath, otherBsid);
    reader = Open(Kind::Ac3, otherPath);
    EXPECT_EQ(reader->BeginIndex(), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(Probe(Kind::Ac3, Bytes(9000, 0x42)), 0);
    EXPECT_EQ(Probe(Kind::Ac3, Bytes{0x0B, 0x77, 0x00}), RESULT_END_OF_STREAM);
}

TEST_F(RawAudioFiles, DamagedFilesNeverHangOrReadOutside) {
    // Random damage to real files: every reader either refuses the file or
    // hands out frames that move forward and lie where they say.
    struct Source {
        Kind kind;
        const char* file;
        const char* encode;
    } sources[] = {
        {Kind::Aac, "d.aac", "-c:a aac -f adts"},
        {Kind::MpegAudio, "d.mp3", "-c:a libmp3lame -write_xing 0"},
        {Kind::Ac3, "d.ac3", "-c:a ac3 -f ac3"},
    };
    std::mt19937 random(53);
    for (const Source& source : sources) {
        SCOPED_TRACE(source.file);
        const std::string path = folder.Path(source.file);
        MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                              "sine=duration=0.3:sample_rate=48000 " +
                              std::string(source.encode) + " '" + path + "'");
        const Bytes original = MediaTest::ReadFile(path);
        const std::string damagedPath = folder.Path(std::string("damaged-") + source.file);
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = original;
            const int changes = 1 + static_cast<int>(random() % 12);
            for (int i = 0; i < changes; ++i)
                damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
            if (round % 3 == 0) damaged.resize(random() % damaged.size());
            Probe(source.kind, damaged);
            MediaTest::WriteFile(damagedPath, damaged);
            RObject<CRawAudioContainerReader> reader(Open(source.kind, damagedPath));
            if (reader->BeginIndex() < 0) continue;
            int64_t last = -1;
            for (int n = 0; n <= static_cast<int>(damaged.size()); ++n) {
                CAudioSample* sample = nullptr;
                if (reader->ReadAudioSample(0, sample) < 0 || sample == nullptr) break;
                RObject<CAudioSample> held(sample);
                RObject<CMediaSampleDataReference> reference(held->GetDataReference());
                auto* where = static_cast<CContainerDataReference*>(reference.ObjectPointer());
                ASSERT_GT(where->GetPosition(), last);
                ASSERT_GT(where->GetLength(), 0);
                last = where->GetPosition();
                CMemoryDataReference* loaded = nullptr;
                const int result = reader->ReadAudioData(0, where, loaded);
                RObject<CMemoryDataReference> data(loaded);
                // A frame the file holds loads whole; one cut off at the end is refused.
                const bool held_in_file =
                    where->GetPosition() + where->GetLength() <= int64_t(damaged.size());
                EXPECT_EQ(result >= 0, held_in_file) << "round " << round;
                ASSERT_LT(n, static_cast<int>(damaged.size())) << "the reading never ends";
            }
        }
    }
}
