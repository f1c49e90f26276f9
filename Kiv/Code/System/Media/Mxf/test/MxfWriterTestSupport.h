#pragma once
// What the MXF writer tests share: a file written through the writer core in
// the plain layout (header, one body, footer with the index, random index
// pack), the tracks of a package, MPEG-2 pictures cut from an elementary
// stream that ffmpeg made, and ffprobe's view of a file.
#include "CByteArray.h"
#include "FourString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/CMxfWriter.h"
#include "MediaTestFiles.h"
#include "RObject.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace MxfWriterTest {

using namespace Orvelle::Kiv;

// Header, body and footer written, the header and body packs rewritten at
// the end; essence() writes the edit units into the body and returns their count.
inline int WritePlainFile(CMxfWriter* writer, const std::string& path,
                          const std::function<int(CStream*, CMxfPartition*)>& essence) {
    CStream* opened = nullptr;
    int result = CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened);
    if (result < 0) return result;
    RObject<CStream> out(opened);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> body(writer->AddBodyPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = writer->AddEssenceContainer(body);
    if (result >= 0) result = writer->WritePartition(out, header);
    if (result >= 0) result = writer->WritePartition(out, body);
    if (result < 0) return result;
    const int count = essence(out, body);
    if (count < 0) return count;
    result = writer->WriteFill(out, body);
    if (result >= 0) result = writer->SetDuration(count);
    if (result >= 0) result = writer->AddIndexTable(footer);
    if (result >= 0) result = writer->WritePartition(out, footer);
    if (result >= 0) result = writer->WriteRandomIndex(out);
    if (result >= 0) result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = out->Seek(0, CStream::Begin) < 0 ? RESULT_ERROR : RESULT_OK;
    if (result >= 0) result = writer->WritePartition(out, header);
    if (result >= 0) result = out->Seek(body->GetThisPartition(), CStream::Begin) < 0 ? RESULT_ERROR : 0;
    if (result >= 0) result = writer->WritePartition(out, body);
    out->Close();
    return result;
}

struct TrackSeen {
    unsigned int id = 0;
    unsigned int number = 0;
    bool timeCode = false;
};

