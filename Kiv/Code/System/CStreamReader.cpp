#include "CStreamReader.h"

#include "CEncoding.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "ObjectReferences.h"

#include <cstring>
#include <memory>
#include <new>

namespace Orvelle::Kiv {

CStreamReader::CStreamReader(CStream* stream)
    : stream(AddReference(stream)), encoding(AddReference(CEncoding::UTF8)) {}

CStreamReader::~CStreamReader() {
    ReleaseReference(stream);
    ReleaseReference(encoding);
}

CString* CStreamReader::Read(int count) {
    if (count < 0 || stream == nullptr) return nullptr;
    // Read into memory of our own: a stream that shares its storage with an
    // array cannot do so past its end and would leave the array's bytes unset.
    const std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[count > 0 ? count : 1]);
    if (bytes == nullptr) return nullptr;
    const int got = stream->Read(bytes.get(), count);
    if (got < 0) return nullptr;
    return encoding->GetString(bytes.get(), got < count ? got : count);
}

CString* CStreamReader::ReadLine() {
    if (stream == nullptr) return nullptr;
    // A memory stream's line is found where it lies, when it is one the byte
    // loop below would read whole: no carriage return in it and shorter than
    // the limit. Any other takes the loop.
    if (stream->GetType() == FourCharCode("mems")) {
        auto* memory = static_cast<CMemoryStream*>(stream);
        const unsigned char* data = memory->GetData();
        const int64_t length = memory->GetLength();
        const int64_t position = memory->GetPosition();
        if (data != nullptr && position >= 0 && position <= length) {
            if (position == length) return nullptr;
            const auto left = static_cast<size_t>(length - position);
            const size_t scan = left < size_t(MaxLineLength) ? left : size_t(MaxLineLength);
            const unsigned char* from = data + position;
            const auto* feed = static_cast<const unsigned char*>(memchr(from, '\n', scan));
            const size_t count = feed != nullptr ? static_cast<size_t>(feed - from) : scan;
            if ((feed != nullptr || count == left) && memchr(from, '\r', count) == nullptr) {
                memory->Seek(position + static_cast<int64_t>(count) + (feed != nullptr ? 1 : 0),
                             CStream::Begin);
                return encoding->GetString(from, static_cast<int>(count));
            }
        }
    }
    unsigned char line[MaxLineLength];
    int length = 0;
    for (;;) {
        const int byte = stream->ReadByte();
        if (byte < 0) {
            // The end (or a failed read) after a last line without its line feed.
            if (length == 0) return nullptr;
            break;
        }
        if (byte == '\r') continue;
        if (byte == '\n') break;
        line[length++] = static_cast<unsigned char>(byte);
        if (length == MaxLineLength) break;
    }
    return encoding->GetString(line, length);
}

int CStreamReader::Close() {
    if (stream == nullptr) return 0;
    const int result = stream->Close();
    ReleaseReference(stream);
    stream = nullptr;
    return result;
}

} // namespace Orvelle::Kiv
