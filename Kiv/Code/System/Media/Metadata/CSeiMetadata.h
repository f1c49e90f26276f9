#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMetadata;
class CMpeg4AvcAccessUnit;
class CMpeg4AvcSeiMessage;
class CMpegHevcAccessUnit;
class CMpegHevcSeiMessage;
class CTimeCodeMetadata;
class CVideoProperties;

// The base of the kinds carried in H.264 and H.265 SEI messages.
class CSeiMetadata : public CMetadataElement {
public:
    explicit CSeiMetadata(uint32_t typeId) : CMetadataElement(typeId) {}

    // Inserts this element as a message into the access unit.
    virtual int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) = 0;
    // RESULT_NOT_IMPLEMENTED here.
    virtual int Attach(CVideoProperties* properties, CMpegHevcAccessUnit* unit);
    // Reads this element from the whole payload of the message.
    virtual int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) = 0;
    // RESULT_NOT_IMPLEMENTED here.
    virtual int Detach(CVideoProperties* properties, CMpegHevcSeiMessage* message);
    using CMetadataElement::Detach;

    // Writes the element into the sample's access unit: RESULT_TYPE_MISMATCH
    // for properties that are not video, RESULT_NULL_POINTER without a parsed
    // access unit, nothing for formats other than H.264 and H.265.
    int Attach(CMediaProperties* properties, CMediaSample* sample) override;

    // Splits the SEI messages of the sample's access unit into the collection.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);
    static int Detach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit, CMetadata* metadata);
    static int Detach(CVideoProperties* properties, CMpegHevcAccessUnit* unit, CMetadata* metadata);

    static const _Guid X264Identifier;
    static const _Guid AvcHdIdentifier;
    static const _Guid IpvIdentifier;
    static const _Guid AvcIntraIdentifier;
};

// Picture timing ('pic '): the last complete clock timestamp as a time code.
class CSeiPictureTimingMetadata : public CSeiMetadata {
public:
    CSeiPictureTimingMetadata();
    ~CSeiPictureTimingMetadata() override;

    CMetadataElement* GetElement() override;
    // 'vtc1', 'vtc2' or 'ltc '; RESULT_NOT_SUPPORTED for others.
    int SetElement(CMetadataElement* element) override;
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The time code as a record: type id, length, body; nothing without one.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // Picture timing is never written back: RESULT_NOT_IMPLEMENTED.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    // Needs the stream's SPS from the H.264 properties extension.
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

protected:
    CSeiPictureTimingMetadata(uint32_t typeId, const char* name);
    int ReplaceTimeCode(CTimeCodeMetadata* value);
    CTimeCodeMetadata* timeCode = nullptr;

private:
    const char* name;
};

// ITU-T T.35 registered user data (payload type 4).
class CT35UserData : public CSeiMetadata {
public:
    explicit CT35UserData(uint32_t typeId) : CSeiMetadata(typeId) {}
    virtual unsigned char GetCountryCode() const = 0;
    virtual unsigned char GetCountryCodeExtension() const { return 0xFF; }
};

// A T.35 message of a kind not interpreted, kept as bytes ('t35_').
class CT35DarkUserData : public CT35UserData {
public:
    CT35DarkUserData();
    ~CT35DarkUserData() override;

    unsigned char GetCountryCode() const override { return countryCode; }
    unsigned char GetCountryCodeExtension() const override { return countryCodeExtension; }
    // The bytes after the country code (and its extension), with a reference; null when none.
    CByteArray* GetPayload() const;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

private:
    unsigned char countryCode = 0;
    unsigned char countryCodeExtension = 0xFF;
    CByteArray* payload = nullptr;
};

// Unregistered user data (payload type 5): a UUID names the kind.
class CUuidUserData : public CSeiMetadata {
public:
    explicit CUuidUserData(uint32_t typeId) : CSeiMetadata(typeId) {}
};

// An unregistered message of a kind not interpreted: its UUID and bytes ('uid_').
class CUuidDarkUserData : public CUuidUserData {
public:
    CUuidDarkUserData();
    ~CUuidDarkUserData() override;

    _Guid GetIdentifier() const { return identifier; }
    CByteArray* GetPayload() const;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    int Attach(CVideoProperties* properties, CMpegHevcAccessUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

private:
    _Guid identifier{};
    CByteArray* payload = nullptr;
};

// Unregistered data under one fixed UUID: only the bytes after it are kept.
class CUuidPayloadUserData : public CUuidUserData {
public:
    ~CUuidPayloadUserData() override;

    CByteArray* GetPayload() const;
    int SetPayload(CByteArray* value);

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // Nothing without payload.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    // RESULT_NOT_SUPPORTED, logged, under another UUID.
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

protected:
    CUuidPayloadUserData(uint32_t typeId, const _Guid& identifier, const char* name);

private:
    const _Guid& identifier;
    const char* name;
    CByteArray* payload = nullptr;
};

class CX264UserData : public CUuidPayloadUserData {
public:
    CX264UserData();
};

class CIpvUserData : public CUuidPayloadUserData {
public:
    CIpvUserData();
};

// The camcorder metadata block ('MDPM'): its time-code entry as a time code.
class CAvcHdUserData : public CSeiPictureTimingMetadata {
public:
    CAvcHdUserData();

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // A block of one time-code entry; nothing without a time code.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;
};

} // namespace Orvelle::Kiv