// The tracks of a package as the header metadata lists them.
inline std::vector<TrackSeen> Tracks(CMxfObjectList* objects, CMxfGenericPackage* package) {
    std::vector<TrackSeen> seen;
    int count = 0;
    EXPECT_EQ(package->GetTrackCount(count), 0);
    for (int i = 0; i < count; ++i) {
        MxfUUID uid, sequenceUid;
        EXPECT_EQ(package->GetTrack(i, uid), 0);
        RObject<CMxfTimelineTrack> track(
            static_cast<CMxfTimelineTrack*>(objects->GetMetadataSet(CMxfTimelineTrack::kType, uid)));
        if (track == nullptr) {
            ADD_FAILURE() << "track set missing";
            continue;
        }
        TrackSeen t;
        track->GetTrack(t.id);
        track->GetTrackNumber(t.number);
        track->GetSequence(sequenceUid);
        RObject<CMxfSequence> sequence(
            static_cast<CMxfSequence*>(objects->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        MxfUL definition;
        if (sequence != nullptr) sequence->GetDataDefinition(definition);
        t.timeCode = definition == TIMECODE_12M_TRACK;
        seen.push_back(t);
    }
    return seen;
}

// One coded MPEG-2 picture with what its picture header says.
struct Mpeg2Picture {
    std::vector<unsigned char> bytes;
    int type = 0; // 0 I, 1 P, 2 B
    int temporalReference = 0;
    int8_t displayOffset = 0; // display minus stored position within its GOP
};

// Cuts an elementary stream at each picture, sequence or GOP header that
// begins a new picture.
inline std::vector<Mpeg2Picture> CutMpeg2(const std::vector<unsigned char>& es) {
    std::vector<Mpeg2Picture> pictures;
    size_t start = 0;
    bool seenPicture = false;
    int gopIndex = 0;
    auto finish = [&](size_t end) {
        if (!seenPicture) return;
        pictures.back().bytes.assign(es.begin() + static_cast<long>(start),
                                     es.begin() + static_cast<long>(end));
        start = end;
        seenPicture = false;
    };
    for (size_t i = 0; i + 5 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const unsigned char code = es[i + 3];
        if (code == 0xB3 || code == 0xB8) {
            finish(i);
            if (code == 0xB8) gopIndex = 0;
        } else if (code == 0x00) {
            finish(i);
            Mpeg2Picture p;
            p.temporalReference = (es[i + 4] << 2) | (es[i + 5] >> 6);
            const int coding = (es[i + 5] >> 3) & 7;
            p.type = coding == 1 ? 0 : coding == 2 ? 1 : 2;
            p.displayOffset = static_cast<int8_t>(p.temporalReference - gopIndex);
            ++gopIndex;
            pictures.push_back(p);
            seenPicture = true;
        }
    }
    finish(es.size());
    return pictures;
}

inline std::string Probe(const std::string& entries, const std::string& path) {
    return MediaTest::RunCommand("ffprobe -v error -show_entries " + entries + " -of csv=p=0 '" + path + "'");
}

inline std::string Md5Of(const std::vector<unsigned char>& bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), static_cast<int>(bytes.size()));
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

inline RObject<CVideoProperties> Video(const char* format, int width, int height, int64_t scale,
                                       int64_t frame, int fieldOrder) {
    RObject<CVideoProperties> v(new CVideoProperties());
    EXPECT_EQ(v->SetFormat(FourString::ToFour(format)), 0);
    EXPECT_EQ(v->SetWidth(width), 0);
    EXPECT_EQ(v->SetHeight(height), 0);
    EXPECT_EQ(v->SetTimeScale(scale), 0);
    EXPECT_EQ(v->SetFrameDuration(frame), 0);
    EXPECT_EQ(v->SetFieldOrder(fieldOrder), 0);
    EXPECT_EQ(v->SetSubsampling(0x21), 0);
    return v;
}

inline RObject<CAudioProperties> Audio(const char* format, int channels) {
    RObject<CAudioProperties> a(new CAudioProperties());
    EXPECT_EQ(a->SetFormat(FourString::ToFour(format)), 0);
    EXPECT_EQ(a->SetSampleRate(48000), 0);
    EXPECT_EQ(a->SetChannels(channels), 0);
    EXPECT_EQ(a->SetBitsPerSample(16), 0);
    return a;
}

inline RObject<CVideoSample> Picture(const std::vector<unsigned char>& bytes, int type) {
    RObject<CVideoSample> sample(new CVideoSample(type, 1, 0));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(sample->SetDataReference(reference), 0);
    return sample;
}

inline RObject<CAudioSample> Pcm(const std::vector<unsigned char>& bytes, int frames) {
    RObject<CAudioSample> sample(new CAudioSample(frames, 1));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(sample->SetDataReference(reference), 0);
    return sample;
}

inline std::vector<unsigned char> Tone(int frames, int channels, int start) {
    std::vector<unsigned char> v;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const int value = ((start + f) * 37 + c * 1000) & 0x7FFF;
            v.push_back(static_cast<unsigned char>(value));
            v.push_back(static_cast<unsigned char>(value >> 8));
        }
    return v;
}

inline int SetInt(CContainerWriter* writer, const char* key, int32_t value) {
    return writer->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(&value));
}

// Frames of coded pictures cut from what ffmpeg encodes (made once for the build tree).
inline std::vector<Mpeg2Picture> Encode(const MediaTest::TempFolder&, const std::string& options,
                                        int frames) {
    const std::string es =
        MediaTest::SharedMadeFile("ffmpeg -v error -y -f lavfi -i testsrc=" + options + " -frames:v " +
                                      std::to_string(frames) + " -f mpeg2video \"$OUT\"",
                                  ".m2v");
    return CutMpeg2(MediaTest::ReadFile(es));
}

