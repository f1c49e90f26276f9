// Feeds arbitrary bytes to the box reader as a file: the top-level scan, then
// every box of a kind the library reads, nested or not. A box that reads
// must write, read back and write again to the same bytes.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"
#include "Media/Mpeg4/CMpeg4HandlerReference.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleTable.h"
#include "Media/Mpeg4/CMpeg4SampleTables.h"
#include "ObjectReferences.h"
#include "fuzz/PlainScheduling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

#define Check(condition) CheckAt(condition, __LINE__, box)

void CheckAt(bool condition, int line, CMpeg4Box* box) {
    if (condition) return;
    uint32_t type = box != nullptr ? box->GetBoxType() : 0;
    fprintf(stderr, "round trip failed at line %d for '%c%c%c%c'\n", line, static_cast<char>(type >> 24),
            static_cast<char>(type >> 16), static_cast<char>(type >> 8), static_cast<char>(type));
    abort();
}

CMpeg4Box* Make(uint32_t type, int64_t position, uint32_t size) {
    switch (type) {
    case FourCharCode("ftyp"):
        return new CMpeg4FileType(position, size);
    case FourCharCode("stbl"):
        return new CMpeg4SampleTable(nullptr, position, size);
    case FourCharCode("stts"):
        return new CMpeg4TimeToSample(position, size);
    case FourCharCode("ctts"):
        return new CMpeg4CompositionOffset(position, size);
    case FourCharCode("stss"):
        return new CMpeg4SyncSample(position, size);
    case FourCharCode("sdtp"):
        return new CMpeg4SampleDependencyType(position, size);
    case FourCharCode("stsz"):
        return new CMpeg4SampleSize(position, size);
    case FourCharCode("stsc"):
        return new CMpeg4SampleToChunk(position, size);
    case FourCharCode("stco"):
    case FourCharCode("co64"):
        return new CMpeg4ChunkOffset(position, size, type);
    case FourCharCode("dinf"):
        return new CMpeg4DataInformation(position, size);
    case FourCharCode("hdlr"):
        return new CMpeg4HandlerReference(position, size);
    case FourCharCode("esds"):
        return new CMpeg4ElementaryStreamDescriptor(position, size);
    case FourCharCode("moov"):
        return new CMpeg4Movie(position, size);
    case FourCharCode("trak"):
        return new CMpeg4Track(nullptr, position, size);
    case FourCharCode("mdia"):
        return new CMpeg4Media(nullptr, position, size);
    case FourCharCode("minf"):
        return new CMpeg4MediaInformation(nullptr, position, size);
    case FourCharCode("udta"):
        return new CMpeg4UserData(position, size);
    case FourCharCode("meta"):
        return new CMpeg4Metadata(position, size);
    case FourCharCode("wave"):
        return new CMpeg4AppleAudioDecompressionParams(position, size);
    case FourCharCode("chan"):
        return new CMpeg4AppleAudioChannelLayout(position, size);
    case FourCharCode("tapt"):
        return new CMpeg4AppleTrackApertureMode(position, size);
    case FourCharCode("colr"):
        return new CMpeg4AppleColorInformation(position, size);
    case FourCharCode("ARES"):
        return new CMpeg4AvidResolution(position, size);
    case FourCharCode("alis"):
        return new CMpeg4AppleAliasDataReference(position, size);
    case FourCharCode("hndl"):
        return new CMpeg4AppleHandleDataReference(position, size);
    case FourCharCode("cmov"):
        return new CMpeg4CompressedMovie(position, size);
    case FourCharCode("tcmi"):
        return new CMpeg4TimeCodeMediaInfo(position, size);
    case FourCharCode("stsd"): {
        // Entries of every kind, whatever media the box sits in.
        static const uint32_t kinds[] = {FourCharCode("vide"), FourCharCode("soun"), FourCharCode("tmcd"),
                                         FourCharCode("clcp")};
        auto* descriptions = new CMpeg4SampleDescriptions(nullptr, position, size);
        descriptions->SetHandlerType(kinds[static_cast<uint64_t>(position) % 4]);
        return descriptions;
    }
    default:
        return nullptr;
    }
}

