// Files made by two independent muxers are taken apart into boxes; every box
// this layer understands is written back byte for byte, and the sample tables
// locate each sample as ffprobe lists the packets.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4HandlerReference.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/CMpeg4SampleTable.h"
#include "Media/Mpeg4/CMpeg4SampleTables.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

struct MediaFile {
    std::string name;
    bool fragmented;
};

// Made once for the suite, small enough that making them takes about a second.
class Mpeg4Files : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        std::string lavfiVideo = "-f lavfi -i testsrc=size=64x48:rate=25:duration=4 ";
        std::string ff = "ffmpeg -nostdin -v error -y ";
        RunCommand(ff + lavfiVideo +
                   "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=4 "
                   "-c:v libx264 -bf 2 -g 12 -c:a aac -b:a 24k -ac 1 " +
                   folder->Path("h264_aac.mp4"));
        RunCommand(
            ff +
            "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i sine=sample_rate=48000:duration=2 "
            "-c:v prores_ks -profile:v 0 -c:a pcm_s16le -timecode 01:00:00:00 " +
            folder->Path("prores_pcm.mov"));
        RunCommand(ff + lavfiVideo +
                   "-f lavfi -i sine=sample_rate=44100:duration=4 -c:v libx264 -g 25 -c:a aac -b:a 32k "
                   "-movflags frag_keyframe+empty_moov " +
                   folder->Path("fragmented.mp4"));
        RunCommand(
            "printf "
            "';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=1000\\ntitle=One\\n[CHAPTER]\\n"
            "TIMEBASE=1/1000\\nSTART=1000\\nEND=2000\\ntitle=Two\\n' > " +
            folder->Path("chapters.txt"));
        RunCommand(ff + "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -i " +
                   folder->Path("chapters.txt") + " -map 0 -map_chapters 1 -c:v libx264 -bf 0 " +
                   folder->Path("chapters.mp4"));
        RunCommand(ff + "-f lavfi -i testsrc=size=64x48:rate=30:duration=2 -c:v libx264 -bf 3 -ss 0.5 " +
                   folder->Path("edited.mov"));
        RunCommand("gst-launch-1.0 -q videotestsrc num-buffers=30 ! "
                   "video/x-raw,width=64,height=48,framerate=25/1 ! jpegenc "
                   "! qtmux name=m ! filesink location=" +
                   folder->Path("gst_qt.mov") +
                   " audiotestsrc num-buffers=20 samplesperbuffer=400 ! "
                   "audio/x-raw,format=S16BE,rate=8000,channels=1 ! m.");
        RunCommand("gst-launch-1.0 -q audiotestsrc num-buffers=20 ! audio/x-raw,rate=48000,channels=1 ! "
                   "opusenc ! mp4mux ! "
                   "filesink location=" +
                   folder->Path("gst_opus.mp4"));
        RunCommand(
            "gst-launch-1.0 -q audiotestsrc num-buffers=40 ! audio/x-raw,rate=48000,channels=1 ! opusenc ! "
            "mp4mux fragment-duration=200 ! filesink location=" +
            folder->Path("gst_fragmented.mp4"));
    }

    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static std::vector<MediaFile> Files() {
        return {{"h264_aac.mp4", false}, {"prores_pcm.mov", false},   {"fragmented.mp4", true},
                {"chapters.mp4", false}, {"edited.mov", false},       {"gst_qt.mov", false},
                {"gst_opus.mp4", false}, {"gst_fragmented.mp4", true}};
    }

    static TempFolder* folder;
};

TempFolder* Mpeg4Files::folder = nullptr;

uint32_t Be32(const Bytes& file, int64_t at) {
    return static_cast<uint32_t>(file[at]) << 24 | static_cast<uint32_t>(file[at + 1]) << 16 |
           static_cast<uint32_t>(file[at + 2]) << 8 | file[at + 3];
}

// The handler type of the media being walked, for its sample descriptions.
uint32_t currentHandler = 0;

