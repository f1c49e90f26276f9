// The reader of OP1b files with their essence inside: files built with the
// model, one essence container per file package, read back track by track
// with every edit unit's bytes, and damaged files that must end in an error.
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1bInternalContainerReader.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/PropertyKeys.h"
#include "MxfTestHeader.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MxfTest::Header;
using MxfTest::NewDescriptor;

namespace {

using Bytes = std::vector<unsigned char>;

const MxfUL kPictureKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                        0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x01};
constexpr int kSoundUnit = 1920 * 4; // 16-bit stereo at 48 kHz, 25 edit units a second

struct Plan {
    int frames = 30;
    int soundTracks = 1;
    int64_t startTimeCode = 10LL * 3600 * 25; // 10:00:00:00
    MxfUL pattern = MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_STREAM_INTERNAL;
};

struct File {
    Bytes bytes;
    std::vector<Bytes> pictures;
    std::vector<Bytes> sounds; // every edit unit of a track, end to end
    std::vector<int64_t> pictureKeyAt;
    int64_t pictureIndexAt = 0; // where the picture segment's first entry lies
};

void Append(Bytes& to, CMemoryStream* stream) {
    const int64_t length = stream->GetLength();
    Bytes part(static_cast<size_t>(length));
    stream->Seek(0, CStream::Begin);
    stream->Read(part.data(), static_cast<int>(length));
    to.insert(to.end(), part.begin(), part.end());
}

