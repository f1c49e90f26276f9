#include "Media/Mpeg4/CMpeg4Movie.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4HandlerReference.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4SampleTable.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Mpeg4/COffsetStream.h"
#include "Result.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace Orvelle::Kiv {

namespace {

// value × to / from, truncating; 0 for a zero scale.
int64_t Scale(int64_t value, uint32_t to, uint32_t from) {
    if (from == 0) return 0;
    return static_cast<int64_t>(static_cast<__int128>(value) * to / from);
}

// (to × value + from / 2) / from; the value unchanged for a zero scale.
uint64_t Rescale(uint64_t value, uint32_t to, uint32_t from) {
    if (from == 0) return value;
    return static_cast<uint64_t>((static_cast<unsigned __int128>(to) * value + from / 2) / from);
}

template <typename T> void Swap(T*& slot, T* value) {
    ReleaseReference(slot);
    slot = value;
}

// A child that does not read fails its container, unless the container can
// do without it: then it is taken out of its slot here and passed over.
bool LeaveOut(CMpeg4Box*, uint32_t, int64_t, int) {
    return false;
}

// Descriptive metadata of a movie or track that does not read (the ISO form
// of 'meta', a version word before its children, where the QuickTime form is
// read) holds no media: it is left out rather than failing the movie.
template <typename Owner>
bool LeaveOutMetadata(Owner* owner, const char* name, uint32_t type, int64_t at, int result) {
    if (type != FourCharCode("meta")) return false;
    Console::SystemLog(2, "%s::Read: 'meta' at %lld does not read (%d), passed over\n", name,
                       static_cast<long long>(at), result);
    owner->SetMetadata(nullptr);
    return true;
}

bool LeaveOut(CMpeg4Movie* movie, uint32_t type, int64_t at, int result) {
    return LeaveOutMetadata(movie, "CMpeg4Movie", type, at, result);
}

bool LeaveOut(CMpeg4Track* track, uint32_t type, int64_t at, int result) {
    return LeaveOutMetadata(track, "CMpeg4Track", type, at, result);
}

// Walks the children of a container to its extent; handle answers the box
// for a type (already swapped into its slot) or null to skip it.
template <typename Self, typename Handle> int ReadChildren(Self* self, CBinaryReader* reader, Handle handle) {
    while (reader->GetPosition() < self->GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        int result = CMpeg4Box::ReadChildHeader(reader, &at, &size, &type);
        if (result < 0) return result;
        CMpeg4Box* child = nullptr;
        if ((result = handle(at, size, type, &child)) < 0) return result;
        result = child != nullptr ? child->Read(reader) : CMpeg4SkipBox::Skip(at, size, type, reader);
        // Passed over from just behind its header, where a 64-bit size is read again.
        if (result < 0 && child != nullptr && LeaveOut(self, type, at, result) &&
            (result = reader->Seek(at + 8, CStream::Begin)) >= 0)
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        if (result < 0) return result;
    }
    return 0;
}

int OutOfSync(CBinaryReader* reader, CMpeg4Box* box, const char* name, int level) {
    int64_t difference = reader->GetPosition() - box->GetNextPosition();
    if (difference == 0) return 0;
    Console::SystemLog(level, "%s::Read: out of sync by %lld bytes\n", name,
                       static_cast<long long>(difference));
    return RESULT_ERROR;
}

// Deflate cannot expand data more than about 1032 times: a stored size
// beyond that cannot be real and is not allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

} // namespace

// --- dcom, cmvd, cmov ---

CMpeg4DataCompression::CMpeg4DataCompression() : CMpeg4FullBox(FourCharCode("dcom"), 0, 0) {}

CMpeg4DataCompression::CMpeg4DataCompression(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("dcom")) {}

// 'dcom' carries no version word: the code follows the header.
int CMpeg4DataCompression::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : reader->ReadFour(&code);
}

int CMpeg4DataCompression::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteFour(code);
}

CMpeg4CompressedMovieData::CMpeg4CompressedMovieData() : CMpeg4FullBox(FourCharCode("cmvd"), 0, 0) {}

CMpeg4CompressedMovieData::CMpeg4CompressedMovieData(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("cmvd")) {}

uint32_t CMpeg4CompressedMovieData::GetSize() {
    return CMpeg4Box::GetSize() + 4 + static_cast<uint32_t>(data.size());
}

void CMpeg4CompressedMovieData::SetCompressedData(const unsigned char* bytes, int count,
                                                  uint32_t uncompressed) {
    data.assign(bytes, bytes + std::max(count, 0));
    uncompressedSize = uncompressed;
}

// 'cmvd' carries no version word: the uncompressed size follows the header.
int CMpeg4CompressedMovieData::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0 || (result = reader->ReadInt32(&uncompressedSize)) < 0) return result;
    data.clear();
    int64_t rest = GetRemaining(reader);
    if (rest > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (rest > 0) {
        data.resize(static_cast<size_t>(rest));
        result = reader->ReadBytes(data.data(), static_cast<int>(rest));
    }
    return result;
}

int CMpeg4CompressedMovieData::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0 || (result = writer->WriteInt32(uncompressedSize)) < 0) return result;
    return data.empty() ? result : writer->WriteBytes(data.data(), static_cast<int>(data.size()));
}

