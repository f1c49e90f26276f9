#include "Media/Mkv/CMkvLeaves.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "Media/Mkv/MkvIds.h"

#include <climits>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

namespace {

// Whether a payload of size bytes can be held and the stream has them: a
// damaged size must not make us allocate what the file cannot hold.
bool MkvPayloadFits(CStream* stream, int64_t size) {
    if (size < 0 || size > INT_MAX) return false;
    const int64_t total = stream->GetLength();
    if (total <= 0) return true;
    return stream->GetPosition() + size <= total;
}

} // namespace

// --- unsigned ---

CMkvUnsigned::CMkvUnsigned(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {}

CMkvUnsigned::CMkvUnsigned(uint64_t codedId) : CMkvObject(codedId) {}

void CMkvUnsigned::SetValue(uint64_t value) {
    this->value = value;
    UpdateLength();
}

void CMkvUnsigned::UpdateLength() {
    int64_t width = 1;
    while (width < 8 && (value >> (8 * width)) != 0)
        ++width;
    SetLength(width);
}

int CMkvUnsigned::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    position = stream->GetPosition();
    for (int64_t i = GetLength() - 1; i >= 0; --i) {
        const unsigned char byte = i < 8 ? static_cast<unsigned char>(value >> (8 * i)) : 0;
        if ((result = stream->WriteByte(byte)) < 0) return result;
    }
    return result;
}

int CMkvUnsigned::Read(CStream* stream, CMkvReadData*) {
    value = 0;
    for (int64_t i = 0; i < GetLength(); ++i) {
        const int byte = stream->ReadByte();
        if (byte < 0) return RESULT_END_OF_STREAM;
        value = (value << 8) | static_cast<uint64_t>(byte);
    }
    return 0;
}

void CMkvUnsigned::Print() {
    Console::SystemLog(3, "%llx = ", static_cast<unsigned long long>(GetObjectType()));
    Console::SystemLog(3, "%llu \n", static_cast<unsigned long long>(value));
}

// --- signed ---

CMkvSigned::CMkvSigned(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {}

CMkvSigned::CMkvSigned(uint64_t codedId) : CMkvObject(codedId) {}

void CMkvSigned::SetValue(int64_t value) {
    const int64_t width = length.GetLength() > 0 ? GetLength() : 0;
    if (width >= 1 && width <= 7) {
        const uint64_t magnitude =
            value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        if (magnitude >= (uint64_t{1} << (8 * width))) {
            Console::SystemLog(1, "CMkvSigned::SetValue - Invalid Precision \n");
            return;
        }
    }
    this->value = value;
    UpdateLength();
}

void CMkvSigned::UpdateLength() {
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int64_t width = 1;
    while (width < 8 && magnitude >= (uint64_t{1} << (8 * width - 2)))
        ++width;
    SetLength(width);
}

int CMkvSigned::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    const uint64_t bits = static_cast<uint64_t>(value);
    for (int64_t i = GetLength() - 1; i >= 0; --i) {
        const unsigned char byte =
            i < 8 ? static_cast<unsigned char>(bits >> (8 * i)) : (value < 0 ? 0xFF : 0);
        if ((result = stream->WriteByte(byte)) < 0) return result;
    }
    return result;
}

int CMkvSigned::Read(CStream* stream, CMkvReadData*) {
    uint64_t bits = 0;
    const int64_t size = GetLength();
    for (int64_t i = 0; i < size; ++i) {
        const int byte = stream->ReadByte();
        if (byte < 0) return RESULT_END_OF_STREAM;
        bits = (bits << 8) | static_cast<uint64_t>(byte);
    }
    if (size > 0 && size < 8 && (bits >> (8 * size - 1)) & 1) bits |= ~uint64_t{0} << (8 * size);
    value = static_cast<int64_t>(bits);
    return 0;
}

void CMkvSigned::Print() {
    Console::SystemLog(3, "%llx = ", static_cast<unsigned long long>(GetObjectType()));
    Console::SystemLog(3, "%lld \n", static_cast<long long>(value));
}

// --- float ---