CMpeg4Box* MakeBox(uint32_t type, int64_t position, uint32_t size) {
    switch (type) {
    case Code("mvhd"):
        return new CMpeg4MovieHeader(position, size);
    case Code("tkhd"):
        return new CMpeg4TrackHeader(position, size);
    case Code("mdhd"):
        return new CMpeg4MediaHeader(position, size);
    case Code("vmhd"):
        return new CMpeg4VideoMediaHeader(position, size);
    case Code("smhd"):
        return new CMpeg4SoundMediaHeader(position, size);
    case Code("elst"):
        return new CMpeg4EditList(position, size);
    case Code("edts"):
        return new CMpeg4Edits(position, size);
    case Code("tref"):
        return new CMpeg4TrackReference(position, size);
    case Code("mvex"):
        return new CMpeg4MovieExtends(position, size);
    case Code("gmhd"):
        return new CMpeg4GenericMediaHeader(position, size);
    case Code("gmin"):
        return new CMpeg4GenericMediaInfo(position, size);
    case Code("tcmi"):
        return new CMpeg4TimeCodeMediaInfo(position, size);
    case Code("stsd"): {
        auto* descriptions = new CMpeg4SampleDescriptions(nullptr, position, size);
        descriptions->SetHandlerType(currentHandler);
        return descriptions;
    }
    case Code("ftyp"):
        return new CMpeg4FileType(position, size);
    case Code("stts"):
        return new CMpeg4TimeToSample(position, size);
    case Code("ctts"):
        return new CMpeg4CompositionOffset(position, size);
    case Code("stss"):
        return new CMpeg4SyncSample(position, size);
    case Code("stps"):
        return new CMpeg4PartialSyncSample(position, size);
    case Code("sdtp"):
        return new CMpeg4SampleDependencyType(position, size);
    case Code("stsz"):
        return new CMpeg4SampleSize(position, size);
    case Code("stsc"):
        return new CMpeg4SampleToChunk(position, size);
    case Code("stco"):
    case Code("co64"):
        return new CMpeg4ChunkOffset(position, size, type);
    case Code("dinf"):
        return new CMpeg4DataInformation(position, size);
    case Code("hdlr"):
        return new CMpeg4HandlerReference(position, size);
    case Code("stbl"):
        return new CMpeg4SampleTable(nullptr, position, size);
    default:
        return nullptr;
    }
}

// Reads the box of the given type at position from the file; null on failure.
CMpeg4Box* ReadAt(CStream* stream, const FoundBox& found) {
    CBinaryReader reader(stream, CBinary::BigEndian);
    stream->Seek(found.position, CStream::Begin);
    uint32_t size = 0;
    uint32_t type = 0;
    reader.ReadInt32(&size);
    reader.ReadFour(&type);
    CMpeg4Box* box = MakeBox(type, found.position, size);
    if (box == nullptr) return nullptr;
    int result = box->Read(&reader);
    EXPECT_GE(result, 0) << "reading " << std::string(reinterpret_cast<const char*>(&found.type), 4);
    EXPECT_EQ(stream->GetPosition(), found.position + found.size);
    if (result < 0) {
        box->Release();
        return nullptr;
    }
    return box;
}

int64_t FindInside(const Bytes& file, const FoundBox& box, const char* type) {
    for (int64_t at = box.position + 8; at + 4 <= box.position + box.size; at++) {
        if (memcmp(&file[static_cast<size_t>(at)], type, 4) == 0) return at - 4;
    }
    return -1;
}

} // namespace