CMpeg4CompressedMovie::CMpeg4CompressedMovie() : CMpeg4Box(FourCharCode("cmov")) {}

CMpeg4CompressedMovie::CMpeg4CompressedMovie(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("cmov")) {}

CMpeg4CompressedMovie::~CMpeg4CompressedMovie() {
    ReleaseReference(compression);
    ReleaseReference(data);
}

uint32_t CMpeg4CompressedMovie::GetSize() {
    return CMpeg4Box::GetSize() + (compression != nullptr ? compression->GetSize() : 0) +
           (data != nullptr ? data->GetSize() : 0);
}

int CMpeg4CompressedMovie::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        if (type == FourCharCode("dcom")) {
            Swap(compression, new CMpeg4DataCompression(at, size));
            *child = compression;
        } else if (type == FourCharCode("cmvd")) {
            Swap(data, new CMpeg4CompressedMovieData(at, size));
            *child = data;
        }
        return 0;
    });
    return result < 0 ? result : OutOfSync(reader, this, "CMpeg4CompressedMovie", 1);
}

int CMpeg4CompressedMovie::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (compression != nullptr && (result = compression->Write(writer)) < 0) return result;
    if (data != nullptr && (result = data->Write(writer)) < 0) return result;
    return result;
}

int CMpeg4CompressedMovie::Compress(uint32_t code, CMpeg4Movie* movie) {
    Swap(compression, new CMpeg4DataCompression());
    if (code != FourCharCode("zlib")) {
        char text[13];
        FourString::ToString(code, text);
        Console::SystemLog(1, "CMpeg4CompressedMovie::Compress: unsupported data compression '%s'\n", text);
        return RESULT_ERROR;
    }
    compression->SetCode(code);
    uint32_t size = movie->GetSize();
    CMemoryStream* buffer = new CMemoryStream(static_cast<int>(size));
    int result = 0;
    {
        CBinaryWriter writer(buffer, CBinary::BigEndian);
        // The movie's recorded position belongs to the file, not the buffer.
        int64_t kept = movie->GetPosition();
        result = movie->Write(&writer);
        movie->SetWrittenPosition(kept);
    }
    if (result >= 0) {
        uLongf packedSize = compressBound(size);
        std::vector<unsigned char> packed(packedSize);
        int status = compress(packed.data(), &packedSize, buffer->GetData(), size);
        if (status != Z_OK) {
            Console::SystemLog(1, "CMpeg4CompressedMovie::Compress: compress failed: %d, libz version: %s\n",
                               status, zlibVersion());
            result = RESULT_ERROR;
        } else {
            Swap(data, new CMpeg4CompressedMovieData());
            data->SetCompressedData(packed.data(), static_cast<int>(packedSize), size);
            result = 0;
        }
    }
    buffer->Release();
    return result;
}

int CMpeg4CompressedMovie::Decompress(CMpeg4Movie** out) {
    *out = nullptr;
    if (compression == nullptr || compression->GetCode() != FourCharCode("zlib")) return RESULT_NOT_SUPPORTED;
    if (data == nullptr || data->GetData().empty()) return RESULT_NULL_POINTER;
    uint32_t expected = data->GetUncompressedSize();
    const std::vector<unsigned char>& packed = data->GetData();
    if (expected > packed.size() * kMaxInflateRatio + 64) {
        Console::SystemLog(
            1, "CMpeg4CompressedMovie::Decompress: uncompressed size %u cannot come from %zu bytes\n",
            expected, packed.size());
        return RESULT_ERROR;
    }
    // Inflated in steps, so memory follows the bytes really produced rather
    // than the size the box claims; more than that size is an error too.
    std::vector<unsigned char> inflated;
    z_stream z{};
    int status = inflateInit(&z);
    if (status == Z_OK) {
        z.next_in = const_cast<unsigned char*>(packed.data());
        z.avail_in = static_cast<uInt>(packed.size());
        const size_t step = 1 << 16;
        do {
            size_t used = inflated.size();
            size_t room = std::min<size_t>(step, static_cast<size_t>(expected) + 1 - used);
            if (room == 0) {
                status = Z_BUF_ERROR;
                break;
            }
            inflated.resize(used + room);
            z.next_out = inflated.data() + used;
            z.avail_out = static_cast<uInt>(room);
            status = inflate(&z, Z_NO_FLUSH);
            inflated.resize(used + room - z.avail_out);
        } while (status == Z_OK);
        if (status == Z_STREAM_END && inflated.size() != expected) status = Z_DATA_ERROR;
        if (status == Z_STREAM_END) status = Z_OK;
        inflateEnd(&z);
    }
    if (status != Z_OK) {
        Console::SystemLog(1, "CMpeg4CompressedMovie::Decompress: uncompress failed: %d, libz version: %s\n",
                           status, zlibVersion());
        return RESULT_ERROR;
    }
    CMemoryStream* stream = new CMemoryStream(static_cast<int>(inflated.size()), inflated.data());
    int result = 0;
    {
        CBinaryReader reader(stream, CBinary::BigEndian);
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = reader.ReadInt32(&size)) >= 0 && size != expected) {
            Console::SystemLog(1, "CMpeg4CompressedMovie::Decompress: incorrect box size %ul, expected %ul\n",
                               size, expected);
            result = RESULT_ERROR;
        }
        if (result >= 0 && (result = reader.ReadFour(&type)) >= 0 && type != FourCharCode("moov")) {
            char text[13];
            FourString::ToString(type, text);
            Console::SystemLog(
                1, "CMpeg4CompressedMovie::Decompress: incorrect box type %s, expected 'moov'\n", text);
            result = RESULT_ERROR;
        }
        if (result >= 0) {
            auto* movie = new CMpeg4Movie(0, size);
            result = movie->Read(&reader);
            if (result >= 0) {
                *out = movie;
            } else {
                movie->Release();
            }
        }
    }
    stream->Release();
    return result;
}