CMkvFloat::CMkvFloat(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {
    CheckPrecision();
}

CMkvFloat::CMkvFloat(uint64_t codedId, int64_t size) : CMkvObject(codedId) {
    SetLength(size);
    CheckPrecision();
}

void CMkvFloat::CheckPrecision() {
    if (GetLength() != 4 && GetLength() != 8)
        Console::SystemLog(
            1, "ERROR: CMkvFloat(CMkvEbmlVariable header, CMkvEbmlVariable length, Int64 position) "
               ":  MUST HAVE LENGTH 4 OR 8");
}

void CMkvFloat::SetValue(double value) {
    if (GetLength() == 8)
        doubleValue = value;
    else if (GetLength() == 4)
        singleValue = static_cast<float>(value);
}

void CMkvFloat::SetValue(float value) {
    if (GetLength() == 8)
        doubleValue = value;
    else if (GetLength() == 4)
        singleValue = value;
    else
        Console::SystemLog(1, "CMkvFloat::SetValue : Incorrect Precision \n");
}

double CMkvFloat::GetDoubleValue() const {
    if (length.GetValue() == 8) return doubleValue;
    if (length.GetValue() == 4) return singleValue;
    return 0;
}

float CMkvFloat::GetSingleValue() const {
    if (length.GetValue() == 8) return static_cast<float>(doubleValue);
    if (length.GetValue() == 4) return singleValue;
    return 0;
}

int CMkvFloat::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    position = stream->GetPosition();
    unsigned char bytes[8] = {};
    int count = 0;
    if (GetLength() == 8) {
        uint64_t bits = 0;
        std::memcpy(&bits, &doubleValue, 8);
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        count = 8;
    } else if (GetLength() == 4) {
        uint32_t bits = 0;
        std::memcpy(&bits, &singleValue, 4);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
        count = 4;
    } else {
        // A size other than 4 or 8 has no value: zeros, at most 8 of them.
        count = GetLength() > 0 && GetLength() < 8 ? static_cast<int>(GetLength()) : 8;
    }
    result = stream->Write(bytes, count);
    if (result < 0) return result;
    if (result != count) {
        Console::SystemLog(1, "CMkvFloat:Write - Precision Incorrect \n");
        return RESULT_END_OF_STREAM;
    }
    return result;
}

int CMkvFloat::Read(CStream* stream, CMkvReadData*) {
    const int64_t size = GetLength();
    // Never more than the 8 value bytes; any other size reads as 0.
    const int count = size > 0 && size < 8 ? static_cast<int>(size) : 8;
    unsigned char bytes[8] = {};
    const int result = stream->Read(bytes, count);
    if (result < 0) return result;
    if (result < count) {
        Console::SystemLog(1, "CMkvFloat:Read - Precision incorrect");
        return RESULT_END_OF_STREAM;
    }
    if (size == 8) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | bytes[i];
        std::memcpy(&doubleValue, &bits, 8);
    } else if (size == 4) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | bytes[i];
        std::memcpy(&singleValue, &bits, 4);
    } else if (size > 8) {
        // Step over the rest so that the parent stays in step.
        return stream->Seek(size - 8, CStream::Current);
    }
    return static_cast<int>(size);
}

void CMkvFloat::Print() {
    Console::SystemLog(3, "%llx = ", static_cast<unsigned long long>(GetObjectType()));
    Console::SystemLog(3, "%f \n", GetDoubleValue());
}

// --- string ---

CMkvString::CMkvString(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {}

CMkvString::CMkvString(uint64_t codedId) : CMkvObject(codedId) {}

CMkvString::~CMkvString() {
    delete[] value;
}

void CMkvString::SetValue(const char* text) {
    delete[] value;
    value = nullptr;
    if (text == nullptr) {
        Console::SystemLog(1, "CMkvString::SetValue - valuye is NULL");
        return;
    }
    const size_t size = std::strlen(text);
    value = new char[size + 1];
    std::memcpy(value, text, size + 1);
    UpdateLength();
}

void CMkvString::SetValue(CString* text) {
    SetValue(text != nullptr ? text->GetChars() : nullptr);
}

CString* CMkvString::GetString() const {
    return value != nullptr ? new CString(value) : nullptr;
}

void CMkvString::UpdateLength() {
    SetLength(value != nullptr ? static_cast<int64_t>(std::strlen(value)) : 0);
}

int CMkvString::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    if (value == nullptr) {
        Console::SystemLog(1, "CMkvString::Write : value is NULL \n");
        return 0;
    }
    for (const char* c = value; *c != 0; ++c)
        if ((result = stream->WriteByte(static_cast<unsigned char>(*c))) < 0) return result;
    return result;
}