void AppendKlv(Bytes& to, const MxfUL& key, const Bytes& value) {
    to.insert(to.end(), key.GetBytes(), key.GetBytes() + 16);
    const size_t n = value.size();
    const unsigned char length[4] = {0x83, static_cast<unsigned char>(n >> 16),
                                     static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    to.insert(to.end(), length, length + 4);
    to.insert(to.end(), value.begin(), value.end());
}

RObject<CMxfObjectList> Segment(uint32_t index, uint32_t body, const std::vector<int64_t>& offsets) {
    RObject<CMxfObjectList> list(new CMxfObjectList());
    RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
    EXPECT_EQ(segment->Initialize(), 0);
    segment->SetEditRate(MxfRational(25, 1));
    segment->SetStartPosition(0);
    segment->SetDuration(static_cast<int64_t>(offsets.size()));
    segment->SetIndexStream(index);
    segment->SetBodyStream(body);
    RObject<CMxfIndexEntryArrayItem> array;
    EXPECT_EQ(segment->GetIndexEntryArray(array), 0);
    for (int64_t offset : offsets) {
        MxfIndexEntry entry;
        entry.Flags = 0x80;
        entry.StreamOffset = offset;
        array->AddEntry(entry);
    }
    list->Add(segment.ObjectPointer());
    return list;
}

// Header metadata, then one body partition per container holding its index
// segment and its frame-wrapped essence, then the footer and the random index.
File Build(const Plan& plan) {
    File file;
    Header header;
    header.AddTimeCode(1, plan.startTimeCode);
    auto* picture = NewDescriptor<CMxfCdciPictureEssenceDescriptor>(header);
    picture->SetEssenceContainer(MXF_GC_VC3_FRAME_ESSENCE_CONTAINER);
    picture->SetPictureEssenceCoding(DNXHD_PICTURE_CODING);
    picture->SetSampleRate(MxfRational(25, 1));
    picture->SetStoredWidth(1920);
    picture->SetStoredHeight(1080);
    header.AddContainer(header.AddEssence(2, PICTURE_ESSENCE_TRACK, plan.frames, picture), 2, 1);
    for (int t = 0; t < plan.soundTracks; ++t) {
        auto* sound = NewDescriptor<CMxfWaveAudioEssenceDescriptor>(header);
        sound->SetEssenceContainer(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
        sound->SetSampleRate(MxfRational(25, 1));
        sound->SetAudioSampleRate(MxfRational(48000, 1));
        sound->SetChannelCount(2);
        sound->SetQuantizationBits(16);
        sound->SetBlockAlign(4);
        const auto id = static_cast<unsigned int>(3 + t);
        header.AddContainer(header.AddEssence(id, SOUND_ESSENCE_TRACK, plan.frames, sound), 2 * id,
                            2 * id + 1);
    }

    std::vector<RObject<CMxfPartition>> packs;
    auto write = [&](const MxfUL& key, CMxfObjectList* metadata, CMxfObjectList* index, uint32_t indexSid,
                     uint32_t bodySid) {
        RObject<CMxfPartition> pack(new CMxfPartition(key));
        pack->SetThisPartition(static_cast<int64_t>(file.bytes.size()));
        pack->SetPreviousPartition(packs.empty() ? nullptr : packs.back().ObjectPointer());
        pack->SetOperationalPattern(plan.pattern);
        pack->SetHeaderByteCount(metadata != nullptr ? metadata->GetSize() : 0);
        pack->SetIndexByteCount(index != nullptr ? index->GetSize() : 0);
        pack->SetIndexStream(indexSid);
        pack->SetBodyStream(bodySid);
        pack->SetBodyOffset(0);
        RObject<CMemoryStream> out(new CMemoryStream());
        EXPECT_GE(pack->Write(out), 0);
        if (metadata != nullptr) {
            EXPECT_GE(metadata->Write(out), 0);
        }
        if (index != nullptr) {
            EXPECT_GE(index->Write(out), 0);
        }
        Append(file.bytes, out);
        packs.push_back(pack);
    };
    write(MXF_CLOSED_COMPLETE_HEADER_PARTITION, header.sets, nullptr, 0, 0);

    // Pictures of distinct sizes and bytes.
    Bytes essence;
    std::vector<int64_t> offsets;
    for (int f = 0; f < plan.frames; ++f) {
        Bytes value(static_cast<size_t>(100 + f), static_cast<unsigned char>(f));
        value[0] = 0xA5;
        offsets.push_back(static_cast<int64_t>(essence.size()));
        AppendKlv(essence, kPictureKey, value);
        file.pictures.push_back(value);
    }
    RObject<CMxfObjectList> pictureIndex(Segment(2, 1, offsets));
    write(MXF_CLOSED_COMPLETE_BODY_PARTITION, nullptr, pictureIndex, 2, 1);
    const int64_t essenceAt = static_cast<int64_t>(file.bytes.size());
    for (int64_t offset : offsets)
        file.pictureKeyAt.push_back(essenceAt + offset);
    file.bytes.insert(file.bytes.end(), essence.begin(), essence.end());

    for (int t = 0; t < plan.soundTracks; ++t) {
        const auto id = static_cast<uint32_t>(3 + t);
        MxfUL key = MXF_GC_BWF_FRAME_SOUND_ELEMENT;
        key.GetBytes()[15] = static_cast<unsigned char>(t + 1);
        essence.clear();
        offsets.clear();
        Bytes all;
        for (int f = 0; f < plan.frames; ++f) {
            Bytes value(kSoundUnit);
            for (size_t i = 0; i < value.size(); ++i)
                value[i] =
                    static_cast<unsigned char>(i * 7 + static_cast<size_t>(f) * 13 + static_cast<size_t>(t));
            offsets.push_back(static_cast<int64_t>(essence.size()));
            AppendKlv(essence, key, value);
            all.insert(all.end(), value.begin(), value.end());
        }
        file.sounds.push_back(all);
        RObject<CMxfObjectList> soundIndex(Segment(2 * id, 2 * id + 1, offsets));
        write(MXF_CLOSED_COMPLETE_BODY_PARTITION, nullptr, soundIndex, 2 * id, 2 * id + 1);
        file.bytes.insert(file.bytes.end(), essence.begin(), essence.end());
    }
    write(MXF_CLOSED_COMPLETE_FOOTER_PARTITION, nullptr, nullptr, 0, 0);
    const int64_t footer = packs.back()->GetThisPartition();
    for (int i = 0; i < 8; ++i)
        file.bytes[static_cast<size_t>(20 + 8 + 8 + 8 + i)] =
            static_cast<unsigned char>(footer >> (56 - 8 * i));
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    for (RObject<CMxfPartition>& pack : packs)
        rip->AddPartition(pack);
    RObject<CMemoryStream> out(new CMemoryStream());
    EXPECT_GE(rip->Write(out), 0);
    Append(file.bytes, out);
    return file;
}

RObject<CStream> StreamOf(const Bytes& bytes) {
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(bytes.size())));
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return RObject<CStream>(AddReference(static_cast<CStream*>(stream.ObjectPointer())));
}