// --- minf ---

CMpeg4MediaInformation::CMpeg4MediaInformation(CMpeg4Media* media, uint32_t handlerType)
    : CMpeg4Box(FourCharCode("minf")), media(media), dataInformation(new CMpeg4DataInformation()),
      sampleTable(new CMpeg4SampleTable(media)) {
    switch (handlerType) {
    case FourCharCode("vide"):
        mediaHeader = new CMpeg4VideoMediaHeader();
        break;
    case FourCharCode("soun"):
        mediaHeader = new CMpeg4SoundMediaHeader();
        break;
    case FourCharCode("tmcd"):
    case FourCharCode("clcp"):
        mediaHeader = new CMpeg4GenericMediaHeader();
        break;
    default:
        break;
    }
}

CMpeg4MediaInformation::CMpeg4MediaInformation(CMpeg4Media* media, int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("minf")), media(media) {}

CMpeg4MediaInformation::~CMpeg4MediaInformation() {
    ReleaseReference(mediaHeader);
    ReleaseReference(handler);
    ReleaseReference(dataInformation);
    ReleaseReference(sampleTable);
}

uint32_t CMpeg4MediaInformation::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    CMpeg4Box* parts[] = {mediaHeader, handler, dataInformation, sampleTable};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr) total += part->GetSize();
    }
    return total;
}

int CMpeg4MediaInformation::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        switch (type) {
        case FourCharCode("dinf"):
            Swap(dataInformation, new CMpeg4DataInformation(at, size));
            *child = dataInformation;
            break;
        case FourCharCode("vmhd"):
            Swap(mediaHeader, static_cast<CMpeg4Box*>(new CMpeg4VideoMediaHeader(at, size)));
            break;
        case FourCharCode("smhd"):
            Swap(mediaHeader, static_cast<CMpeg4Box*>(new CMpeg4SoundMediaHeader(at, size)));
            break;
        case FourCharCode("gmhd"):
            Swap(mediaHeader, static_cast<CMpeg4Box*>(new CMpeg4GenericMediaHeader(at, size)));
            break;
        case FourCharCode("nmhd"):
            Swap(mediaHeader, static_cast<CMpeg4Box*>(new CMpeg4NullMediaHeader(at, size)));
            break;
        case FourCharCode("stbl"):
            Swap(sampleTable, new CMpeg4SampleTable(media, at, size));
            *child = sampleTable;
            break;
        case FourCharCode("hdlr"):
            Swap(handler, new CMpeg4HandlerReference(at, size));
            *child = handler;
            break;
        default:
            break;
        }
        if (type == FourCharCode("vmhd") || type == FourCharCode("smhd") || type == FourCharCode("gmhd") ||
            type == FourCharCode("nmhd")) {
            *child = mediaHeader;
        }
        return 0;
    });
    if (result < 0) return result;
    return OutOfSync(reader, this, "CMpeg4MediaInformation", 2);
}

int CMpeg4MediaInformation::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    CMpeg4Box* parts[] = {mediaHeader, handler, dataInformation, sampleTable};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr && (result = part->Write(writer)) < 0) return result;
    }
    return result;
}

// --- gmhd, tmcd ---

CMpeg4TimeCode::CMpeg4TimeCode() : CMpeg4Box(FourCharCode("tmcd")), info(new CMpeg4TimeCodeMediaInfo()) {}

CMpeg4TimeCode::CMpeg4TimeCode(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("tmcd")) {}

CMpeg4TimeCode::~CMpeg4TimeCode() {
    ReleaseReference(info);
}

uint32_t CMpeg4TimeCode::GetSize() {
    return CMpeg4Box::GetSize() + (info != nullptr ? info->GetSize() : 0);
}

int CMpeg4TimeCode::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        if (type == FourCharCode("tcmi")) {
            Swap(info, new CMpeg4TimeCodeMediaInfo(at, size));
            *child = info;
        }
        return 0;
    });
    return result < 0 ? result : OutOfSync(reader, this, "CMpeg4TimeCode", 1);
}

int CMpeg4TimeCode::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 || info == nullptr ? result : info->Write(writer);
}

CMpeg4GenericMediaHeader::CMpeg4GenericMediaHeader()
    : CMpeg4Box(FourCharCode("gmhd")), info(new CMpeg4GenericMediaInfo()) {}

CMpeg4GenericMediaHeader::CMpeg4GenericMediaHeader(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("gmhd")) {}

CMpeg4GenericMediaHeader::~CMpeg4GenericMediaHeader() {
    ReleaseReference(info);
    ReleaseReference(timeCode);
}