inline const char* kD10 =
    "size=720x608:rate=25 -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M "
    "-bufsize 2000000 -rc_init_occupancy 2000000 -g 1 -flags +ildct+ilme -top 1";

// Every picture with the audio of its frame, from this thread.
inline void Feed(CContainerWriter* writer, const std::vector<Mpeg2Picture>& pictures, int audioTracks,
                 int samplesPerFrame, std::vector<unsigned char>* pcm) {
    int delivered = 0;
    for (const Mpeg2Picture& p : pictures) {
        for (int a = 0; a < audioTracks; ++a) {
            const std::vector<unsigned char> block = Tone(samplesPerFrame, 2, delivered + 7 * a);
            if (a == 0 && pcm != nullptr) pcm->insert(pcm->end(), block.begin(), block.end());
            ASSERT_EQ(writer->WriteAudioSample(a, Pcm(block, samplesPerFrame)), 0);
        }
        delivered += samplesPerFrame;
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, p.type)), 0);
    }
}

// JPEG 2000 codestreams as ffmpeg encodes them, one file each.
inline std::vector<std::vector<unsigned char>> EncodeJpeg2000(const MediaTest::TempFolder& folder,
                                                              const std::string& pixels, int frames) {
    const std::string pattern = folder.Path(pixels + "%02d.j2k");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v " +
                          std::to_string(frames) + " -c:v jpeg2000 -format j2k -pix_fmt " + pixels +
                          " -f image2 '" + pattern + "'");
    std::vector<std::vector<unsigned char>> codestreams;
    for (int i = 1; i <= frames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.j2k", pixels.c_str(), i);
        codestreams.push_back(MediaTest::ReadFile(folder.Path(name)));
    }
    return codestreams;
}

// The SIZ marker body of a codestream (after SOC, the marker and its length).
inline std::vector<unsigned char> SizeBody(const std::vector<unsigned char>& codestream) {
    if (codestream.size() < 6) return {};
    const size_t length = static_cast<size_t>((codestream[4] << 8) | codestream[5]);
    if (length < 2 || length + 4 > codestream.size()) return {};
    return std::vector<unsigned char>(codestream.begin() + 6,
                                      codestream.begin() + 4 + static_cast<long>(length));
}

// The COD marker body of a codestream's main header (Scod, SGcod, SPcod), or
// nothing when the main header has none.
inline std::vector<unsigned char> CodingStyleBody(const std::vector<unsigned char>& codestream) {
    size_t at = 2;
    while (at + 4 <= codestream.size() && codestream[at] == 0xFF && codestream[at + 1] != 0x90) {
        const size_t length = static_cast<size_t>((codestream[at + 2] << 8) | codestream[at + 3]);
        if (length < 2 || at + 2 + length > codestream.size()) break;
        if (codestream[at + 1] == 0x52)
            return std::vector<unsigned char>(codestream.begin() + static_cast<long>(at + 4),
                                              codestream.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    return {};
}

struct Layout {
    std::vector<int64_t> offsets;
    std::vector<uint32_t> bodies, indexes;
};

// The partitions of a file in the order its random index pack lists them.
inline Layout Partitions(const std::string& path) {
    Layout layout;
    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    if (rip->ReadFromEnd(in) < 0) return layout;
    for (int i = 0; i < rip->GetPartitionCount(); ++i) {
        CMxfPartition* read = nullptr;
        EXPECT_GE(MxfReadPartition(in, rip->GetOffset(i), read), 0);
        RObject<CMxfPartition> partition(read);
        if (partition == nullptr) continue;
        layout.offsets.push_back(rip->GetOffset(i));
        layout.bodies.push_back(partition->GetBodyStream());
        layout.indexes.push_back(partition->GetIndexStream());
    }
    return layout;
}

inline RObject<CMxfOp1aMultitrackReader> ReadBack(const std::string& path) {
    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    RObject<CMxfOp1aMultitrackReader> reader(new CMxfOp1aMultitrackReader());
    EXPECT_EQ(reader->ReadHeaderMetadata(in), 0);
    return reader;
}

} // namespace MxfWriterTest
