#include "Media/Mpeg4/CMpeg4Movie.h"

#include "CBinaryWriter.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4SampleTable.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

struct Edit {
    int64_t duration;
    int64_t time;
};

std::vector<Edit> EditsOf(CMpeg4Track* track) {
    std::vector<Edit> out;
    CMpeg4EditList* list = track->GetEditList();
    if (list == nullptr) return out;
    for (int i = 0; i < list->GetEditCount(); i++) {
        Edit edit{};
        list->GetEdit(i, &edit.duration, &edit.time);
        out.push_back(edit);
    }
    list->Release();
    return out;
}

bool operator==(const Edit& a, const Edit& b) {
    return a.duration == b.duration && a.time == b.time;
}

} // namespace

TEST(Mpeg4MovieBuilding, EditListsFollowTheRecordedRuns) {
    auto* movie = new CMpeg4Movie(600);
    CMpeg4Track* track = movie->NewTrack();
    EXPECT_EQ(track->AddMediaSamples(0, 1, 100, false), RESULT_BAD_ORDER_ERROR);
    CMpeg4Media* media = track->NewMedia(Code("vide"), 6000);
    // An empty run, then media: a new entry after an empty entry of positive length.
    ASSERT_GE(track->AddMediaSamples(-1, 1, 600, false), 0);
    ASSERT_GE(track->AddMediaSamples(0, 10, 100, false), 0);
    ASSERT_GE(track->AddMediaSamples(1000, 5, 100, false), 0);
    EXPECT_EQ(EditsOf(track), (std::vector<Edit>{{60, -1}, {150, 0}}));
    // A new edit by flag; a time inside the empty edit and past the list.
    ASSERT_GE(track->AddMediaSamples(3000, 10, 100, true), 0);
    EXPECT_EQ(EditsOf(track).size(), 3u);
    EXPECT_EQ(track->GetMediaTime(30), -1);
    EXPECT_EQ(track->GetMediaTime(60 + 10), 100);
    EXPECT_EQ(track->GetMediaTime(60 + 150 + 100 + 20), 3000 + 200);
    EXPECT_EQ(track->GetDuration(), 310u);
    // Cut inside the second entry.
    track->SetDuration(100);
    EXPECT_EQ(EditsOf(track), (std::vector<Edit>{{60, -1}, {40, 0}}));
    media->Release();
    track->Release();

    // A zero-length empty entry is filled by the media that follows.
    CMpeg4Track* second = movie->NewTrack();
    CMpeg4Media* secondMedia = second->NewMedia(Code("soun"), 48000);
    ASSERT_GE(second->AddMediaSamples(-1, 0, 1024, false), 0);
    ASSERT_GE(second->AddMediaSamples(2048, 10, 1024, false), 0);
    EXPECT_EQ(EditsOf(second), (std::vector<Edit>{{128, 2048}}));
    EXPECT_EQ(second->GetHeader()->GetTrackId(), 2u);
    secondMedia->Release();
    second->Release();

    // The movie header takes the longest track; the time scale rescales everything.
    Bytes bytes = WriteOut(movie);
    EXPECT_EQ(movie->GetHeader()->GetDuration(), 128u);
    movie->SetTimeScale(1200);
    EXPECT_EQ(movie->GetTimeScale(), 1200u);
    CMpeg4Track* first = movie->GetTrack(0);
    EXPECT_EQ(EditsOf(first), (std::vector<Edit>{{120, -1}, {80, 0}}));
    first->Release();
    movie->Release();
}