uint32_t CMpeg4GenericMediaHeader::GetSize() {
    return CMpeg4Box::GetSize() + (info != nullptr ? info->GetSize() : 0) +
           (timeCode != nullptr ? timeCode->GetSize() : 0);
}

void CMpeg4GenericMediaHeader::SetTimeCode(CMpeg4TimeCode* value) {
    Swap(timeCode, AddReference(value));
}

int CMpeg4GenericMediaHeader::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        if (type == FourCharCode("gmin")) {
            Swap(info, new CMpeg4GenericMediaInfo(at, size));
            *child = info;
        } else if (type == FourCharCode("tmcd")) {
            Swap(timeCode, new CMpeg4TimeCode(at, size));
            *child = timeCode;
        }
        return 0;
    });
    return result < 0 ? result : OutOfSync(reader, this, "CMpeg4GenericMediaHeader", 2);
}

int CMpeg4GenericMediaHeader::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (info != nullptr && (result = info->Write(writer)) < 0) return result;
    if (timeCode != nullptr && (result = timeCode->Write(writer)) < 0) return result;
    return result;
}

// --- mdia ---

CMpeg4Media::CMpeg4Media(CMpeg4Track* track, uint32_t handlerType, uint32_t timeScale)
    : CMpeg4Box(FourCharCode("mdia")), track(track), header(new CMpeg4MediaHeader(timeScale)),
      handler(new CMpeg4HandlerReference(handlerType)),
      information(new CMpeg4MediaInformation(this, handlerType)) {}

CMpeg4Media::CMpeg4Media(CMpeg4Track* track, int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("mdia")), track(track) {}

CMpeg4Media::~CMpeg4Media() {
    ReleaseReference(header);
    ReleaseReference(handler);
    ReleaseReference(information);
}

uint32_t CMpeg4Media::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    if (header != nullptr) total += header->GetSize();
    if (handler != nullptr) total += handler->GetSize();
    if (information != nullptr) total += information->GetSize();
    return total;
}

int CMpeg4Media::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    // The media information waits until the handler type is known.
    std::vector<unsigned char> deferred;
    int64_t deferredAt = -1;
    uint32_t deferredSize = 0;
    int deferredHeader = 8;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("hdlr")) {
            Swap(handler, new CMpeg4HandlerReference(at, size));
            result = handler->Read(reader);
        } else if (type == FourCharCode("mdhd")) {
            Swap(header, new CMpeg4MediaHeader(at, size));
            result = header->Read(reader);
        } else if (type == FourCharCode("minf")) {
            // A 64-bit size puts the payload after 16 header bytes; a size of
            // 0 leaves the box its header only.
            uint64_t total = size;
            deferredHeader = 8;
            if (size == 1) {
                if ((result = reader->ReadInt64(&total)) < 0) return result;
                deferredHeader = 16;
            }
            if (size != 0 &&
                (total < static_cast<uint64_t>(deferredHeader) || total - deferredHeader > 0x7FFFFFF0ull)) {
                return RESULT_ERROR;
            }
            int64_t payload = size == 0 ? 0 : static_cast<int64_t>(total) - deferredHeader;
            int64_t available = reader->GetLength() - reader->GetPosition();
            if (available >= 0 && payload > available) return RESULT_END_OF_STREAM;
            deferred.assign(static_cast<size_t>(payload), 0);
            if (payload > 0 && (result = reader->ReadBytes(deferred.data(), static_cast<int>(payload))) < 0) {
                return result;
            }
            deferredAt = at;
            deferredSize = size == 1 ? 8 + static_cast<uint32_t>(payload) : size;
        } else {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        }
        if (result < 0) return result;
    }
    int64_t difference = reader->GetPosition() - GetNextPosition();
    if (difference > 0) {
        Console::SystemLog(2, "CMpeg4Media::Read: out of sync by %lld bytes\n",
                           static_cast<long long>(difference));
        return RESULT_ERROR;
    }
    if (deferredAt < 0) return 0;
    CMemoryStream* memory = new CMemoryStream(static_cast<int>(deferred.size()), deferred.data());
    COffsetStream* shifted = new COffsetStream(memory, deferredAt + deferredHeader);
    {
        CBinaryReader inner(shifted, CBinary::BigEndian);
        // Parsed as a box whose header has just been read at its true position.
        auto* parsed = new CMpeg4MediaInformation(this, deferredAt, deferredSize == 0 ? 0 : deferredSize);
        if (deferredHeader == 16) {
            parsed->Release();
            parsed =
                new CMpeg4MediaInformation(this, deferredAt + 8, static_cast<uint32_t>(deferred.size() + 8));
        }
        result = parsed->Read(&inner);
        if (result >= 0) {
            Swap(information, parsed);
        } else {
            parsed->Release();
        }
    }
    shifted->Release();
    memory->Release();
    return result;
}

int CMpeg4Media::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (header != nullptr && (result = header->Write(writer)) < 0) return result;
    if (handler != nullptr && (result = handler->Write(writer)) < 0) return result;
    if (information != nullptr && (result = information->Write(writer)) < 0) return result;
    return result;
}

uint32_t CMpeg4Media::GetTimeScale() const {
    return header != nullptr ? header->GetTimeScale() : 0;
}

