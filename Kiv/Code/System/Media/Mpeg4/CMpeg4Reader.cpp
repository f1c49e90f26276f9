#include "Media/Mpeg4/CMpeg4Reader.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// A free-space box whose size is below its own header still has that header
// in the file; writers have left such boxes, and what follows it is intact.
bool SkipShortFreeBox(uint32_t size, uint32_t type, int64_t position, CBinaryReader& reader, int& result) {
    if (size < 2 || size >= 8) return false;
    if (type != FourCharCode("free") && type != FourCharCode("skip") && type != FourCharCode("wide"))
        return false;
    Console::SystemLog(2, "CMpeg4Reader: '%s' box of size %u passed over as a bare header\n",
                       FourString(type).c_str(), size);
    result = reader.Seek(position + 8, CStream::Begin);
    return true;
}

} // namespace

CMpeg4Reader::CMpeg4Reader() : CObject(0) {}

CMpeg4Reader::~CMpeg4Reader() = default;

int CMpeg4Reader::ReadFileType(CStream* stream, CMpeg4FileType** fileType) {
    if (fileType == nullptr) return RESULT_ARGUMENT_NULL;
    *fileType = nullptr;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    CBinaryReader reader(stream, CBinary::BigEndian);
    for (;;) {
        int64_t position = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        int result = CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type);
        if (result < 0) return result;
        if (size == 0) return 0;
        if (type == FourCharCode("ftyp")) {
            CMpeg4FileType* box = new CMpeg4FileType(position, size);
            *fileType = box;
            return box->Read(&reader);
        }
        if (type == FourCharCode("mdat") || type == FourCharCode("moof") || type == FourCharCode("moov")) {
            result = reader.Seek(-8, CStream::Current);
            const char name[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                                  static_cast<char>(type >> 8), static_cast<char>(type), 0};
            Console::SystemLog(2, "CMpeg4Reader::ReadFileType: search terminated by '%s'\n", name);
            return result;
        }
        if (!SkipShortFreeBox(size, type, position, reader, result))
            result = CMpeg4SkipBox::Skip(position, size, type, &reader);
        if (result < 0) return result;
    }
}

int CMpeg4Reader::ReadMovie(CStream* stream, CMpeg4Movie** movie) {
    if (movie == nullptr) return RESULT_ARGUMENT_NULL;
    *movie = nullptr;
    if (stream == nullptr) return RESULT_NULL_POINTER;
    CBinaryReader reader(stream, CBinary::BigEndian);
    for (;;) {
        int64_t position = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        int result = CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type);
        if (result < 0) return result;
        if (size == 0) return 0;
        if (type != FourCharCode("moov")) {
            if (!SkipShortFreeBox(size, type, position, reader, result))
                result = CMpeg4SkipBox::Skip(position, size, type, &reader);
            if (result < 0) return result;
            continue;
        }
        CMpeg4Movie* read = new CMpeg4Movie(position, size);
        result = read->Read(&reader);
        if (result >= 0) result = read->Decompress(movie);
        read->Release();
        return result;
    }
}

} // namespace Orvelle::Kiv