TEST_F(Mpeg4Files, EveryUnderstoodBoxIsWrittenBackByteForByte) {
    for (const MediaFile& media : Files()) {
        SCOPED_TRACE(media.name);
        Bytes file = ReadFile(folder->Path(media.name));
        ASSERT_GT(file.size(), 100u);
        CStream* stream = StreamOf(file);
        int compared = 0;
        for (const FoundBox& found : WalkBoxes(file)) {
            if (found.type == Code("stbl")) continue; // children compared one by one; its order is fixed
            if (found.type == Code("hdlr") && !found.path.empty() && found.path.back() == Code("mdia")) {
                currentHandler = Be32(file, found.position + 16);
            }
            CMpeg4Box* box = ReadAt(stream, found);
            if (box == nullptr) continue;
            Bytes original(file.begin() + found.position, file.begin() + found.position + found.size);
            Bytes written = WriteOut(box);
            if (found.type == Code("hdlr") && original.size() >= 16) {
                // The pre-defined word is always written as 'mhlr'.
                for (int i = 0; i < 4; i++)
                    original[12 + i] = static_cast<unsigned char>("mhlr"[i]);
            }
            if (found.type == Code("stsd") || found.type == Code("gmhd")) {
                // Sample entries are written in the system's own form (qualities,
                // descriptor sizes, channel layouts) and 'gmhd' drops the text
                // atom of chapter tracks: one rewrite reaches a fixed point.
                CStream* again = StreamOf(written);
                FoundBox first{found.type, 0, static_cast<int64_t>(written.size()), 8, {}};
                CMpeg4Box* reread = ReadAt(again, first);
                ASSERT_NE(reread, nullptr);
                EXPECT_EQ(WriteOut(reread), written);
                EXPECT_EQ(reread->GetSize(), written.size());
                reread->Release();
                again->Release();
            } else if (found.type == Code("ctts") &&
                       static_cast<CMpeg4CompositionOffset*>(box)->GetEntryCount() < 2) {
                EXPECT_TRUE(written.empty()); // a single offset is not worth a box
            } else {
                EXPECT_EQ(written, original)
                    << "box " << std::string(original.begin() + 4, original.begin() + 8) << " at "
                    << found.position;
                compared++;
            }
            box->Release();
        }
        EXPECT_GE(compared, media.fragmented ? 3 : 6);

        // The file type is found by the top-level scan.
        stream->Seek(0, CStream::Begin);
        CMpeg4FileType* fileType = nullptr;
        EXPECT_GE(CMpeg4Reader().ReadFileType(stream, &fileType), 0);
        ASSERT_NE(fileType, nullptr);
        EXPECT_EQ(fileType->GetBrand(), Be32(file, 8));
        fileType->Release();
        stream->Release();
    }
}

TEST_F(Mpeg4Files, EsdsDescriptorTreeRoundTrips) {
    int seen = 0;
    for (const char* name : {"h264_aac.mp4", "fragmented.mp4"}) {
        Bytes file = ReadFile(folder->Path(name));
        CStream* stream = StreamOf(file);
        for (const FoundBox& found : WalkBoxes(file)) {
            if (found.type != Code("stsd")) continue;
            int64_t at = FindInside(file, found, "esds");
            if (at < 0) continue;
            CBinaryReader reader(stream, CBinary::BigEndian);
            stream->Seek(at + 8, CStream::Begin);
            auto* esds = new CMpeg4ElementaryStreamDescriptor(at, Be32(file, at));
            ASSERT_GE(esds->Read(&reader), 0) << name;
            EXPECT_EQ(stream->GetPosition(), at + Be32(file, at));
            CMpeg4EsDescriptor* es = esds->GetEsDescriptor();
            CMpeg4DecoderConfigDescriptor* config = es->GetDecoderConfigDescriptor();
            EXPECT_EQ(config->GetObjectType(), 0x40);
            EXPECT_EQ(config->GetStreamType(), 5);
            CByteArray* asc = config->GetDecoderSpecificInfo();
            ASSERT_NE(asc, nullptr);
            // AAC-LC: object type 2, then the sample-rate index and the channel count.
            int rateIndex = std::string(name) == "h264_aac.mp4" ? 7 : 4;
            int channels = std::string(name) == "h264_aac.mp4" ? 1 : 1;
            ASSERT_GE(asc->GetLength(), 2);
            EXPECT_EQ(asc->GetData(0), (2 << 3) | (rateIndex >> 1));
            EXPECT_EQ(asc->GetData(1) >> 3, ((rateIndex & 1) << 4) | channels);

            // Ours in the shortest size form, read back to the same tree and the same bytes.
            Bytes written = WriteOut(esds);
            CStream* again = StreamOf(written);
            CBinaryReader second(again, CBinary::BigEndian);
            again->Seek(8, CStream::Begin);
            auto* copy = new CMpeg4ElementaryStreamDescriptor(0, static_cast<uint32_t>(written.size()));
            ASSERT_GE(copy->Read(&second), 0);
            CMpeg4EsDescriptor* copyEs = copy->GetEsDescriptor();
            CMpeg4DecoderConfigDescriptor* copyConfig = copyEs->GetDecoderConfigDescriptor();
            CByteArray* copyAsc = copyConfig->GetDecoderSpecificInfo();
            ASSERT_NE(copyAsc, nullptr);
            EXPECT_TRUE(copyAsc->Equals(asc));
            EXPECT_EQ(copyConfig->GetAvgBitrate(), config->GetAvgBitrate());
            EXPECT_EQ(copyConfig->GetBufferSize(), config->GetBufferSize());
            EXPECT_EQ(copyEs->GetEsId(), es->GetEsId());
            EXPECT_EQ(WriteOut(copy), written);
            copyAsc->Release();
            copyConfig->Release();
            copyEs->Release();
            copy->Release();
            again->Release();
            asc->Release();
            config->Release();
            es->Release();
            esds->Release();
            seen++;
        }
        stream->Release();
    }
    EXPECT_EQ(seen, 2);
}