uint64_t CMpeg4Media::GetDuration() const {
    return header != nullptr ? header->GetDuration() : 0;
}

uint16_t CMpeg4Media::GetLanguage() const {
    return header != nullptr ? header->GetLanguage() : 0;
}

void CMpeg4Media::SetLanguage(uint16_t value) {
    if (header != nullptr) header->SetLanguage(value);
}

uint32_t CMpeg4Media::GetMediaType() const {
    if (handler != nullptr) return handler->GetHandlerType();
    if (information != nullptr && information->GetHandler() != nullptr) {
        return information->GetHandler()->GetHandlerType();
    }
    return 0;
}

CMpeg4SampleTable* CMpeg4Media::GetSampleTable() const {
    return information != nullptr ? information->GetSampleTable() : nullptr;
}

void CMpeg4Media::SetDuration(int64_t d) {
    CMpeg4SampleTable* table = GetSampleTable();
    if (table == nullptr || header == nullptr) return;
    table->SetDuration(d);
    header->SetDuration(static_cast<uint64_t>(table->GetDuration()));
}

CMpeg4DataReference* CMpeg4Media::GetDataReference(int index) const {
    if (information == nullptr || information->GetDataInformation() == nullptr) return nullptr;
    return information->GetDataInformation()->GetDataReference(index);
}

int CMpeg4Media::AddDataReference(CMpeg4DataReference* reference) {
    if (information == nullptr || information->GetDataInformation() == nullptr) return RESULT_BAD_ORDER_ERROR;
    return information->GetDataInformation()->AddDataReference(reference);
}

#define TABLE_OR(value)                                                                                      \
    CMpeg4SampleTable* table = GetSampleTable();                                                             \
    if (table == nullptr) return value

int64_t CMpeg4Media::GetSampleCount() const {
    TABLE_OR(0);
    return table->GetSampleCount();
}
int CMpeg4Media::GetSampleDescriptionCount() const {
    TABLE_OR(0);
    return table->GetSampleDescriptionCount();
}
CMpeg4SampleDescription* CMpeg4Media::GetSampleDescription(int index) const {
    TABLE_OR(nullptr);
    return table->GetSampleDescription(index);
}
uint32_t CMpeg4Media::GetSampleDuration() const {
    TABLE_OR(0);
    return table->GetSampleDuration();
}
uint32_t CMpeg4Media::GetSampleDuration(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleDuration(n);
}
int32_t CMpeg4Media::GetSampleDisplayOffset(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleDisplayOffset(n);
}
bool CMpeg4Media::GetSyncSample(int64_t n) const {
    TABLE_OR(false);
    return table->GetSyncSample(n);
}
uint8_t CMpeg4Media::GetSampleDependencyFlags(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleDependencyFlags(n);
}
int64_t CMpeg4Media::GetSampleOffset(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleOffset(n);
}
uint32_t CMpeg4Media::GetSampleSize(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleSize(n);
}
int64_t CMpeg4Media::GetSampleTime(int64_t n) const {
    TABLE_OR(-1);
    return table->GetSampleTime(n);
}
int64_t CMpeg4Media::GetSampleCompositionTime(int64_t n) const {
    TABLE_OR(-1);
    return table->GetSampleTime(n) + table->GetSampleDisplayOffset(n);
}
int64_t CMpeg4Media::GetSampleForTime(int64_t t) const {
    TABLE_OR(-1);
    return table->GetSampleForTime(t);
}
int64_t CMpeg4Media::GetSampleForDisplayTime(int64_t t) const {
    TABLE_OR(-1);
    return table->GetSampleForDisplayTime(t);
}
uint32_t CMpeg4Media::GetSampleDescriptionIndex(int64_t n) const {
    TABLE_OR(0);
    return table->GetSampleDescriptionIndex(n);
}
int64_t CMpeg4Media::GetNextDiscontiguousSample(int64_t n) const {
    TABLE_OR(0);
    return table->GetNextDiscontiguousSample(n);
}
int64_t CMpeg4Media::GetSampleRunEnd(int64_t n) const {
    TABLE_OR(n + 1);
    return table->GetSampleRunEnd(n);
}
uint32_t CMpeg4Media::GetAverageBitRate() const {
    TABLE_OR(0);
    return table->GetAverageBitRate(GetTimeScale());
}
uint32_t CMpeg4Media::GetMaximumBitRate() const {
    TABLE_OR(0);
    return table->GetMaximumBitRate(GetTimeScale());
}
int CMpeg4Media::AddSampleDescription(CMpeg4SampleDescription* description) {
    TABLE_OR(RESULT_BAD_ORDER_ERROR);
    return table->AddSampleDescription(description);
}
int CMpeg4Media::AddSampleDependencyTable() {
    TABLE_OR(RESULT_BAD_ORDER_ERROR);
    return table->AddSampleDependencyTable();
}
int32_t CMpeg4Media::AdjustCompositionOffsets() {
    TABLE_OR(0);
    return table->AdjustCompositionOffsets();
}

#undef TABLE_OR