TEST(Mpeg4MovieBuilding, HeaderVersionsAndLimits) {
    auto* movie = new CMpeg4Movie(600);
    Bytes empty = WriteOut(movie);
    EXPECT_EQ(empty.size(), 8u + 108u);
    for (int i = 0; i < MAX_MPEG4_TRACKS; i++) {
        CMpeg4Track* track = movie->NewTrack();
        ASSERT_NE(track, nullptr);
        track->Release();
    }
    EXPECT_EQ(movie->NewTrack(), nullptr);

    auto* header = new CMpeg4MovieHeader(600);
    header->SetDuration(0xFFFFFFFFull);
    EXPECT_EQ(header->GetSize(), 108u);
    header->SetDuration(0x100000000ull);
    EXPECT_EQ(header->GetSize(), 120u);
    Bytes large = WriteOut(header);
    auto* read = new CMpeg4MovieHeader(0, 120);
    ASSERT_GE(ReadBack(large, read), 0);
    EXPECT_EQ(read->GetDuration(), 0x100000000ull);
    read->Release();
    header->Release();
    auto* media = new CMpeg4MediaHeader(48000);
    media->SetDuration(0x100000000ull);
    EXPECT_EQ(media->GetSize(), 44u);
    media->Release();
    auto* trackHeader = new CMpeg4TrackHeader(1);
    trackHeader->SetDuration(0x100000000ull);
    EXPECT_EQ(trackHeader->GetSize(), 104u);
    trackHeader->Release();

    auto* list = new CMpeg4EditList();
    list->Entries().push_back({100, -1, 0x10000});
    EXPECT_EQ(list->GetSize(), 28u);
    list->Entries().push_back({100, 0xFFFFFFFFll, 0x10000});
    EXPECT_EQ(list->GetSize(), 16u + 40u);
    list->Release();

    // A 49th track in a file is refused.
    Bytes moov = {0, 0, 0, 0, 'm', 'o', 'o', 'v'};
    for (int i = 0; i < 49; i++) {
        const unsigned char trak[8] = {0, 0, 0, 8, 't', 'r', 'a', 'k'};
        moov.insert(moov.end(), trak, trak + 8);
    }
    moov[2] = static_cast<unsigned char>(moov.size() >> 8);
    moov[3] = static_cast<unsigned char>(moov.size());
    auto* tooMany = new CMpeg4Movie(0, static_cast<uint32_t>(moov.size()));
    EXPECT_EQ(ReadBack(moov, tooMany), RESULT_ARRAY_FULL);
    tooMany->Release();
    movie->Release();
}

TEST(Mpeg4MovieBuilding, MediaOfEachKindAndTimeCode) {
    auto* movie = new CMpeg4Movie(600);
    struct Case {
        uint32_t handler;
        uint32_t header;
    };
    for (Case c :
         {Case{Code("vide"), Code("vmhd")}, Case{Code("soun"), Code("smhd")},
          Case{Code("tmcd"), Code("gmhd")}, Case{Code("clcp"), Code("gmhd")}, Case{Code("sbtl"), 0}}) {
        CMpeg4Track* track = movie->NewTrack();
        CMpeg4Media* media = track->NewMedia(c.handler, 30000);
        CMpeg4Box* header = media->GetInformation()->GetMediaHeader();
        EXPECT_EQ(header != nullptr ? header->GetBoxType() : 0, c.header);
        auto* timeCode = new CMpeg4TimeCode();
        EXPECT_EQ(media->SetTimeCode(timeCode), c.handler == Code("tmcd") ? 0 : RESULT_NOT_SUPPORTED);
        timeCode->Release();
        media->Release();
        track->Release();
    }

    // A written movie reads back with its samples, sample entries and time code.
    CMpeg4Track* video = movie->GetTrack(0);
    CMpeg4Media* media = video->GetMedia();
    auto* entry = new CMpeg4ImageDescription(Code("avc1"));
    entry->SetWidth(64);
    entry->SetHeight(48);
    entry->SetCompressorName("Halvane H.264");
    media->AddSampleDescription(entry);
    entry->Release();
    for (int i = 0; i < 30; i++) {
        ASSERT_GE(media->AddSampleReferences(1, 1000 + 10 * i, 10, 1001, 0, i % 10 == 0 ? 0x20 : 0x10, 1), 0);
        ASSERT_GE(video->AddMediaSamples(1001 * i, 1, 1001, false), 0);
    }
    EXPECT_EQ(media->GetDuration(), 30u * 1001);
    EXPECT_EQ(video->GetDuration(), 600u); // 30030 ticks at 30000 truncate to 600 at 600
    Bytes bytes = WriteOut(movie);
    CStream* stream = StreamOf(bytes);
    CMpeg4Movie* read = nullptr;
    ASSERT_GE(CMpeg4Reader().ReadMovie(stream, &read), 0);
    stream->Release();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetTrackCount(), 5);
    CMpeg4Track* readVideo = read->GetTrack(0);
    CMpeg4Media* readMedia = readVideo->GetMedia();
    EXPECT_EQ(readMedia->GetSampleCount(), 30);
    EXPECT_EQ(readMedia->GetSampleOffset(29), 1290);
    EXPECT_FALSE(readMedia->GetSyncSample(11));
    EXPECT_TRUE(readMedia->GetSyncSample(20));
    CMpeg4SampleDescription* readEntry = readMedia->GetSampleDescription(0);
    ASSERT_NE(readEntry, nullptr);
    EXPECT_EQ(readEntry->GetDataFormat(), Code("avc1"));
    EXPECT_EQ(static_cast<CMpeg4ImageDescription*>(readEntry)->GetWidth(), 64);
    readEntry->Release();
    CMpeg4Track* readTimeCode = read->GetTrack(2);
    CMpeg4Media* timeCodeMedia = readTimeCode->GetMedia();
    EXPECT_NE(timeCodeMedia->GetTimeCode(), nullptr);
    EXPECT_EQ(WriteOut(read), bytes);
    timeCodeMedia->Release();
    readTimeCode->Release();
    readMedia->Release();
    readVideo->Release();
    read->Release();
    media->Release();
    video->Release();
    movie->Release();
}