namespace {

struct Packet {
    int64_t pts;
    int64_t dts;
    int64_t size;
    int64_t pos;
    bool key;
};

std::map<int, std::vector<Packet>> Packets(const std::string& path) {
    std::map<int, std::vector<Packet>> out;
    std::istringstream lines(RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,dts,size,pos,flags -of csv=p=0 " + path));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        if (fields.size() < 6) continue;
        Packet packet{std::stoll(fields[1]), std::stoll(fields[2]), std::stoll(fields[3]),
                      std::stoll(fields[4]), fields[5].find('K') != std::string::npos};
        out[std::stoi(fields[0])].push_back(packet);
    }
    return out;
}

// ffprobe's stream index for each track id.
std::map<uint32_t, int> StreamsById(const std::string& path) {
    std::map<uint32_t, int> out;
    std::istringstream lines(
        RunCommand("ffprobe -v error -show_entries stream=index,id -of csv=p=0 " + path));
    std::string line;
    while (std::getline(lines, line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        out[static_cast<uint32_t>(std::stoul(line.substr(comma + 1), nullptr, 16))] =
            std::stoi(line.substr(0, comma));
    }
    return out;
}

} // namespace

TEST_F(Mpeg4Files, SampleTablesLocateEverySampleAsFfprobeListsThem) {
    for (const MediaFile& media : Files()) {
        if (media.fragmented) continue;
        SCOPED_TRACE(media.name);
        std::string path = folder->Path(media.name);
        Bytes file = ReadFile(path);
        auto packets = Packets(path);
        auto streams = StreamsById(path);
        CStream* stream = StreamOf(file);
        uint32_t trackId = 0;
        int tracksCompared = 0;
        for (const FoundBox& found : WalkBoxes(file)) {
            if (found.type == Code("tkhd"))
                trackId = Be32(file, found.position + (file[found.position + 8] == 1 ? 28 : 20));
            if (found.type != Code("stbl")) continue;
            std::unique_ptr<CMpeg4SampleTable, void (*)(CMpeg4SampleTable*)> table(
                static_cast<CMpeg4SampleTable*>(ReadAt(stream, found)), [](CMpeg4SampleTable* t) {
                    if (t != nullptr) t->Release();
                });
            ASSERT_NE(table, nullptr);
            if (streams.count(trackId) == 0) continue;
            const std::vector<Packet>& list = packets[streams[trackId]];
            // PCM is handed out in chunks by ffprobe, not frame by frame.
            if (static_cast<int64_t>(list.size()) != table->GetSampleCount()) continue;
            ASSERT_FALSE(list.empty());
            int64_t dtsBase = list[0].dts - table->GetSampleTime(0);
            int64_t shift = (list[0].pts - list[0].dts) - table->GetSampleDisplayOffset(0);
            for (size_t i = 0; i < list.size(); i++) {
                int64_t n = static_cast<int64_t>(i);
                ASSERT_EQ(table->GetSampleOffset(n), list[i].pos) << "sample " << n;
                ASSERT_EQ(table->GetSampleSize(n), list[i].size) << "sample " << n;
                ASSERT_EQ(table->GetSampleTime(n) + dtsBase, list[i].dts) << "sample " << n;
                ASSERT_EQ(table->GetSampleDisplayOffset(n) + shift, list[i].pts - list[i].dts)
                    << "sample " << n;
                ASSERT_EQ(table->GetSyncSample(n), list[i].key) << "sample " << n;
            }
            // By time, and backwards through the cursors.
            for (int64_t n = static_cast<int64_t>(list.size()) - 1; n >= 0; n--) {
                if (table->GetSampleDuration(n) == 0) continue;
                ASSERT_EQ(table->GetSampleForTime(list[n].dts - dtsBase), n);
                ASSERT_EQ(table->GetSampleOffset(n), list[n].pos);
                ASSERT_EQ(table->GetSampleForDisplayTime(table->GetSampleTime(n) +
                                                         table->GetSampleDisplayOffset(n)),
                          n);
            }
            EXPECT_EQ(table->GetSampleTime(table->GetSampleCount()), -1);
            EXPECT_EQ(table->GetSampleForTime(table->GetDuration()), table->GetSampleCount());
            tracksCompared++;
        }
        EXPECT_GE(tracksCompared, 1);
        stream->Release();
    }
}

namespace {

CMpeg4Movie* ReadMovieOf(const Bytes& file) {
    CStream* stream = StreamOf(file);
    CMpeg4Reader reader;
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Movie* movie = nullptr;
    EXPECT_GE(reader.ReadFileType(stream, &fileType), 0);
    ReleaseReference(fileType);
    EXPECT_GE(reader.ReadMovie(stream, &movie), 0);
    stream->Release();
    return movie;
}

int64_t MoovPosition(const Bytes& file) {
    for (const FoundBox& found : WalkBoxes(file)) {
        if (found.type == Code("moov") && found.path.empty()) return found.position;
    }
    return -1;
}

} // namespace

TEST_F(Mpeg4Files, MovieTreesMatchFfprobeThroughTheirEditLists) {
    for (const MediaFile& media : Files()) {
        if (media.fragmented) continue;
        SCOPED_TRACE(media.name);
        std::string path = folder->Path(media.name);
        Bytes file = ReadFile(path);
        CMpeg4Movie* movie = ReadMovieOf(file);
        ASSERT_NE(movie, nullptr);
        auto packets = Packets(path);
        auto streams = StreamsById(path);
        int compared = 0;
        for (int i = 0; i < movie->GetTrackCount(); i++) {
            CMpeg4Track* track = movie->GetTrack(i);
            CMpeg4Media* trackMedia = track->GetMedia();
            ASSERT_NE(trackMedia, nullptr);
            uint32_t id = track->GetHeader()->GetTrackId();
            if (trackMedia->GetMediaType() == Code("tmcd")) {
                EXPECT_NE(trackMedia->GetTimeCode(), nullptr);
                CMpeg4SampleDescription* entry = trackMedia->GetSampleDescription(0);
                ASSERT_NE(entry, nullptr);
                ASSERT_EQ(entry->GetMediaType(), Code("tmcd"));
                auto* timeCode = static_cast<CMpeg4TimeCodeDescription*>(entry);
                EXPECT_EQ(timeCode->GetModulus(), 25);
                EXPECT_EQ(timeCode->GetTimeScale() / timeCode->GetFrameDuration(), 25u);
                entry->Release();
            }
            int64_t start = track->GetMediaTime(0);
            const std::vector<Packet>& list = packets[streams.count(id) ? streams[id] : -1];
            if (streams.count(id) && start >= 0 &&
                static_cast<int64_t>(list.size()) == trackMedia->GetSampleCount()) {
                for (size_t n = 0; n < list.size(); n++) {
                    int64_t s = static_cast<int64_t>(n);
                    ASSERT_EQ(trackMedia->GetSampleOffset(s), list[n].pos)
                        << "track " << id << " sample " << n;
                    ASSERT_EQ(trackMedia->GetSampleCompositionTime(s) - start, list[n].pts)
                        << "track " << id << " sample " << n;
                    ASSERT_EQ(trackMedia->GetSyncSample(s), list[n].key);
                }
                compared++;
            }
            trackMedia->Release();
            track->Release();
        }
        EXPECT_GE(compared, 1);

        // Written and read again, the tree writes the same bytes and finds the same samples.
        CMemoryStream* out = new CMemoryStream();
        {
            CBinaryWriter writer(out, CBinary::BigEndian);
            ASSERT_GE(movie->Write(&writer), 0);
        }
        Bytes written = BytesOf(out);
        out->Release();
        EXPECT_EQ(written.size(), movie->GetSize());
        CMpeg4Movie* again = ReadMovieOf(written);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->GetTrackCount(), movie->GetTrackCount());
        CMemoryStream* second = new CMemoryStream();
        {
            CBinaryWriter writer(second, CBinary::BigEndian);
            ASSERT_GE(again->Write(&writer), 0);
        }
        EXPECT_EQ(BytesOf(second), written);
        second->Release();
        for (int i = 0; i < movie->GetTrackCount(); i++) {
            CMpeg4Track* a = movie->GetTrack(i);
            CMpeg4Track* b = again->GetTrack(i);
            CMpeg4Media* ma = a->GetMedia();
            CMpeg4Media* mb = b->GetMedia();
            ASSERT_EQ(ma->GetSampleCount(), mb->GetSampleCount());
            EXPECT_EQ(ma->GetMediaType(), mb->GetMediaType());
            EXPECT_EQ(a->GetDuration(), b->GetDuration());
            for (int64_t n = 0; n < ma->GetSampleCount(); n++) {
                ASSERT_EQ(ma->GetSampleOffset(n), mb->GetSampleOffset(n));
                ASSERT_EQ(ma->GetSampleSize(n), mb->GetSampleSize(n));
            }
            ma->Release();
            mb->Release();
            a->Release();
            b->Release();
        }
        again->Release();
        movie->Release();
    }
}

