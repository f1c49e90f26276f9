#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <filesystem>

namespace Orvelle::Kiv {

namespace {

uint16_t Be16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A length byte followed by at most capacity - 1 bytes of text.
std::string Pascal(const unsigned char* p, int capacity) {
    int length = std::min<int>(p[0], capacity - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length));
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A 16-bit character count, then UTF-16BE characters (at most 1023 are taken).
std::string Utf16(const std::vector<unsigned char>& data) {
    std::string out;
    if (data.size() < 2) return out;
    size_t count = std::min<size_t>({Be16(data.data()), (data.size() - 2) / 2, 1023});
    for (size_t i = 0; i < count; i++) {
        uint32_t c = Be16(&data[2 + 2 * i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
            uint32_t low = Be16(&data[2 + 2 * (i + 1)]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i++;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

// --- alias record ---

CMpeg4AppleAliasRecord::CMpeg4AppleAliasRecord() : CObject(0) {}

int CMpeg4AppleAliasRecord::Read(const unsigned char* bytes, int length) {
    records.clear();
    if (bytes == nullptr || length < 150) return RESULT_END_OF_STREAM;
    userType = Be32(bytes);
    version = Be16(bytes + 6);
    kind = Be16(bytes + 8);
    volumeName = Pascal(bytes + 10, 28);
    fileName = Pascal(bytes + 50, 64);
    int at = 150;
    while (at + 4 <= length && static_cast<int>(records.size()) < MaxExtendedRecords) {
        int tag = static_cast<int16_t>(Be16(bytes + at));
        int size = Be16(bytes + at + 2);
        if (tag == -1) break;
        at += 4;
        int padded = (size + 1) & ~1;
        if (at + size > length) break;
        records.push_back({tag, std::vector<unsigned char>(bytes + at, bytes + at + size)});
        at += padded;
    }
    Console::SystemLog(4, "CMpeg4AppleAliasRecord::Read: volume '%s' target '%s'\n", GetVolumeName().c_str(),
                       GetTargetName().c_str());
    for (const Record& record : records) {
        std::string text;
        GetExtendedInfo(record.tag, &text);
        Console::SystemLog(4, "CMpeg4AppleAliasRecord::Read: extended info: %d '%s'\n", record.tag,
                           text.c_str());
    }
    return 0;
}

bool CMpeg4AppleAliasRecord::GetExtendedInfo(int tag, std::string* text) const {
    for (const Record& record : records) {
        if (record.tag != tag) continue;
        switch (tag) {
        case 0:
        case 2:
        case 18:
        case 19:
            *text = std::string(record.data.begin(), record.data.end());
            return true;
        case 14:
        case 15:
            *text = Utf16(record.data);
            return true;
        default:
            return false;
        }
    }
    return false;
}

bool CMpeg4AppleAliasRecord::GetExtendedInfo(int index, int* tag, std::string* text) const {
    if (index < 0 || index >= static_cast<int>(records.size())) return false;
    *tag = records[static_cast<size_t>(index)].tag;
    return GetExtendedInfo(*tag, text);
}

std::string CMpeg4AppleAliasRecord::GetTargetName() const {
    std::string text;
    return GetExtendedInfo(14, &text) ? text : fileName;
}

std::string CMpeg4AppleAliasRecord::GetVolumeName() const {
    std::string text;
    return GetExtendedInfo(15, &text) ? text : volumeName;
}

// --- alis ---

CMpeg4AppleAliasDataReference::CMpeg4AppleAliasDataReference(const unsigned char* bytes, size_t length)
    : CMpeg4DataReference(FourCharCode("alis"), 0, bytes == nullptr ? 1 : 0) {
    if (bytes != nullptr && length > 0) alias.assign(bytes, bytes + length);
}

CMpeg4AppleAliasDataReference::CMpeg4AppleAliasDataReference(int64_t position, uint32_t size)
    : CMpeg4DataReference(position, size, FourCharCode("alis")) {}

CMpeg4AppleAliasDataReference::~CMpeg4AppleAliasDataReference() {
    ReleaseReference(stream);
}

uint32_t CMpeg4AppleAliasDataReference::GetSize() {
    return CMpeg4FullBox::GetSize() + static_cast<uint32_t>(alias.size());
}

int CMpeg4AppleAliasDataReference::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    alias.clear();
    int64_t rest = GetRemaining(reader);
    if (rest > 0) {
        alias.resize(static_cast<size_t>(rest));
        result = reader->ReadBytes(alias.data(), static_cast<int>(rest));
    }
    return result;
}

int CMpeg4AppleAliasDataReference::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0 || alias.empty()) return result;
    return writer->WriteBytes(alias.data(), static_cast<int>(alias.size()));
}

int CMpeg4AppleAliasDataReference::TryOpen(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Console::SystemLog(4, "CMpeg4AppleAliasDataReference::OpenFile: target '%s' does not exist\n",
                           path.c_str());
        return 1;
    }
    Console::SystemLog(4, "CMpeg4AppleAliasDataReference::OpenFile: target '%s'\n", path.c_str());
    return CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream);
}

int CMpeg4AppleAliasDataReference::OpenAlias() {
    if (stream != nullptr) return 0;
    if (alias.empty()) {
        Console::SystemLog(1, "CMpeg4AppleAliasDataReference::OpenFile: missing alias record\n");
        return RESULT_NOT_SUPPORTED;
    }
    CMpeg4AppleAliasRecord* record = new CMpeg4AppleAliasRecord();
    int result = record->Read(alias.data(), static_cast<int>(alias.size()));
    if (result >= 0 && record->GetKind() == 1) {
        Console::SystemLog(1, "CMpeg4AppleAliasDataReference::OpenFile: alias is a directory\n");
        result = RESULT_UNEXPECTED;
    }
    if (result < 0) {
        record->Release();
        return result;
    }
    std::string directory =
        movieDirectory.empty() || movieDirectory.back() == '/' ? movieDirectory : movieDirectory + "/";
    std::string target = record->GetTargetName();
    std::string text;
    std::vector<std::string> tries;
    tries.push_back(directory + target);
    if (record->GetExtendedInfo(0, &text)) tries.push_back(directory + text + "/" + target);
    std::string mount;
    if (record->GetExtendedInfo(19, &mount) && record->GetExtendedInfo(18, &text))
        tries.push_back(mount + text);
    if (record->GetExtendedInfo(2, &text)) {
        std::replace(text.begin(), text.end(), ':', ';');
        std::replace(text.begin(), text.end(), '\\', '/');
        tries.push_back(text);
    }
    record->Release();
    for (const std::string& path : tries) {
        if (stream != nullptr) break;
        result = TryOpen(path);
        if (result < 0) return result;
    }
    return 0;
}

int CMpeg4AppleAliasDataReference::ReadBytes(int64_t position, unsigned char* buffer, int count) {
    int result = OpenAlias();
    if (result < 0) return result;
    if (stream == nullptr) return RESULT_IO_ERROR;
    if ((result = stream->Seek(position, CStream::Begin)) < 0) return result;
    return stream->Read(buffer, count);
}

// --- hndl ---

CMpeg4AppleHandleDataReference::CMpeg4AppleHandleDataReference(const unsigned char* bytes, size_t length)
    : CMpeg4DataReference(FourCharCode("hndl"), 0, 0), hasData(bytes != nullptr) {
    if (bytes != nullptr && length > 0) data.assign(bytes, bytes + length);
}

CMpeg4AppleHandleDataReference::CMpeg4AppleHandleDataReference(int64_t position, uint32_t size)
    : CMpeg4DataReference(position, size, FourCharCode("hndl")) {}

uint32_t CMpeg4AppleHandleDataReference::GetSize() {
    return CMpeg4FullBox::GetSize() + 13 + static_cast<uint32_t>(data.size());
}

int CMpeg4AppleHandleDataReference::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    uint32_t innerSize = 0;
    uint32_t innerType = 0;
    if ((result = reader->Skip(5)) < 0) return result;
    if ((result = reader->ReadInt32(&innerSize)) < 0) return result;
    if ((result = reader->ReadFour(&innerType)) < 0) return result;
    data.clear();
    int64_t rest = GetRemaining(reader);
    if (rest > 0) {
        data.resize(static_cast<size_t>(rest));
        if ((result = reader->ReadBytes(data.data(), static_cast<int>(rest))) < 0) return result;
    }
    hasData = true;
    return result;
}

int CMpeg4AppleHandleDataReference::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    static const unsigned char zeros[5] = {};
    if ((result = writer->WriteBytes(zeros, 5)) < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(data.size() + 8))) < 0) return result;
    if ((result = writer->WriteFour(FourCharCode("data"))) < 0) return result;
    if (!data.empty()) result = writer->WriteBytes(data.data(), static_cast<int>(data.size()));
    return result;
}

int CMpeg4AppleHandleDataReference::ReadBytes(int64_t position, unsigned char* buffer, int count) {
    if (!hasData) return RESULT_BAD_ORDER_ERROR;
    if (position < 0 || count < 0 || position + count > static_cast<int64_t>(data.size())) {
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    if (count > 0) std::copy(data.begin() + position, data.begin() + position + count, buffer);
    return 0;
}

} // namespace Orvelle::Kiv
