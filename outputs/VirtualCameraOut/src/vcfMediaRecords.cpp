#include "vcfMediaRecords.h"

#include <cstring>

namespace vcf {

void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutI64(uint8_t* at, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutF64(uint8_t* at, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutI64(at, static_cast<int64_t>(u));
}

uint32_t GetU32(const uint8_t* at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

int64_t GetI64(const uint8_t* at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | at[i];
    return static_cast<int64_t>(v);
}

double GetF64(const uint8_t* at) {
    const auto u = static_cast<uint64_t>(GetI64(at));
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

void _MEDIA_TYPE::Write(uint8_t* out) const {
    PutU32(out, tag);
    PutU32(out + 4, static_cast<uint32_t>(length));
    PutI64(out + 8, static_cast<int64_t>(reinterpret_cast<uintptr_t>(data)));
}

void _MEDIA_SAMPLE::WriteHeader(uint8_t* out) const {
    PutU32(out, tag);
    PutI64(out + 4, start);
    PutI64(out + 12, stop);
    PutI64(out + 20, mediaStart);
    PutI64(out + 28, mediaStop);
    PutU32(out + 36, static_cast<uint32_t>(flags));
    type.Write(out + 40);
    PutU32(out + 56, dataTag);
    PutU32(out + 60, dataLength);
    PutI64(out + 64, static_cast<int64_t>(reinterpret_cast<uintptr_t>(data)));
}

void MediaHeader::Add(const _MEDIA_TYPE& element) {
    Type t;
    t.element = element;
    t.element.tag = kMediaTypeTag;
    if (element.length > 0 && element.data) t.payload.assign(element.data, element.data + element.length);
    t.element.data = t.payload.empty() ? nullptr : t.payload.data();
    fTypes.push_back(std::move(t));
    // The vector may have moved every payload: point the elements at them again.
    for (Type& each : fTypes)
        each.element.data = each.payload.empty() ? nullptr : each.payload.data();
}

int MediaHeader::Get(uint8_t* buffer, int capacity) {
    long long total = kMediaHeaderSize;
    for (const Type& t : fTypes)
        total += kMediaTypeSize + static_cast<long long>(t.payload.size());
    if (!buffer || total > capacity) return -1;
    std::memset(buffer, 0, kMediaHeaderSize);
    PutU32(buffer, kMediaHeaderTag);
    PutU32(buffer + 4, static_cast<uint32_t>(fTypes.size()));
    PutU32(buffer + 8, static_cast<uint32_t>(total));
    uint8_t* at = buffer + kMediaHeaderSize;
    for (const Type& t : fTypes) {
        t.element.Write(at);
        at += kMediaTypeSize;
        if (!t.payload.empty()) std::memcpy(at, t.payload.data(), t.payload.size());
        at += t.payload.size();
    }
    return static_cast<int>(total);
}

int MediaHeader::Set(const uint8_t* bytes, int length) {
    if (!bytes || length < kMediaHeaderSize) return -1;
    const uint32_t count = GetU32(bytes + 4);
    if (count > kMaxMediaTypes) return -1;
    std::vector<Type> types;
    long long at = kMediaHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + kMediaTypeSize > length) return -1;
        Type t;
        t.element.tag = GetU32(bytes + at);
        t.element.length = static_cast<int32_t>(GetU32(bytes + at + 4));
        at += kMediaTypeSize;
        if (t.element.length > 0) {
            if (at + t.element.length > length) return -1;
            t.payload.assign(bytes + at, bytes + at + t.element.length);
            at += t.element.length;
        }
        types.push_back(std::move(t));
    }
    fTypes = std::move(types);
    for (Type& each : fTypes)
        each.element.data = each.payload.empty() ? nullptr : each.payload.data();
    return static_cast<int>(at);
}

int MediaRights::SetModulesName(const char* text) {
    if (!text || !*text) return -1;
    fName.assign(text, text + std::strlen(text) + 1);
    return 0;
}

int MediaRights::Get(uint8_t* buffer, int capacity) {
    if (fName.empty() || !buffer) return -1;
    const long long length = static_cast<long long>(fName.size()) + 1;
    if (length > capacity) return -1;
    buffer[0] = 1;
    std::memcpy(buffer + 1, fName.data(), fName.size());
    return static_cast<int>(length);
}

int MediaRights::Set(const uint8_t* bytes, int length) {
    if (!bytes || length <= 0 || bytes[0] != 1) return -1;
    // The text ends at its NUL, or at the end of what was given.
    const auto* text = reinterpret_cast<const char*>(bytes + 1);
    const size_t n = strnlen(text, static_cast<size_t>(length - 1));
    fName.assign(text, text + n);
    fName.push_back('\0');
    return length;
}

int MediaSample::Get(uint8_t* buffer, int capacity) {
    const long long payload = type.length > 0 ? type.length : 0;
    const long long total = kMediaSampleSize + payload + dataLength;
    if (!buffer || total > capacity) return 0;
    WriteHeader(buffer);
    if (payload && type.data) std::memcpy(buffer + kMediaSampleSize, type.data, static_cast<size_t>(payload));
    if (dataLength && data) std::memcpy(buffer + kMediaSampleSize + payload, data, dataLength);
    return static_cast<int>(total);
}

int MediaSample::Set(const uint8_t* bytes, int length) {
    if (!bytes || length < kMediaSampleSize || GetU32(bytes) != kMediaSampleTag) return -1;
    start = GetI64(bytes + 4);
    stop = GetI64(bytes + 12);
    mediaStart = GetI64(bytes + 20);
    mediaStop = GetI64(bytes + 28);
    flags = static_cast<int32_t>(GetU32(bytes + 36));
    type.tag = GetU32(bytes + 40);
    type.length = static_cast<int32_t>(GetU32(bytes + 44));
    dataTag = GetU32(bytes + 56);
    dataLength = GetU32(bytes + 60);
    const long long payload = type.length > 0 ? type.length : 0;
    if (kMediaSampleSize + payload + dataLength > length) return -1;
    type.data = payload ? bytes + kMediaSampleSize : nullptr;
    data = bytes + kMediaSampleSize + payload;
    return static_cast<int>(kMediaSampleSize + payload + dataLength);
}

int MediaSampleCallback::Get(uint8_t* buffer, int capacity) {
    const long long payload = type.length > 0 ? type.length : 0;
    if (!buffer || kMediaSampleSize + payload + dataLength > capacity || !fCallback) return 0;
    int written = 0;
    if (fCallback->GetMediaSample(*this, fContext, buffer + kMediaSampleSize, capacity - kMediaSampleSize,
                                  &written) != 0)
        return 0;
    WriteHeader(buffer);
    return kMediaSampleSize + written;
}

int MediaSampleCallback::Set(const uint8_t* bytes, int length) {
    const int used = MediaSample::Set(bytes, length);
    if (used < 0 || !fCallback) return used;
    return fCallback->SetMediaSample(*this, fContext, bytes, length) == 0 ? used : -1;
}

} // namespace vcf
