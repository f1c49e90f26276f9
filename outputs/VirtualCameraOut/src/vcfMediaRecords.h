#pragma once

// The records that travel through the shared-memory media channels. Every
// record is packed little-endian at fixed offsets; readers in other processes
// rely on each byte.

#include <cstdint>
#include <vector>

namespace vcf {

constexpr uint32_t kMediaHeaderTag = 0x65686D61; // "amhe"
constexpr uint32_t kMediaTypeTag = 0x79746D61;   // "amty"
constexpr uint32_t kMediaSampleTag = 0x61736D61; // "amsa"
constexpr uint32_t kMediaDataTag = 0x61646D61;   // "amda"

constexpr int kMediaTypeSize = 16;   // one media-type element
constexpr int kMediaSampleSize = 72; // a sample header
constexpr int kVideoPayloadSize = 28;
constexpr int kAudioPayloadSize = 16;
constexpr int kMediaHeaderSize = 20;
constexpr uint32_t kMaxMediaTypes = 9;

// Sample flags: bits 0 and 4 always, bit 2 where a sample does not follow on.
constexpr int32_t kSampleContinues = 17;
constexpr int32_t kSampleBreaks = 21;

// Packed little-endian fields at byte offsets.
void PutU32(uint8_t* at, uint32_t v);
void PutI64(uint8_t* at, int64_t v);
void PutF64(uint8_t* at, double v);
uint32_t GetU32(const uint8_t* at);
int64_t GetI64(const uint8_t* at);
double GetF64(const uint8_t* at);

// A record that can be stored in a channel and read back from one.
class IData {
public:
    virtual ~IData() = default;
    // Reads the record from bytes: the length used, or -1.
    virtual int Set(const uint8_t* bytes, int length) = 0;
    // Writes the record into the buffer: its length, or -1 (0 for a sample)
    // when it does not fit.
    virtual int Get(uint8_t* buffer, int capacity) = 0;
};

// The 16-byte element that announces a media type's payload.
struct _MEDIA_TYPE {
    uint32_t tag = kMediaTypeTag;
    int32_t length = 0;            // of the payload
    const uint8_t* data = nullptr; // the payload (the writer's own address)
    // Writes the element (not the payload) at out.
    void Write(uint8_t* out) const;
};

struct _MEDIA_ELEMENT {
    uint32_t tag = kMediaSampleTag;
};

struct _MEDIA_SAMPLE : _MEDIA_ELEMENT {
    int64_t start = 0; // 100 ns
    int64_t stop = 0;
    int64_t mediaStart = 0;
    int64_t mediaStop = 0;
    int32_t flags = kSampleContinues;
    _MEDIA_TYPE type;
    uint32_t dataTag = kMediaDataTag;
    uint32_t dataLength = 0;
    const uint8_t* data = nullptr;
    // Writes the 72-byte header at out.
    void WriteHeader(uint8_t* out) const;
};

// The formats now sent: media types, each with its own copy of the payload.
class MediaHeader : public IData {
public:
    struct Type {
        _MEDIA_TYPE element;
        std::vector<uint8_t> payload;
    };

    void Add(const _MEDIA_TYPE& element);
    void Clear() { fTypes.clear(); }
    const std::vector<Type>& Types() const { return fTypes; }

    int Set(const uint8_t* bytes, int length) override;
    int Get(uint8_t* buffer, int capacity) override;

private:
    std::vector<Type> fTypes;
};

// The application restrictions text.
class MediaRights : public IData {
public:
    // -1 for a missing or empty text.
    int SetModulesName(const char* text);
    const char* ModulesName() const { return fName.empty() ? nullptr : fName.data(); }

    int Set(const uint8_t* bytes, int length) override;
    int Get(uint8_t* buffer, int capacity) override;

private:
    std::vector<char> fName; // with its terminating NUL
};

// A sample whose payload and data lie elsewhere (not owned).
class MediaSample : public IData, public _MEDIA_SAMPLE {
public:
    int Set(const uint8_t* bytes, int length) override;
    int Get(uint8_t* buffer, int capacity) override;
};

class MediaSampleCallback;

// Writes (or reads) a sample's payload and data in place.
class IMediaSampleCallback {
public:
    virtual int SetMediaSample(MediaSampleCallback& sample, void* context, const uint8_t* bytes,
                               int length) = 0;
    // Writes the payload and data at buffer: 0 with their length, or -1 when
    // they do not fit.
    virtual int GetMediaSample(MediaSampleCallback& sample, void* context, uint8_t* buffer, int capacity,
                               int* length) = 0;
    virtual ~IMediaSampleCallback() = default;
};

class MediaSampleCallback : public MediaSample {
public:
    MediaSampleCallback(IMediaSampleCallback* callback, void* context)
        : fCallback(callback), fContext(context) {}
    int Set(const uint8_t* bytes, int length) override;
    int Get(uint8_t* buffer, int capacity) override;

private:
    IMediaSampleCallback* fCallback;
    void* fContext;
};

} // namespace vcf
