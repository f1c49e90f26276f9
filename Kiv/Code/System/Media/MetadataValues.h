#pragma once

#include "Media/MediaValues.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Metadata/CVbiMetadata.h"

#include <cstdint>

// Value handles over metadata elements, as MediaValues.h makes them for the
// media model. Operations on an empty handle are the caller's error.

// The common handle members: the media model's spelling is not kept defined
// by every header that uses it, so these handles spell their own.
#define KIV_METADATA_HANDLE(Name, Class, Layer)                                                              \
public:                                                                                                      \
    Name() : BaseObject(), Layer() {}                                                                        \
    /* Adopts the caller's reference. */                                                                     \
    Name(Class* pointer) : BaseObject(pointer), Layer(pointer) {}                                            \
    Name(const Name& other) : BaseObject(other), Layer(other) {}                                             \
    ~Name() override = default;                                                                              \
    Name& operator=(Class* pointer) {                                                                        \
        Layer::operator=(pointer);                                                                           \
        return *this;                                                                                        \
    }                                                                                                        \
    Name& operator=(const Name& other) {                                                                     \
        Layer::operator=(other);                                                                             \
        return *this;                                                                                        \
    }                                                                                                        \
    /* A handle with a reference of its own (the caller keeps its reference). */                             \
    static Name FromObject(Class* pointer) {                                                                 \
        return Name(AddReference(pointer));                                                                  \
    }

namespace Orvelle::Kiv {

class MetadataElement : public Object<CMetadataElement> {
    KIV_METADATA_HANDLE(MetadataElement, CMetadataElement, Object<CMetadataElement>)

public:
    int Attach(const VideoProperties& properties, const VideoSample& sample) {
        return typed->Attach(static_cast<CVideoProperties*>(properties), static_cast<CVideoSample*>(sample));
    }
    int Detach(const VideoProperties& properties, const VideoSample& sample) {
        return typed->Detach(static_cast<CVideoProperties*>(properties), static_cast<CVideoSample*>(sample));
    }
    // The element of that type out of this one: out holds it, or is empty
    // when there is none; on a negative result out is left as it was.
    int Extract(uint32_t type, MetadataElement& out) const;
};

class AncillaryMetadata : public Object<CAncillaryMetadata, MetadataElement> {
    using Layer = Object<CAncillaryMetadata, MetadataElement>;
    KIV_METADATA_HANDLE(AncillaryMetadata, CAncillaryMetadata, Layer)

public:
    static AncillaryMetadata Create() { return AncillaryMetadata(new CAncillaryMetadata()); }

    int AddPacket(uint16_t line, uint8_t code, uint8_t did, uint8_t sdid, uint8_t dc,
                  const ByteArray& userData, uint16_t checksum) {
        return typed->AddPacket(line, code, did, sdid, dc, static_cast<CByteArray*>(userData), checksum);
    }
    int AddPacketFromDid(uint16_t line, uint8_t code, const ByteArray& didForm) {
        return typed->AddPacket(line, code, static_cast<CByteArray*>(didForm));
    }
    int AddPacketFromAdf(uint16_t line, uint8_t code, const ByteArray& adfForm) {
        return typed->AddAdfPacket(line, code, static_cast<CByteArray*>(adfForm));
    }
};

class TimeCodeMetadataElement : public Object<CTimeCodeMetadata, MetadataElement> {
    using Layer = Object<CTimeCodeMetadata, MetadataElement>;
    KIV_METADATA_HANDLE(TimeCodeMetadataElement, CTimeCodeMetadata, Layer)

public:
    // 'ltc ', 'vtc1' or 'vtc2'; an empty handle for any other type.
    static TimeCodeMetadataElement Create(uint32_t type);

    // The stored time bytes as they are, flag bits included.
    void GetTimeCode(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) const {
        typed->GetTimeCode(hours, minutes, seconds, frames);
    }
    int SetTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
        return typed->SetTimeCode(hours, minutes, seconds, frames);
    }
};

class VbiElement : public Object<CVbiMetadata, MetadataElement> {
    using Layer = Object<CVbiMetadata, MetadataElement>;
    KIV_METADATA_HANDLE(VbiElement, CVbiMetadata, Layer)

public:
    static VbiElement Create() { return VbiElement(new CVbiMetadata()); }
};

} // namespace Orvelle::Kiv

#undef KIV_METADATA_HANDLE
