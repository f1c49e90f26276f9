#include "Media/Avi/CAviReader.h"

#include "CBinaryReader.h"
#include "CList.h"
#include "Console.h"
#include "Media/Avi/CAviIndex.h"
#include "Media/Avi/CAviMovie.h"
#include "Media/Avi/CAviStream.h"
#include "Media/ByteReads.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

int SeekTo(CBinaryReader* reader, long long position) {
    const int result = reader->Seek(position, CStream::Begin);
    return result < 0 ? result : 0;
}

template <typename T> void Hold(T*& field, T* value) {
    AddReference(value);
    ReleaseReference(field);
    field = value;
}

// Whether the code at position is the one wanted. A position beyond the end
// of the file holds no chunk: no match rather than a failure.
int CodeAt(CBinaryReader* reader, long long position, uint32_t wanted, bool& matches) {
    matches = false;
    const long long length = reader->GetLength();
    if (position < 0 || (length >= 0 && position + 4 > length)) return 0;
    int result = SeekTo(reader, position);
    if (result < 0) return result;
    uint32_t code = 0;
    result = reader->ReadFour(&code);
    if (result == RESULT_END_OF_STREAM) return 0;
    if (result < 0) return result;
    matches = code == wanted;
    return 0;
}

} // namespace

// --- header list ---

CAviHeaderList::CAviHeaderList(long long position, unsigned size)
    : CAviList(position, FourCharCode("LIST"), size, FourCharCode("hdrl")),
      streamHeaderLists(new CList<CAviStreamHeaderList>()) {}

CAviHeaderList::~CAviHeaderList() {
    ReleaseReference(mainHeader);
    streamHeaderLists->Release();
}

CAviHeader* CAviHeaderList::GetMainHeader() const {
    return AddReference(mainHeader);
}

int CAviHeaderList::GetStreamHeaderListCount() const {
    return streamHeaderLists->GetCount();
}

CAviStreamHeaderList* CAviHeaderList::GetStreamHeaderList(int index) const {
    return streamHeaderLists->Get(index);
}

int CAviHeaderList::ReadChild(CBinaryReader* reader, long long at, unsigned childId, unsigned childSize) {
    if (childId == FourCharCode("avih")) {
        RObject<CAviHeader> header(new CAviHeader(at, childSize));
        Hold(mainHeader, header.ObjectPointer());
        const int result = header->Read(reader);
        return result < 0 ? result : 0;
    }
    if (childId != FourCharCode("LIST")) return CAviList::ReadChild(reader, at, childId, childSize);
    uint32_t type = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if (type != FourCharCode("strl")) {
        RObject<CAviList> list(new CAviList(at, childId, childSize, type));
        return ReadAndKeep(reader, list);
    }
    RObject<CAviStreamHeaderList> stream(new CAviStreamHeaderList(at, childSize));
    if ((result = stream->Read(reader)) < 0) return result;
    return streamHeaderLists->Add(stream) < 0 ? RESULT_ERROR : 0;
}

// --- RIFF ---

CAviRiff::CAviRiff(long long position, unsigned size, unsigned formType)
    : CAviList(position, FourCharCode("RIFF"), size, formType), indexes(new CList<CAviIndex>()) {}

CAviRiff::~CAviRiff() {
    ReleaseReference(headerList);
    ReleaseReference(movieList);
    indexes->Release();
}

CAviHeaderList* CAviRiff::GetHeaderList() const {
    return AddReference(headerList);
}

CAviMovieList* CAviRiff::GetMovieList() const {
    return AddReference(movieList);
}

CList<CAviIndex>* CAviRiff::GetIndexes() const {
    return AddReference(indexes);
}