RObject<CMxfOp1bInternalContainerReader> Open(const Bytes& bytes) {
    RObject<CMxfOp1bInternalContainerReader> reader(new CMxfOp1bInternalContainerReader());
    RObject<CStream> stream = StreamOf(bytes);
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> name(new CString("op1b.mxf"));
    context->AddFileName(name);
    reader->SetContext(context);
    return reader;
}

std::string Property(CContainerReader* reader, const char* key) {
    unsigned char text[64] = {};
    const int length = reader->GetProperty(key, sizeof text - 1, text);
    return length > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length))
                      : std::string();
}

std::string TimeCodeOf(CVideoSample* sample) {
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> code(metadata != nullptr ? metadata->GetElement(CMxfTimeCodeMetadata::TypeId)
                                                       : nullptr);
    RObject<CMetadataElement> inner(code != nullptr ? code->GetElement() : nullptr);
    if (inner == nullptr) return "(none)";
    uint8_t h = 0, m = 0, s = 0, f = 0;
    static_cast<CTimeCodeMetadata*>(inner.ObjectPointer())->GetTimeCode(h, m, s, f);
    char text[16];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", h & 0x3F, m & 0x7F, s & 0x7F, f & 0x3F);
    return text;
}

Bytes BytesOf(CMediaSample* sample) {
    RObject<CLockedDataReference> data(sample->GetLockedDataReference());
    if (data == nullptr) return {};
    return Bytes(data->GetData(), data->GetData() + data->GetLength());
}

} // namespace

TEST(MxfOp1bInternalContainerReader, EveryTrackComesBackWithEveryEditUnitsBytes) {
    Plan plan;
    plan.soundTracks = 2;
    const File file = Build(plan);
    RObject<CMxfOp1bInternalContainerReader> reader = Open(file.bytes);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(Property(reader, ContainerProperty::TimeCode), "10:00:00:00");
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 2);
    EXPECT_TRUE(reader->IsVideoReady(0));
    EXPECT_FALSE(reader->IsVideoReady(1));
    EXPECT_FALSE(reader->IsAudioReady(2));

    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetFrameDuration(), 1);
    EXPECT_EQ(video->GetDuration(), plan.frames);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);

    for (int f = 0;; ++f) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0) << f;
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) {
            EXPECT_EQ(f, plan.frames);
            break;
        }
        ASSERT_LT(f, plan.frames);
        ASSERT_EQ(reader->ReadVideoData(0, sample), 0) << f;
        EXPECT_EQ(BytesOf(sample), file.pictures[static_cast<size_t>(f)]) << f;
        // 25 frames a second: the 26th picture is one second on.
        if (f == 0 || f == 25) {
            EXPECT_EQ(TimeCodeOf(sample), f == 0 ? "10:00:00:00" : "10:00:01:00");
        }
    }

    for (int a = 0; a < 2; ++a) {
        SCOPED_TRACE(a);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(a));
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetChannels(), 2);
        EXPECT_EQ(audio->GetDuration(), 1920 * plan.frames);
        Bytes all;
        int64_t frames = 0;
        for (int n = 0; n <= plan.frames; ++n) {
            CAudioSample* read = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(a, read), 0);
            RObject<CAudioSample> sample(read);
            if (sample == nullptr) break;
            EXPECT_EQ(sample->GetPackets(), 1920);
            frames += sample->GetPackets();
            ASSERT_EQ(reader->ReadAudioData(a, sample), 0);
            const Bytes bytes = BytesOf(sample);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(frames, 1920 * plan.frames);
        EXPECT_TRUE(all == file.sounds[static_cast<size_t>(a)]);
    }
    CAudioSample* none = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(2, none), RESULT_INDEX_OUT_OF_RANGE);
    CVideoSample* nothing = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, nothing), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(MxfOp1bInternalContainerReader, AtMostThirtyTwoSoundTracksAreOffered) {
    Plan plan;
    plan.frames = 2;
    plan.soundTracks = 33;
    const File file = Build(plan);
    RObject<CMxfOp1bInternalContainerReader> reader = Open(file.bytes);
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetAudioMediaCount(), 32);
    // The last one offered is the 32nd track's.
    CAudioSample* read = nullptr;
    ASSERT_EQ(reader->ReadAudioSample(31, read), 0);
    RObject<CAudioSample> sample(read);
    ASSERT_NE(sample, nullptr);
    ASSERT_EQ(reader->ReadAudioData(31, sample), 0);
    const Bytes bytes = BytesOf(sample);
    EXPECT_TRUE(Bytes(file.sounds[31].begin(), file.sounds[31].begin() + kSoundUnit) == bytes);
}