int CMkvString::Read(CStream* stream, CMkvReadData*) {
    const int64_t size = GetLength();
    if (!MkvPayloadFits(stream, size)) return RESULT_END_OF_STREAM;
    delete[] value;
    value = new (std::nothrow) char[size + 1];
    if (value == nullptr) return RESULT_OUT_OF_MEMORY;
    std::memset(value, 0, static_cast<size_t>(size) + 1);
    return stream->Read(reinterpret_cast<unsigned char*>(value), static_cast<int>(size));
}

void CMkvString::Print() {
    Console::SystemLog(3, "%llx = ", static_cast<unsigned long long>(GetObjectType()));
    Console::SystemLog(3, "%s \n", value != nullptr ? value : "");
}

// --- binary ---

CMkvBinary::CMkvBinary(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {}

CMkvBinary::CMkvBinary(uint64_t codedId) : CMkvObject(codedId) {}

CMkvBinary::~CMkvBinary() {
    ReleaseReference(data);
}

void CMkvBinary::SetValue(CByteArray* bytes) {
    SetData(bytes);
    UpdateLength();
}

void CMkvBinary::SetData(CByteArray* bytes) {
    CByteArray* old = data;
    data = AddReference(bytes);
    ReleaseReference(old);
}

void CMkvBinary::UpdateLength() {
    SetLength(data != nullptr ? data->length : 0);
}

CByteArray* CMkvBinary::GetData() const {
    if (data == nullptr) {
        Console::SystemLog(1,
                           "CBinary::GetData() returned NULL - SHOULD NEVER HAPPEN !! CALL ReadData(CStream* "
                           "stream) FIRST !!");
        return nullptr;
    }
    return AddReference(data);
}

int CMkvBinary::ReadData(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    if (!MkvPayloadFits(stream, GetLength())) return RESULT_END_OF_STREAM;
    CByteArray* old = data;
    data = new CByteArray(static_cast<int>(GetLength()));
    ReleaseReference(old);
    return stream->Read(data);
}

uint64_t CMkvBinary::GetUnsignedValue() const {
    const int64_t size = length.GetValue();
    if (data == nullptr || size > 8) return 0;
    uint64_t number = 0;
    const int count = static_cast<int>(size) < data->length ? static_cast<int>(size) : data->length;
    for (int i = 0; i < count; ++i)
        number = (number << 8) | data->GetData(i);
    return number;
}

int CMkvBinary::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    if (data == nullptr) return RESULT_ARGUMENT_NULL;
    return stream->Write(data);
}

int CMkvBinary::Read(CStream* stream, CMkvReadData*) {
    if (GetObjectType() == MkvId::SeekId) return ReadData(stream);
    return stream->Seek(GetLength(), CStream::Current);
}

void CMkvBinary::Print() {
    Console::SystemLog(3, "%llx = Binary \n", static_cast<unsigned long long>(GetObjectType()));
}

// --- void ---

CMkvVoid::CMkvVoid(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvObject(header, length, position) {}

CMkvVoid::CMkvVoid() : CMkvObject(0xEC) {}

int CMkvVoid::Write(CStream* stream) {
    int result = WriteHeader(stream);
    if (result < 0) return result;
    if ((result = WriteLength(stream)) < 0) return result;
    if (GetLength() <= 0) return result;
    if (GetLength() > INT_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> zeros(new CByteArray(static_cast<int>(GetLength())));
    zeros->Clear();
    return stream->Write(zeros);
}

int CMkvVoid::Read(CStream* stream, CMkvReadData*) {
    return stream->Seek(GetLength(), CStream::Current);
}

} // namespace Orvelle::Kiv