TEST(Mpeg4MovieBuilding, WriterRewritesTheMovie) {
    CMpeg4Writer* writer = new CMpeg4Writer(600);
    CMemoryStream* stream = new CMemoryStream();
    // Before any movie was written, a rewrite writes it and marks nothing.
    ASSERT_GE(writer->WriteFileType(stream), 0);
    ASSERT_GE(writer->RewriteMovie(stream), 0);
    int64_t first = 16; // after the 16-byte file type
    ASSERT_GE(writer->BeginMediaData(stream), 0);
    const unsigned char payload[4] = {1, 2, 3, 4};
    ASSERT_GE(writer->WriteMediaData(stream, payload, 4), 0);
    ASSERT_GE(writer->EndMediaData(stream), 0);
    ASSERT_GE(writer->RewriteMovie(stream), 0);
    Bytes bytes = BytesOf(stream);
    // The first copy became a 'skip' box of the same size; the second is a movie.
    EXPECT_EQ(Bytes(bytes.begin() + first + 4, bytes.begin() + first + 8), (Bytes{'s', 'k', 'i', 'p'}));
    CMpeg4Movie* movie = writer->GetMovie();
    EXPECT_GT(movie->GetPosition(), first);
    EXPECT_EQ(Bytes(bytes.begin() + movie->GetPosition() + 4, bytes.begin() + movie->GetPosition() + 8),
              (Bytes{'m', 'o', 'o', 'v'}));
    movie->Release();

    // Compressed, the substitute takes the place and later writes follow it.
    writer->SetDataCompression(Code("zlib"));
    ASSERT_GE(writer->WriteMovie(stream), 0);
    stream->Seek(0, CStream::Begin);
    CMpeg4Reader reader;
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Movie* read = nullptr;
    ASSERT_GE(reader.ReadFileType(stream, &fileType), 0);
    ReleaseReference(fileType);
    ASSERT_GE(reader.ReadMovie(stream, &read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->GetHeader(), nullptr);
    read->Release();
    writer->SetDataCompression(Code("lzw "));
    EXPECT_EQ(writer->WriteMovie(stream), RESULT_ERROR);
    stream->Release();
    writer->Release();
}

TEST(Mpeg4SampleEntries, SoundAndTimeCodeForms) {
    // Version 2 with a rate of 48000.0 and its flags; version 0 at 44100.
    Bytes v2 = {0, 0, 0, 0x48, 'l',  'p',  'c',  'm', 0, 0,    0,    0,    0, 0, 0, 1, 0,    2,
                0, 0, 0, 0,    0,    0,    0,    3,   0, 16,   0xFF, 0xFE, 0, 0, 0, 1, 0,    0,
                0, 0, 0, 72,   0x40, 0xE7, 0x70, 0,   0, 0,    0,    0,    0, 0, 0, 2, 0x7F, 0,
                0, 0, 0, 0,    0,    24,   0,    0,   0, 0x0C, 0,    0,    0, 6, 0, 0, 0,    1};
    auto* sound = new CMpeg4SoundDescription(0, 0x48, Code("lpcm"));
    ASSERT_GE(ReadBack(v2, sound), 0);
    EXPECT_EQ(sound->GetSampleRate(), 48000u);
    EXPECT_EQ(sound->GetChannels(), 2);
    EXPECT_EQ(sound->GetFormatSpecificFlags(), 12u);
    EXPECT_EQ(WriteOut(sound), v2);
    sound->Release();
    auto* v0 = new CMpeg4SoundDescription(Code("sowt"));
    v0->SetSampleRate(44100);
    v0->SetChannels(2);
    v0->SetBitsPerSample(16);
    EXPECT_EQ(v0->SetVersion(3), RESULT_ARGUMENT_OUT_OF_RANGE);
    Bytes written = WriteOut(v0);
    ASSERT_EQ(written.size(), 36u);
    EXPECT_EQ(Bytes(written.begin() + 32, written.end()), (Bytes{0xAC, 0x44, 0, 0}));
    v0->SetSampleRate(96000);
    CMemoryStream* sink = new CMemoryStream();
    {
        CBinaryWriter writer(sink, CBinary::BigEndian);
        EXPECT_EQ(v0->Write(&writer), RESULT_ERROR);
    }
    sink->Release();
    // Version 2 holds the rate as a double and reads it back.
    ASSERT_EQ(v0->SetVersion(2), 0);
    written = WriteOut(v0);
    ASSERT_EQ(written.size(), 72u);
    EXPECT_EQ(Bytes(written.begin() + 40, written.begin() + 48), (Bytes{0x40, 0xF7, 0x70, 0, 0, 0, 0, 0}));
    auto* wide = new CMpeg4SoundDescription(0, 0x48, Code("sowt"));
    ASSERT_GE(ReadBack(written, wide), 0);
    EXPECT_EQ(wide->GetVersion(), 2);
    EXPECT_EQ(wide->GetSampleRate(), 96000u);
    EXPECT_EQ(wide->GetChannels(), 2);
    EXPECT_EQ(wide->GetBitsPerSample(), 16);
    wide->Release();
    v0->Release();

    // Time-code entries: a 32-bit zero, a 'name' atom, a padded 'name' atom, another atom.
    Bytes base = {0, 0, 0, 0, 't', 'm', 'c', 'd', 0, 0,    0,    0, 0, 0,    0,    1,  0,
                  0, 0, 0, 0, 0,   0,   1,   0,   0, 0x75, 0x30, 0, 0, 0x03, 0xE9, 30, 0};
    Bytes name = {0, 0, 0, 0x11, 'n', 'a', 'm', 'e', 0, 5, 0x15, 0xC7, 'T', 'a', 'p', 'e', '1'};
    auto make = [&](const Bytes& tail) {
        Bytes entry = base;
        for (unsigned char byte : tail)
            entry.push_back(byte);
        entry[3] = static_cast<unsigned char>(entry.size());
        return entry;
    };
    Bytes padded = {0, 0};
    for (unsigned char byte : name)
        padded.push_back(byte);
    Bytes other = name;
    other[4] = 'x';
    struct Case {
        Bytes entry;
        int result;
        bool named;
    };
    for (const Case& c : {Case{make({0, 0, 0, 0}), 0, false}, Case{make(name), 0, true},
                          Case{make(padded), 0, true}, Case{make(other), RESULT_NOT_SUPPORTED, false}}) {
        auto* timeCode = new CMpeg4TimeCodeDescription(0, static_cast<uint32_t>(c.entry.size()));
        int result = ReadBack(c.entry, timeCode);
        EXPECT_EQ(result < 0 ? result : 0, c.result);
        EXPECT_EQ(timeCode->GetSourceName() != nullptr, c.named);
        if (result >= 0) {
            EXPECT_TRUE(timeCode->IsDropFrame());
            EXPECT_EQ(timeCode->GetTimeScale(), 30000u);
            EXPECT_EQ(timeCode->GetModulus(), 30);
        }
        timeCode->Release();
    }

    // An image entry ending in a 32-bit zero keeps it as a null extension.
    auto* image = new CMpeg4ImageDescription(Code("apch"));
    image->AddExtension(nullptr);
    Bytes imageBytes = WriteOut(image);
    EXPECT_EQ(imageBytes.size(), 8u + 8 + 70 + 4);
    auto* readImage = new CMpeg4ImageDescription(0, static_cast<uint32_t>(imageBytes.size()), Code("apch"));
    ASSERT_GE(ReadBack(imageBytes, readImage), 0);
    EXPECT_EQ(readImage->GetExtensionCount(), 1);
    EXPECT_EQ(WriteOut(readImage), imageBytes);
    readImage->Release();
    image->Release();
}

TEST(Mpeg4SampleEntries, LegacySoundFramesAreSizedByTheirDescription) {
    auto* movie = new CMpeg4Movie(600);
    CMpeg4Track* track = movie->NewTrack();
    CMpeg4Media* media = track->NewMedia(Code("soun"), 48000);
    auto* entry = new CMpeg4SoundDescription(Code("twos"));
    entry->SetChannels(2);
    entry->SetBitsPerSample(16);
    media->AddSampleDescription(entry);
    entry->Release();
    // One stsz entry per audio frame: constant size 1, duration 1.
    ASSERT_GE(media->AddSampleReferences(1000, 4096, 1, 1, 0, 0x20, 1), 0);
    EXPECT_EQ(media->GetSampleSize(10), 4u);
    EXPECT_EQ(media->GetSampleOffset(10), 4096 + 40);
    media->Release();
    track->Release();
    movie->Release();
}

TEST(Mpeg4MovieReading, OddLayoutsOfMediaTrackReferencesAndTimeCodeInfo) {
    // A media whose 'minf' comes before its 'hdlr' still reads its sample entries by type.
    auto* movie = new CMpeg4Movie(600);
    CMpeg4Track* track = movie->NewTrack();
    CMpeg4Media* media = track->NewMedia(Code("soun"), 48000);
    auto* entry = new CMpeg4SoundDescription(Code("sowt"));
    entry->SetChannels(2);
    media->AddSampleDescription(entry);
    entry->Release();
    Bytes mdia = WriteOut(media);
    media->Release();
    track->Release();
    movie->Release();
    // mdia = header | mdhd (32) | hdlr | minf: move the minf in front of the hdlr.
    size_t hdlrAt = 8 + 32;
    size_t hdlrSize = static_cast<size_t>(mdia[hdlrAt + 2]) << 8 | mdia[hdlrAt + 3];
    Bytes swapped(mdia.begin(), mdia.begin() + static_cast<long>(hdlrAt));
    for (size_t i = hdlrAt + hdlrSize; i < mdia.size(); i++)
        swapped.push_back(mdia[i]);
    for (size_t i = hdlrAt; i < hdlrAt + hdlrSize; i++)
        swapped.push_back(mdia[i]);
    auto* read = new CMpeg4Media(nullptr, int64_t{0}, static_cast<uint32_t>(swapped.size()));
    ASSERT_GE(ReadBack(swapped, read), 0);
    EXPECT_EQ(read->GetMediaType(), Code("soun"));
    ASSERT_EQ(read->GetSampleDescriptionCount(), 1);
    CMpeg4SampleDescription* readEntry = read->GetSampleDescription(0);
    EXPECT_EQ(readEntry->GetMediaType(), Code("soun"));
    // Boxes inside the buffered 'minf' know their place in the file.
    EXPECT_GT(read->GetInformation()->GetSampleTable()->GetPosition(), static_cast<int64_t>(hdlrAt));
    readEntry->Release();
    read->Release();

    // A reference type of size 0 as the last 12 bytes of 'tref' is 12 bytes long.
    Bytes tref = {0, 0, 0, 20, 't', 'r', 'e', 'f', 0, 0, 0, 0, 'c', 'h', 'a', 'p', 0, 0, 0, 2};
    auto* references = new CMpeg4TrackReference(0, 20);
    ASSERT_GE(ReadBack(tref, references), 0);
    ASSERT_EQ(references->GetTypeCount(), 1);
    EXPECT_EQ(references->GetType(0)->GetTrackIds(), (std::vector<uint32_t>{2}));
    references->Release();

    // A 'tcmi' of the older layout: 13 bytes after the text size, no reserved word.
    struct Case {
        Bytes tail;
        Bytes name;
    };
    Bytes colours = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes old = colours;
    old.push_back(3);
    // The current layout, its name cut at the length byte.
    Bytes current = {0, 0};
    for (unsigned char byte : colours)
        current.push_back(byte);
    const Bytes name = {3, 'A', 'B', 'C', 'D'};
    for (unsigned char byte : name)
        current.push_back(byte);
    for (const Case& c : {Case{old, {}}, Case{current, {'A', 'B', 'C'}}}) {
        Bytes tcmi = {0, 0, 0, 0, 't', 'c', 'm', 'i', 0, 0, 0, 1, 0, 0, 0, 0, 0, 12};
        for (unsigned char byte : c.tail)
            tcmi.push_back(byte);
        tcmi[3] = static_cast<unsigned char>(tcmi.size());
        auto* info = new CMpeg4TimeCodeMediaInfo(0, static_cast<uint32_t>(tcmi.size()));
        ASSERT_GE(ReadBack(tcmi, info), 0);
        EXPECT_EQ(info->GetFontName(), c.name);
        info->Release();
    }
}

// Descriptive metadata of a movie or track that does not read, such as the ISO form of 'meta'
// (a version word before its children) that phone cameras write, is left out: the movie and its
// tracks still read. The QuickTime form is kept, and a box cut off by the end of the data still fails.
TEST(Mpeg4MovieReading, MetadataThatDoesNotReadIsLeftOut) {
    auto* built = new CMpeg4Movie(600);
    CMpeg4Track* track = built->NewTrack();
    CMpeg4Media* media = track->NewMedia(Code("soun"), 48000);
    auto* entry = new CMpeg4SoundDescription(Code("sowt"));
    media->AddSampleDescription(entry);
    entry->Release();
    media->Release();
    track->Release();
    const Bytes moov = WriteOut(built);
    built->Release();
    auto sizeAt = [](const Bytes& b, size_t at) {
        return static_cast<size_t>(b[at]) << 24 | static_cast<size_t>(b[at + 1]) << 16 |
               static_cast<size_t>(b[at + 2]) << 8 | b[at + 3];
    };
    // moov = header | mvhd | trak.
    const size_t mvhdSize = sizeAt(moov, 8);
    const Bytes mvhd(moov.begin() + 8, moov.begin() + 8 + static_cast<long>(mvhdSize));
    const Bytes trakChildren(moov.begin() + 16 + static_cast<long>(mvhdSize), moov.end());
    ASSERT_EQ(sizeAt(moov, 8 + mvhdSize), trakChildren.size() + 8);

    auto* quickTime = new CMpeg4Metadata();
    const Bytes plain = WriteOut(quickTime);
    quickTime->Release();
    const Bytes iso = Box(
        "meta", Join({Bytes{0, 0, 0, 0}, Box("hdlr", Bytes(25, 0)), Box("keys", {0, 0, 0, 0, 0, 0, 0, 0})}));
    // The same with a 64-bit size.
    Bytes iso64 = {0, 0, 0, 1, 'm', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0};
    iso64.insert(iso64.end(), iso.begin() + 8, iso.end());
    iso64[15] = static_cast<unsigned char>(iso64.size());
    const Bytes none;
    struct Case {
        const char* what;
        const Bytes& inMovie;
        const Bytes& inTrack;
        bool movieKeeps, trackKeeps;
    };
    const Case cases[] = {
        {"ISO form in the movie", iso, none, false, false},
        {"ISO form in the track", none, iso, false, false},
        {"ISO form in both", iso, iso, false, false},
        {"QuickTime form in both", plain, plain, true, true},
        {"QuickTime form in the movie, ISO in the track", plain, iso, true, false},
        {"ISO form with a 64-bit size in both", iso64, iso64, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes =
            Box("moov", Join({mvhd, c.inMovie, Box("trak", Join({c.inTrack, trakChildren}))}));
        auto* read = new CMpeg4Movie(int64_t{0}, static_cast<uint32_t>(bytes.size()));
        ASSERT_GE(ReadBack(bytes, read), 0);
        ASSERT_EQ(read->GetTrackCount(), 1);
        CMpeg4Track* readTrack = read->GetTrack(0);
        CMpeg4Media* readMedia = readTrack->GetMedia();
        ASSERT_NE(readMedia, nullptr);
        EXPECT_EQ(readMedia->GetMediaType(), Code("soun"));
        CMpeg4Metadata* movieMeta = read->GetMetadata();
        CMpeg4Metadata* trackMeta = readTrack->GetMetadata();
        EXPECT_EQ(movieMeta != nullptr, c.movieKeeps);
        EXPECT_EQ(trackMeta != nullptr, c.trackKeeps);
        ReleaseReference(movieMeta);
        ReleaseReference(trackMeta);
        readMedia->Release();
        readTrack->Release();
        read->Release();
    }

    // An ISO 'meta' that claims more than the data holds is no box to pass over.
    Bytes cut = Box("moov", Join({mvhd, iso}));
    cut[8 + mvhdSize + 3] = static_cast<unsigned char>(cut[8 + mvhdSize + 3] + 40);
    auto* read = new CMpeg4Movie(int64_t{0}, static_cast<uint32_t>(cut.size()));
    EXPECT_LT(ReadBack(cut, read), 0);
    read->Release();
}