TEST(MxfOp1bInternalContainerReader, ProbingClaimsOnlyInternalEssenceOp1b) {
    const MxfUL external = MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_NONSTREAM_EXTERNAL;
    const struct {
        MxfUL pattern;
        int score;
    } cases[] = {
        {MXF_OPERATIONAL_PATTERN_1B_MULTITRACK_STREAM_INTERNAL, 128},
        {external, 0},
        {MXF_OPERATIONAL_PATTERN_1A_MULTITRACK, 0},
    };
    for (const auto& c : cases) {
        Plan plan;
        plan.frames = 1;
        plan.pattern = c.pattern;
        const File file = Build(plan);
        RObject<CMxfOp1bInternalContainerReader> reader(new CMxfOp1bInternalContainerReader());
        EXPECT_EQ(reader->Validate(StreamOf(file.bytes)), c.score) << static_cast<int>(c.pattern.GetByte(15));
    }
    RObject<CMxfOp1bInternalContainerReader> reader(new CMxfOp1bInternalContainerReader());
    EXPECT_EQ(reader->Validate(StreamOf(Bytes(10, 0))), 0);
}

TEST(MxfOp1bInternalContainerReader, DamagedFilesEndInAnError) {
    Plan plan;
    plan.frames = 4;
    const File good = Build(plan);
    // The pictures' bytes live between the first picture key and the sound partition.
    const size_t third = static_cast<size_t>(good.pictureKeyAt[2]);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int open;    // BeginIndex's result
        int picture; // the third picture's, when it opened
    };
    const Case cases[] = {
        {"cut in the header", [](Bytes& b) { b.resize(200); }, RESULT_END_OF_STREAM, 0},
        {"cut in the third picture", [&](Bytes& b) { b.resize(third + 30); }, 0, RESULT_END_OF_STREAM},
        {"a length of nine bytes",
         [&](Bytes& b) {
             // 0x88 and eight bytes: a length far past the end.
             Bytes lie = {0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
             std::copy(lie.begin(), lie.end(), b.begin() + static_cast<long>(third + 16));
         },
         0, RESULT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good.bytes;
        c.damage(bytes);
        RObject<CMxfOp1bInternalContainerReader> reader = Open(bytes);
        const int opened = reader->BeginIndex();
        EXPECT_EQ(opened, c.open);
        if (opened < 0) continue;
        int result = 0;
        for (int f = 0; f < 3 && result == 0; ++f) {
            CVideoSample* read = nullptr;
            result = reader->ReadVideoSample(0, read);
            ReleaseReference(read);
        }
        EXPECT_EQ(result, c.picture);
    }
    RObject<CMxfOp1bInternalContainerReader> unopened(new CMxfOp1bInternalContainerReader());
    CByteArray* bytes = nullptr;
    EXPECT_EQ(unopened->ReadEditUnit(2, 1, 0, bytes), RESULT_NULL_POINTER);
}