int CMpeg4Media::AddSampleReferences(uint32_t count, uint64_t offset, uint32_t size, uint32_t duration,
                                     int32_t compositionOffset, uint8_t flags, uint32_t descriptionIndex) {
    if (size == 0) return 0;
    CMpeg4SampleTable* table = GetSampleTable();
    if (table == nullptr || header == nullptr) return RESULT_BAD_ORDER_ERROR;
    header->SetDuration(header->GetDuration() + static_cast<uint64_t>(count) * duration);
    return table->AddSampleReferences(count, offset, size, duration, compositionOffset, flags,
                                      descriptionIndex);
}

CMpeg4GenericMediaInfo* CMpeg4Media::GetGenericMediaInfo() const {
    if (information == nullptr || information->GetMediaHeader() == nullptr) return nullptr;
    if (information->GetMediaHeader()->GetBoxType() != FourCharCode("gmhd")) return nullptr;
    return static_cast<CMpeg4GenericMediaHeader*>(information->GetMediaHeader())->GetInfo();
}

CMpeg4TimeCode* CMpeg4Media::GetTimeCode() const {
    if (GetMediaType() != FourCharCode("tmcd") || information == nullptr) return nullptr;
    CMpeg4Box* mediaHeader = information->GetMediaHeader();
    if (mediaHeader == nullptr || mediaHeader->GetBoxType() != FourCharCode("gmhd")) return nullptr;
    return static_cast<CMpeg4GenericMediaHeader*>(mediaHeader)->GetTimeCode();
}

int CMpeg4Media::SetTimeCode(CMpeg4TimeCode* timeCode) {
    if (GetMediaType() != FourCharCode("tmcd") || information == nullptr) return RESULT_NOT_SUPPORTED;
    CMpeg4Box* mediaHeader = information->GetMediaHeader();
    if (mediaHeader == nullptr || mediaHeader->GetBoxType() != FourCharCode("gmhd"))
        return RESULT_NOT_SUPPORTED;
    static_cast<CMpeg4GenericMediaHeader*>(mediaHeader)->SetTimeCode(timeCode);
    return 0;
}

// --- trak ---

CMpeg4Track::CMpeg4Track(CMpeg4Movie* movie, uint32_t trackId)
    : CMpeg4Box(FourCharCode("trak")), movie(movie), header(new CMpeg4TrackHeader(trackId)) {}

CMpeg4Track::CMpeg4Track(CMpeg4Movie* movie, int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("trak")), movie(movie) {}

CMpeg4Track::~CMpeg4Track() {
    ReleaseReference(header);
    ReleaseReference(reference);
    ReleaseReference(load);
    ReleaseReference(aperture);
    ReleaseReference(edits);
    ReleaseReference(media);
    ReleaseReference(userData);
    ReleaseReference(metadata);
}

uint32_t CMpeg4Track::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    CMpeg4Box* parts[] = {header, reference, load, aperture, edits, media, userData, metadata};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr) total += part->GetSize();
    }
    return total;
}

int CMpeg4Track::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        switch (type) {
        case FourCharCode("edts"):
            Swap(edits, new CMpeg4Edits(at, size)), *child = edits;
            break;
        case FourCharCode("load"):
            Swap(load, new CMpeg4AppleTrackLoadSettings(at, size)), *child = load;
            break;
        case FourCharCode("mdia"):
            Swap(media, new CMpeg4Media(this, at, size)), *child = media;
            break;
        case FourCharCode("meta"):
            Swap(metadata, new CMpeg4Metadata(at, size)), *child = metadata;
            break;
        case FourCharCode("tapt"):
            Swap(aperture, new CMpeg4AppleTrackApertureMode(at, size)), *child = aperture;
            break;
        case FourCharCode("tkhd"):
            Swap(header, new CMpeg4TrackHeader(at, size)), *child = header;
            break;
        case FourCharCode("tref"):
            Swap(reference, new CMpeg4TrackReference(at, size)), *child = reference;
            break;
        case FourCharCode("udta"):
            Swap(userData, new CMpeg4UserData(at, size)), *child = userData;
            break;
        default:
            break;
        }
        return 0;
    });
    return result < 0 ? result : OutOfSync(reader, this, "CMpeg4Track", 1);
}

int CMpeg4Track::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    CMpeg4Box* parts[] = {header, reference, load, aperture, edits, media, userData, metadata};
    for (CMpeg4Box* part : parts) {
        if (part != nullptr && (result = part->Write(writer)) < 0) return result;
    }
    return result;
}

uint32_t CMpeg4Track::MovieTimeScale() const {
    return movie != nullptr ? movie->GetTimeScale() : 0;
}

bool CMpeg4Track::GetEnabled() const {
    return header != nullptr && (header->GetFlags() & 1) != 0;
}

void CMpeg4Track::SetEnabled(bool value) {
    if (header != nullptr) header->SetFlags(value ? header->GetFlags() | 1 : header->GetFlags() & ~1u);
}

int32_t* CMpeg4Track::GetMatrix() {
    return header != nullptr ? header->GetMatrix() : nullptr;
}

void CMpeg4Track::SetWidth(uint32_t pixels) {
    if (header != nullptr) header->SetWidth(pixels);
}

void CMpeg4Track::SetHeight(uint32_t pixels) {
    if (header != nullptr) header->SetHeight(pixels);
}

void CMpeg4Track::SetVolume(int16_t value) {
    if (header != nullptr) header->SetVolume(value);
}

void CMpeg4Track::SetLayer(int16_t value) {
    if (header != nullptr) header->SetLayer(value);
}