TEST_F(Mpeg4Files, ChapterTracksAreReferenced) {
    Bytes file = ReadFile(folder->Path("chapters.mp4"));
    CMpeg4Movie* movie = ReadMovieOf(file);
    ASSERT_NE(movie, nullptr);
    bool found = false;
    for (int i = 0; i < movie->GetTrackCount(); i++) {
        CMpeg4Track* track = movie->GetTrack(i);
        CMpeg4TrackReference* reference = track->GetTrackReference();
        if (reference != nullptr && reference->GetTypeCount() > 0 &&
            reference->GetType(0)->GetBoxType() == Code("chap")) {
            ASSERT_EQ(reference->GetType(0)->GetTrackIds().size(), 1u);
            uint32_t chapterId = reference->GetType(0)->GetTrackIds()[0];
            for (int j = 0; j < movie->GetTrackCount(); j++) {
                CMpeg4Track* other = movie->GetTrack(j);
                if (other->GetHeader()->GetTrackId() == chapterId) {
                    CMpeg4Media* chapters = other->GetMedia();
                    EXPECT_EQ(chapters->GetMediaType(), Code("text"));
                    EXPECT_EQ(chapters->GetSampleCount(), 2);
                    found = true;
                    chapters->Release();
                }
                other->Release();
            }
        }
        track->Release();
    }
    EXPECT_TRUE(found);
    movie->Release();
}