std::vector<unsigned char> WriteOut(CMpeg4Box* box, bool* ok) {
    CMemoryStream* out = new CMemoryStream();
    {
        CBinaryWriter writer(out, CBinary::BigEndian);
        *ok = box->Write(&writer) >= 0;
    }
    std::vector<unsigned char> bytes(out->GetData(), out->GetData() + out->GetLength());
    out->Release();
    return bytes;
}

// Reads what a box wrote and checks that it writes the same bytes again.
void RoundTrip(CMpeg4Box* box) {
    bool ok = false;
    std::vector<unsigned char> first = WriteOut(box, &ok);
    if (!ok || first.size() < 8) return;
    Check(first.size() == box->GetSize() || box->GetSize() == 1);
    CMemoryStream* stream = new CMemoryStream(static_cast<int>(first.size()), first.data());
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        uint32_t size = 0;
        uint32_t type = 0;
        reader.ReadInt32(&size);
        reader.ReadFour(&type);
        CMpeg4Box* again = Make(box->GetBoxType(), 0, size);
        if (again != nullptr && box->GetBoxType() == FourCharCode("stsd")) {
            static_cast<CMpeg4SampleDescriptions*>(again)->SetHandlerType(
                static_cast<CMpeg4SampleDescriptions*>(box)->GetHandlerType());
        }
        if (again != nullptr) {
            Check(again->Read(&reader) >= 0);
            std::vector<unsigned char> second = WriteOut(again, &ok);
            if (getenv("MPEG4_FUZZ_DUMP") != nullptr && second != first) {
                for (unsigned char byte : first)
                    fprintf(stderr, "%02x", byte);
                fprintf(stderr, "\n");
                for (unsigned char byte : second)
                    fprintf(stderr, "%02x", byte);
                fprintf(stderr, "\n");
            }
            Check(ok && second == first);
            again->Release();
        }
    }
    stream->Release();
}

// Reads every box in [start, end) at the reader, descending into every box
// as if it were a container, so nested kinds are reached wherever they sit.
void Walk(CStream* stream, int64_t start, int64_t end, int depth) {
    if (depth > 8) return;
    CBinaryReader reader(stream, CBinary::BigEndian);
    int64_t at = start;
    for (int boxes = 0; at + 8 <= end && boxes < 256; boxes++) {
        if (stream->Seek(at, CStream::Begin) < 0) return;
        int64_t position = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if (CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type) < 0) return;
        CMpeg4Box* box = Make(type, position, size);
        if (box != nullptr) {
            if (box->Read(&reader) >= 0) RoundTrip(box);
            box->Release();
        }
        int64_t next = size == 0 ? end : position + size;
        if (size == 1) return;
        if (size >= 8 && next <= end) Walk(stream, position + 8, next, depth + 1);
        if (size < 8 || next <= at) return;
        at = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    CMemoryStream* stream = new CMemoryStream(static_cast<int>(size), const_cast<unsigned char*>(data));
    CMpeg4Reader* scanner = new CMpeg4Reader();
    CMpeg4FileType* fileType = nullptr;
    scanner->ReadFileType(stream, &fileType);
    ReleaseReference(fileType);
    // The whole movie as the file readers take it, inflated when compressed,
    // then queried sample by sample.
    CMpeg4Movie* movie = nullptr;
    stream->Seek(0, CStream::Begin);
    if (scanner->ReadMovie(stream, &movie) >= 0 && movie != nullptr) {
        for (int i = 0; i < movie->GetTrackCount(); i++) {
            CMpeg4Track* track = movie->GetTrack(i);
            CMpeg4Media* media = track->GetMedia();
            track->GetMediaTime(0);
            track->GetDuration();
            if (media != nullptr) {
                int64_t count = std::min<int64_t>(media->GetSampleCount(), 4096);
                for (int64_t n = 0; n < count; n++) {
                    media->GetSampleOffset(n);
                    media->GetSampleSize(n);
                    media->GetSampleCompositionTime(n);
                    media->GetSyncSample(n);
                }
                media->GetSampleForDisplayTime(1000);
                media->Release();
            }
            track->Release();
        }
        RoundTrip(movie);
        movie->Release();
    }
    scanner->Release();
    Walk(stream, 0, static_cast<int64_t>(size), 0);
    stream->Release();
    return 0;
}