uint64_t CMpeg4Track::GetDuration() const {
    if (edits != nullptr && edits->GetEditList() != nullptr) {
        uint64_t sum = edits->GetEditList()->GetDuration();
        if (sum != 0) return sum;
    }
    return header != nullptr ? header->GetDuration() : 0;
}

void CMpeg4Track::SetDuration(uint64_t d) {
    if (header != nullptr) header->SetDuration(d);
    if (media != nullptr)
        media->SetDuration(Scale(static_cast<int64_t>(d), media->GetTimeScale(), MovieTimeScale()));
    if (edits != nullptr) edits->SetDuration(d);
}

void CMpeg4Track::SetMovieTimeScale(uint32_t timeScale) {
    uint32_t old = MovieTimeScale();
    if (header != nullptr) header->SetDuration(Rescale(header->GetDuration(), timeScale, old));
    if (edits != nullptr && edits->GetEditList() != nullptr)
        edits->GetEditList()->SetMovieTimeScale(timeScale, old);
}

void CMpeg4Track::SetLoadSettings(CMpeg4AppleTrackLoadSettings* settings) {
    Swap(load, AddReference(settings));
}

void CMpeg4Track::SetApertureMode(CMpeg4AppleTrackApertureMode* mode) {
    Swap(aperture, AddReference(mode));
}

CMpeg4UserData* CMpeg4Track::GetUserData() const {
    return AddReference(userData);
}

CMpeg4Metadata* CMpeg4Track::GetMetadata() const {
    return AddReference(metadata);
}

void CMpeg4Track::SetMetadata(CMpeg4Metadata* value) {
    Swap(metadata, AddReference(value));
}

CMpeg4EditList* CMpeg4Track::GetEditList() const {
    return edits != nullptr ? AddReference(edits->GetEditList()) : nullptr;
}

CMpeg4Media* CMpeg4Track::NewMedia(uint32_t handlerType, uint32_t timeScale) {
    Swap(media, new CMpeg4Media(this, handlerType, timeScale));
    return AddReference(media);
}

int CMpeg4Track::AddMediaSamples(int64_t mediaTime, uint32_t count, uint32_t duration, bool newEdit) {
    if (media == nullptr) return RESULT_BAD_ORDER_ERROR;
    uint32_t movieScale = MovieTimeScale();
    uint32_t mediaScale = media->GetTimeScale();
    if (header != nullptr) header->AddMediaSamples(count, duration, movieScale, mediaScale);
    if (edits == nullptr) edits = new CMpeg4Edits();
    return edits->GetEditList()->AddMediaSamples(mediaTime, count, duration, newEdit, movieScale, mediaScale);
}

int64_t CMpeg4Track::GetMediaTime(int64_t t) const {
    uint32_t movieScale = MovieTimeScale();
    uint32_t mediaScale = media != nullptr ? media->GetTimeScale() : 0;
    CMpeg4EditList* list = edits != nullptr ? edits->GetEditList() : nullptr;
    if (list == nullptr || list->GetEditCount() == 0) return Scale(t, mediaScale, movieScale);
    const std::vector<CMpeg4EditList::Entry>& entries = list->Entries();
    size_t index = 0;
    while (index < entries.size() && t >= static_cast<int64_t>(entries[index].segmentDuration)) {
        t -= static_cast<int64_t>(entries[index].segmentDuration);
        index++;
    }
    // Past the list, the excess counts from the last entry's media start.
    const CMpeg4EditList::Entry& entry = entries[std::min(index, entries.size() - 1)];
    if (entry.mediaTime < 0) return -1;
    return entry.mediaTime + Scale(t, mediaScale, movieScale);
}

int CMpeg4Track::AdjustCompositionOffsets() {
    int32_t amount = media != nullptr ? media->AdjustCompositionOffsets() : 0;
    CMpeg4EditList* list = edits != nullptr ? edits->GetEditList() : nullptr;
    if (list == nullptr) return RESULT_ERROR;
    list->ShiftMediaTimes(amount);
    return 0;
}

// --- moov ---

CMpeg4Movie::CMpeg4Movie(uint32_t timeScale)
    : CMpeg4Box(FourCharCode("moov")), header(new CMpeg4MovieHeader(timeScale)) {}

CMpeg4Movie::CMpeg4Movie(int64_t position, uint32_t size) : CMpeg4Box(position, size, FourCharCode("moov")) {}

CMpeg4Movie::~CMpeg4Movie() {
    ReleaseReference(path);
    ReleaseReference(compressed);
    ReleaseReference(header);
    for (CMpeg4Track* track : tracks)
        track->Release();
    ReleaseReference(extends);
    ReleaseReference(userData);
    ReleaseReference(metadata);
}

uint32_t CMpeg4Movie::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    if (compressed != nullptr) total += compressed->GetSize();
    if (header != nullptr) total += header->GetSize();
    for (CMpeg4Track* track : tracks)
        total += track->GetSize();
    if (extends != nullptr) total += extends->GetSize();
    if (userData != nullptr) total += userData->GetSize();
    if (metadata != nullptr) total += metadata->GetSize();
    return total;
}