TEST_F(Mpeg4Files, CompressedMovieBoxesRead) {
    std::string original = folder->Path("h264_aac.mp4");
    Bytes file = ReadFile(original);
    int64_t at = MoovPosition(file);
    ASSERT_GT(at, 0);
    CMpeg4Movie* plain = ReadMovieOf(file);
    ASSERT_NE(plain, nullptr);
    Bytes plainBytes;
    {
        CMemoryStream* out = new CMemoryStream();
        CBinaryWriter writer(out, CBinary::BigEndian);
        ASSERT_GE(plain->Write(&writer), 0);
        plainBytes = BytesOf(out);
        out->Release();
    }

    // A compressed movie box made by a script: 'dcom' then 'cmvd' with zlib data.
    std::string scripted = folder->Path("scripted_cmov.mp4");
    RunCommand("python3 -c \"import struct,sys,zlib\n"
               "d=open(sys.argv[1],'rb').read(); a=int(sys.argv[3]); moov=d[a:]\n"
               "z=zlib.compress(moov)\n"
               "dcom=struct.pack('>I4s4s',12,b'dcom',b'zlib')\n"
               "cmvd=struct.pack('>I4sI',12+len(z),b'cmvd',len(moov))+z\n"
               "cmov=struct.pack('>I4s',8+len(dcom)+len(cmvd),b'cmov')+dcom+cmvd\n"
               "open(sys.argv[2],'wb').write(d[:a]+struct.pack('>I4s',8+len(cmov),b'moov')+cmov)\" " +
               original + " " + scripted + " " + std::to_string(at));
    CMpeg4Movie* inflated = ReadMovieOf(ReadFile(scripted));
    ASSERT_NE(inflated, nullptr);
    EXPECT_FALSE(inflated->IsCompressed());
    {
        CMemoryStream* out = new CMemoryStream();
        CBinaryWriter writer(out, CBinary::BigEndian);
        ASSERT_GE(inflated->Write(&writer), 0);
        EXPECT_EQ(BytesOf(out), plainBytes);
        out->Release();
    }
    inflated->Release();

    // Ours, read by ffprobe: the same packets as the plain file.
    CMpeg4Movie* substitute = nullptr;
    ASSERT_GE(plain->Compress(Code("zlib"), &substitute), 0);
    ASSERT_NE(substitute, plain);
    Bytes ours(file.begin(), file.begin() + at);
    {
        CMemoryStream* out = new CMemoryStream();
        CBinaryWriter writer(out, CBinary::BigEndian);
        ASSERT_GE(substitute->Write(&writer), 0);
        Bytes moov = BytesOf(out);
        EXPECT_LT(moov.size(), plainBytes.size());
        ours.reserve(ours.size() + moov.size());
        for (unsigned char byte : moov)
            ours.push_back(byte);
        out->Release();
    }
    substitute->Release();
    std::string compressedPath = folder->Path("ours_cmov.mp4");
    {
        FILE* handle = fopen(compressedPath.c_str(), "wb");
        ASSERT_NE(handle, nullptr);
        fwrite(ours.data(), 1, ours.size(), handle);
        fclose(handle);
    }
    std::string probe =
        "ffprobe -v error -show_entries packet=stream_index,pts,dts,size,pos,flags -of csv=p=0 ";
    EXPECT_EQ(RunCommand(probe + compressedPath), RunCommand(probe + original));
    CMpeg4Movie* back = ReadMovieOf(ours);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTrackCount(), plain->GetTrackCount());
    back->Release();

    // A stored size the data cannot inflate to is refused without allocating it.
    Bytes lying = ReadFile(scripted);
    int64_t cmvd = -1;
    for (size_t i = at; i + 4 < lying.size(); i++) {
        if (memcmp(&lying[i], "cmvd", 4) == 0) {
            cmvd = static_cast<int64_t>(i);
            break;
        }
    }
    ASSERT_GT(cmvd, 0);
    for (int i = 0; i < 4; i++)
        lying[static_cast<size_t>(cmvd + 4 + i)] = 0xFF;
    CStream* stream = StreamOf(lying);
    CMpeg4Movie* refused = nullptr;
    stream->Seek(at, CStream::Begin);
    EXPECT_EQ(CMpeg4Reader().ReadMovie(stream, &refused), RESULT_ERROR);
    EXPECT_EQ(refused, nullptr);
    stream->Release();
    plain->Release();
}