int CAviRiff::ReadChild(CBinaryReader* reader, long long at, unsigned childId, unsigned childSize) {
    if (childId == FourCharCode("idx1")) {
        RObject<CAviIndex> index(new CAviIndex(at, childSize));
        const int result = index->Read(reader);
        if (result < 0) return result;
        return indexes->Add(index) < 0 ? RESULT_ERROR : 0;
    }
    if (childId != FourCharCode("LIST")) return CAviList::ReadChild(reader, at, childId, childSize);
    uint32_t type = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if (type == FourCharCode("movi")) {
        // The media data is found through the indexes; it is passed over in one seek.
        RObject<CAviMovieList> movie(new CAviMovieList(at, childSize));
        Hold(movieList, movie.ObjectPointer());
        const long long remaining = ByteReads::Remaining(reader);
        const long long end = reader->GetPosition() + remaining;
        if (remaining >= 0 && movie->GetNextPosition() > end) return IndexCutMovie(reader, end);
        return SeekTo(reader, movie->GetNextPosition());
    }
    if (type == FourCharCode("hdrl")) {
        RObject<CAviHeaderList> header(new CAviHeaderList(at, childSize));
        Hold(headerList, header.ObjectPointer());
        result = header->Read(reader);
        return result < 0 ? result : 0;
    }
    RObject<CAviList> list(new CAviList(at, childId, childSize, type));
    return ReadAndKeep(reader, list);
}

int CAviRiff::Read(CBinaryReader* reader) {
    int result = CAviList::Read(reader);
    // A cut file ends in the movie list: nothing follows to read.
    if (cut) return result == RESULT_END_OF_STREAM ? 0 : result;
    if (result < 0) return result;
    if (movieList != nullptr) {
        indexes->ResetCursor();
        while (indexes->MoveCursor()) {
            RObject<CAviIndex> index;
            if ((result = indexes->GetCursor()->GetCurrent(index)) < 0) return result;
            if ((result = DecideOffset(reader, index)) < 0) return result;
        }
    }
    return SeekTo(reader, GetNextPosition());
}

int CAviRiff::IndexCutMovie(CBinaryReader* reader, long long end) {
    cut = true;
    Console::SystemLog(2, "CAviRiff::Read: the file ends inside its movie list: its chunks are indexed\n");
    RObject<CAviIndex> index(new CAviIndex(end, 0));
    // Every stream chunk ('00dc', '01wb' ...) that the file holds whole, in file order, by its
    // file position; a list ('rec ') is stepped into, other chunks passed over.
    long long at = reader->GetPosition();
    while (at + CAviChunk::HeaderSize <= end) {
        uint32_t id = 0;
        uint32_t size = 0;
        int result = SeekTo(reader, at);
        if (result >= 0) result = reader->ReadFour(&id);
        if (result >= 0) result = reader->ReadInt32(&size);
        if (result < 0) break;
        if (id == FourCharCode("LIST")) {
            at += CAviChunk::HeaderSize + 4;
            continue;
        }
        const long long next = at + CAviChunk::HeaderSize + size + (size & 1);
        // An entry holds a 32-bit position: a cut beyond 4 GB keeps what lies before.
        if (at + CAviChunk::HeaderSize + size > end || at > static_cast<long long>(UINT32_MAX)) break;
        const auto digit = [](uint32_t c) { return c >= '0' && c <= '9'; };
        if (digit(id >> 24) && digit(id >> 16 & 0xFF)) {
            // No index tells which pictures are key frames: every chunk counts as one.
            unsigned char raw[16];
            const uint32_t fields[4] = {id, CAviIndexEntry::KeyFrameFlag, static_cast<uint32_t>(at), size};
            for (int i = 0; i < 4; ++i)
                for (int b = 0; b < 4; ++b)
                    raw[i * 4 + b] =
                        static_cast<unsigned char>(i == 0 ? fields[i] >> (24 - 8 * b) : fields[i] >> (8 * b));
            index->AddEntry(raw);
        }
        at = next;
    }
    if (indexes->Add(index) < 0) return RESULT_ERROR;
    return RESULT_END_OF_STREAM;
}

int CAviRiff::DecideOffset(CBinaryReader* reader, CAviIndex* index) {
    // The position of the 'movi' list type, from which relative offsets count.
    const long long movie = movieList->GetPosition() + CAviChunk::HeaderSize;
    for (const AviIndexRecord& entry : index->GetRecords()) {
        int result = 0;
        bool matches = false;
        if ((result = CodeAt(reader, entry.offset, entry.chunkId, matches)) < 0) return result;
        if (matches) return 0;
        if ((result = CodeAt(reader, movie + entry.offset, entry.chunkId, matches)) < 0) return result;
        if (matches) return index->SetOffset(movie);
    }
    return 0;
}

