#include "CByteArray.h"

#include "ObjectReferences.h"
#include "Result.h"

#include "foundation/fdData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeData = FourCharCode("data");

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when [offset, offset + count) lies within 0..length.
bool RangeWithin(int offset, int count, int length) {
    return offset >= 0 && count >= 0 && int64_t(offset) + count <= length;
}

// At least one byte, so that an empty array still shows a valid block.
unsigned char* AllocateStorage(int length, bool zeroed) {
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
    void* block = zeroed ? calloc(size, 1) : malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<unsigned char*>(block);
}

} // namespace

CByteArray::CByteArray(int length) : CObject(kTypeData), length(length > 0 ? length : 0) {}

CByteArray::CByteArray(const unsigned char* bytes, int length)
    : CObject(kTypeData), length(length > 0 ? length : 0) {
    storage = AllocateStorage(this->length, false);
    if (bytes != nullptr && this->length > 0) memcpy(storage, bytes, static_cast<size_t>(this->length));
    // A copy shows its bytes from the start.
    data = storage;
}

CByteArray::CByteArray(int length, unsigned char* memory, CObject* owner)
    : CObject(kTypeData), length(length > 0 ? length : 0), data(memory), owner(AddReference(owner)) {}

CByteArray::~CByteArray() {
    free(storage);
    ReleaseOwner();
}

void CByteArray::ReleaseOwner() {
    CObject* previous = owner;
    owner = nullptr;
    pendingWindow = false;
    ReleaseReference(previous);
}

int CByteArray::FromHexString(const char* text, CByteArray*& out) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    const size_t digits = strlen(text);
    if (digits % 2 != 0 || digits / 2 > static_cast<size_t>(INT32_MAX)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    for (size_t i = 0; i < digits; ++i) {
        if (HexDigit(text[i]) < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const int length = static_cast<int>(digits / 2);
    CByteArray* array = new CByteArray(nullptr, length);
    for (int i = 0; i < length; ++i)
        array->storage[i] =
            static_cast<unsigned char>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
    out = array;
    return RESULT_OK;
}

int CByteArray::FromHexString(const char* text, CByteArray** out) {
    if (out == nullptr) return RESULT_ARGUMENT_NULL;
    return FromHexString(text, *out);
}

unsigned char* CByteArray::GetData() {
    if (data != nullptr) return data;
    if (pendingWindow) {
        // A window touches its source only now.
        data = static_cast<CByteArray*>(owner)->GetData() + windowOffset;
        pendingWindow = false;
        return data;
    }
    if (storage == nullptr) storage = AllocateStorage(length, false);
    data = storage;
    return data;
}

fdDataRef CByteArray::ToCFData() {
    return fdDataCreate(GetData(), length);
}

unsigned char CByteArray::GetData(int index) const {
    if (data == nullptr || index < 0 || index >= length) return 0;
    return data[index];
}

int CByteArray::GetData(int offset, int count, CByteArray** out) {
    if (out == nullptr) return RESULT_ARGUMENT_NULL;
    if (!RangeWithin(offset, count, length)) return RESULT_INDEX_OUT_OF_RANGE;
    CByteArray* window = new CByteArray(count, nullptr, this);
    if (data != nullptr) {
        window->data = data + offset;
    } else {
        window->pendingWindow = true;
        window->windowOffset = offset;
    }
    *out = window;
    return RESULT_OK;
}

int CByteArray::SetData(CByteArray* source, int offset) {
    if (source == nullptr) return RESULT_ARGUMENT_NULL;
    if (offset < 0 || int64_t(offset) + length > source->length) return RESULT_INDEX_OUT_OF_RANGE;
    unsigned char* shown = source->GetData() + offset;
    if (source == this) {
        // Showing itself needs no owner: holding one would keep it alive forever.
        data = shown;
        return RESULT_OK;
    }
    source->AddRef();
    ReleaseOwner();
    owner = source;
    data = shown;
    return RESULT_OK;
}

void CByteArray::SetData(unsigned char* memory) {
    ReleaseOwner();
    data = memory;
}

unsigned char* CByteArray::AllocateInternalBuffer(int size) {
    if (size < 0) return nullptr;
    return new (std::nothrow) unsigned char[size > 0 ? static_cast<size_t>(size) : 1];
}

void CByteArray::Clear() {
    if (data == nullptr && !pendingWindow && storage == nullptr) {
        // Zeroed pages come cheaper than writing zeros over fresh storage.
        storage = AllocateStorage(length, true);
        data = storage;
        return;
    }
    unsigned char* bytes = GetData();
    if (length > 0) memset(bytes, 0, static_cast<size_t>(length));
}

int CByteArray::Clear(int offset, int count) {
    if (data == nullptr) return RESULT_ERROR;
    if (!RangeWithin(offset, count, length)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count > 0) memset(data + offset, 0, static_cast<size_t>(count));
    return RESULT_OK;
}

bool CByteArray::StartsWith(const unsigned char* bytes, int count) const {
    if (count < 0 || bytes == nullptr || data == nullptr || length < count) return false;
    return count == 0 || memcmp(data, bytes, static_cast<size_t>(count)) == 0;
}

bool CByteArray::Equals(const unsigned char* bytes, int count) const {
    if (count < 0 || bytes == nullptr || data == nullptr || length != count) return false;
    return count == 0 || memcmp(data, bytes, static_cast<size_t>(count)) == 0;
}

bool CByteArray::Equals(CByteArray* other) const {
    if (other == nullptr) return false;
    return Equals(other->GetData(), other->length);
}

int CByteArray::GetHashCode() const {
    if (data == nullptr) return 0;
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

} // namespace Orvelle::Kiv