int CMpeg4Movie::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    result = ReadChildren(this, reader, [this](int64_t at, uint32_t size, uint32_t type, CMpeg4Box** child) {
        switch (type) {
        case FourCharCode("cmov"):
            Swap(compressed, new CMpeg4CompressedMovie(at, size)), *child = compressed;
            break;
        case FourCharCode("meta"):
            Swap(metadata, new CMpeg4Metadata(at, size)), *child = metadata;
            break;
        case FourCharCode("mvex"):
            Swap(extends, new CMpeg4MovieExtends(at, size)), *child = extends;
            break;
        case FourCharCode("mvhd"):
            Swap(header, new CMpeg4MovieHeader(at, size)), *child = header;
            break;
        case FourCharCode("udta"):
            Swap(userData, new CMpeg4UserData(at, size)), *child = userData;
            break;
        case FourCharCode("trak"):
            if (static_cast<int>(tracks.size()) >= MAX_MPEG4_TRACKS) {
                Console::SystemLog(1, "CMpeg4Movie::Read: MAX_MPEG4_TRACKS exceeded\n");
                return RESULT_ARRAY_FULL;
            }
            tracks.push_back(new CMpeg4Track(this, at, size));
            *child = tracks.back();
            break;
        default:
            break;
        }
        return 0;
    });
    return result < 0 ? result : OutOfSync(reader, this, "CMpeg4Movie", 1);
}

int CMpeg4Movie::Write(CBinaryWriter* writer) {
    if (header != nullptr) {
        uint64_t longest = 0;
        for (CMpeg4Track* track : tracks)
            longest = std::max(longest, track->GetDuration());
        header->SetDuration(longest);
    }
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (compressed != nullptr && (result = compressed->Write(writer)) < 0) return result;
    if (header != nullptr && (result = header->Write(writer)) < 0) return result;
    for (CMpeg4Track* track : tracks) {
        if ((result = track->Write(writer)) < 0) return result;
    }
    if (extends != nullptr && (result = extends->Write(writer)) < 0) return result;
    if (userData != nullptr && (result = userData->Write(writer)) < 0) return result;
    if (metadata != nullptr && (result = metadata->Write(writer)) < 0) return result;
    return result;
}

void CMpeg4Movie::SetPath(CString* value) {
    Swap(path, AddReference(value));
    if (path == nullptr) return;
    std::string text = path->GetChars() != nullptr ? path->GetChars() : "";
    size_t slash = text.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    for (CMpeg4Track* track : tracks) {
        CMpeg4Media* media = track->GetMedia();
        if (media == nullptr) continue;
        for (int i = 0;; i++) {
            CMpeg4DataReference* reference = media->GetDataReference(i);
            if (reference == nullptr) break;
            if (reference->GetBoxType() == FourCharCode("alis")) {
                static_cast<CMpeg4AppleAliasDataReference*>(reference)->SetMovieDirectory(directory);
            }
            reference->Release();
        }
        media->Release();
    }
}

uint32_t CMpeg4Movie::GetTimeScale() const {
    return header != nullptr ? header->GetTimeScale() : 0;
}

void CMpeg4Movie::SetTimeScale(uint32_t timeScale) {
    for (CMpeg4Track* track : tracks)
        track->SetMovieTimeScale(timeScale);
    if (header == nullptr) return;
    header->SetDuration(Rescale(header->GetDuration(), timeScale, header->GetTimeScale()));
    header->SetTimeScale(timeScale);
}

CMpeg4Track* CMpeg4Movie::GetTrack(int index) const {
    if (index < 0 || index >= GetTrackCount()) return nullptr;
    return AddReference(tracks[static_cast<size_t>(index)]);
}

CMpeg4Track* CMpeg4Movie::NewTrack() {
    if (static_cast<int>(tracks.size()) >= MAX_MPEG4_TRACKS || header == nullptr) return nullptr;
    uint32_t id = header->GetNextTrackId();
    header->SetNextTrackId(id + 1);
    tracks.push_back(new CMpeg4Track(this, id));
    return AddReference(tracks.back());
}

CString* CMpeg4Movie::GetPath() const {
    return AddReference(path);
}

CMpeg4UserData* CMpeg4Movie::GetUserData() const {
    return AddReference(userData);
}

CMpeg4Metadata* CMpeg4Movie::GetMetadata() const {
    return AddReference(metadata);
}

void CMpeg4Movie::SetUserData(CMpeg4UserData* value) {
    Swap(userData, AddReference(value));
}

void CMpeg4Movie::SetMetadata(CMpeg4Metadata* value) {
    Swap(metadata, AddReference(value));
}

int CMpeg4Movie::Compress(uint32_t code, CMpeg4Movie** out) {
    *out = nullptr;
    if (code == 0) {
        *out = AddReference(this);
        return 0;
    }
    auto* substitute = new CMpeg4Movie(position, 0);
    substitute->compressed = new CMpeg4CompressedMovie();
    int result = substitute->compressed->Compress(code, this);
    if (result < 0) {
        substitute->Release();
        return result;
    }
    *out = substitute;
    return 0;
}

int CMpeg4Movie::Decompress(CMpeg4Movie** out) {
    *out = nullptr;
    if (compressed == nullptr) {
        *out = AddReference(this);
        return 0;
    }
    return compressed->Decompress(out);
}

} // namespace Orvelle::Kiv