int CAviRiff::GetIndexEntries(int stream, CList<CAviIndexEntry>* list) const {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < indexes->GetCount(); i++) {
        RObject<CAviIndex> index(indexes->Get(i));
        const int result = index->GetIndexEntries(stream, list);
        if (result < 0) return result;
    }
    return 0;
}

void CAviRiff::GetSampleEntries(int stream, std::vector<AviSampleEntry>& list) const {
    for (int i = 0; i < indexes->GetCount(); i++) {
        RObject<CAviIndex> index(indexes->Get(i));
        index->GetSampleEntries(stream, list);
    }
}

// --- reader ---

CAviReader::CAviReader() : CObject(FourCharCode("avir")), riffs(new CList<CAviRiff>()) {}

CAviReader::~CAviReader() {
    riffs->Release();
}

int CAviReader::ReadIndex(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBinaryReader> reader(new CBinaryReader(stream));
    for (;;) {
        const long long at = reader->GetPosition();
        uint32_t code = 0;
        if (reader->ReadFour(&code) < 0 || code != FourCharCode("RIFF")) break;
        uint32_t size = 0;
        uint32_t form = 0;
        int result = reader->ReadInt32(&size);
        if (result >= 0) result = reader->ReadFour(&form);
        if (result < 0) return result;
        if (form != FourCharCode("AVI ") && form != FourCharCode("AVIX")) {
            Console::SystemLog(1, "CAviReader::ReadIndex: RIFF form '%c%c%c%c' is not AVI\n",
                               static_cast<char>(form >> 24), static_cast<char>(form >> 16),
                               static_cast<char>(form >> 8), static_cast<char>(form));
            return RESULT_FORMAT_ERROR;
        }
        RObject<CAviRiff> riff(new CAviRiff(at, size, form));
        if ((result = riff->Read(reader)) < 0) return result;
        if (riffs->Add(riff) < 0) return RESULT_ERROR;
    }
    return riffs->GetCount() > 0 ? 0 : RESULT_FORMAT_ERROR;
}

int CAviReader::GetRiffCount() const {
    return riffs->GetCount();
}

bool CAviReader::IsCut() const {
    for (int i = 0; i < riffs->GetCount(); i++) {
        RObject<CAviRiff> riff(riffs->Get(i));
        if (riff != nullptr && riff->IsCut()) return true;
    }
    return false;
}

CAviRiff* CAviReader::GetRiff(int index) const {
    return riffs->Get(index);
}

CAviHeader* CAviReader::GetMainHeader() const {
    for (int i = 0; i < riffs->GetCount(); i++) {
        RObject<CAviRiff> riff(riffs->Get(i));
        RObject<CAviHeaderList> header(riff->GetHeaderList());
        if (header == nullptr) continue;
        if (CAviHeader* main = header->GetMainHeader()) return main;
    }
    return nullptr;
}

CAviStreamHeaderList* CAviReader::GetStreamHeaderList(int stream) const {
    if (stream < 0) return nullptr;
    for (int i = 0; i < riffs->GetCount(); i++) {
        RObject<CAviRiff> riff(riffs->Get(i));
        RObject<CAviHeaderList> header(riff->GetHeaderList());
        if (header == nullptr) continue;
        if (stream < header->GetStreamHeaderListCount()) return header->GetStreamHeaderList(stream);
        stream -= header->GetStreamHeaderListCount();
    }
    return nullptr;
}

int CAviReader::GetStreamIndexEntries(int stream, CList<CAviIndexEntry>*& entries) const {
    entries = new CList<CAviIndexEntry>();
    for (int i = 0; i < riffs->GetCount(); i++) {
        RObject<CAviRiff> riff(riffs->Get(i));
        const int result = riff->GetIndexEntries(stream, entries);
        if (result < 0) return result;
    }
    return 0;
}

std::vector<AviSampleEntry> CAviReader::GetStreamSampleEntries(int stream) const {
    std::vector<AviSampleEntry> entries;
    for (int i = 0; i < riffs->GetCount(); i++) {
        RObject<CAviRiff> riff(riffs->Get(i));
        riff->GetSampleEntries(stream, entries);
    }
    return entries;
}

} // namespace Orvelle::Kiv
