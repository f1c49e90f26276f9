#pragma once

#include "Media/Metadata/CMpeg2UserData.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAfdMetadata;
class CBarMetadata;
class CByteArray;
class CC708Metadata;

// The user data of MPEG-2 pictures that carries captions, bar data and AFD
// ("GA94" and "DTG1" units), and any other identifier kept as it is. A unit
// is placed behind the user-data start code (B2); every value is big-endian.
class CA53UserData : public CMpeg2UserData {
public:
    explicit CA53UserData(uint32_t typeId);

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    // Fills the unit with this element's user data and makes it a user-data unit.
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    // Reads all of the unit's bytes as this kind's user data.
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

    // Bytes of the user data (after the start code).
    virtual int GetUserDataLength() = 0;
    // Parses length bytes of user data; stops at the first failure.
    virtual int ReadUserData(CBinaryReader* reader, int length) = 0;
    virtual int WriteUserData(CBinaryWriter* writer) = 0;
};

// Captions ('a53c'): "GA94", type code 3, the cc_data block, marker FF.
// Stored form: the block as a record.
class CA53C708UserData : public CA53UserData {
public:
    static constexpr uint8_t TypeCode = 3;

    CA53C708UserData();
    ~CA53C708UserData() override;

    CMetadataElement* GetElement() override;
    // 'c708' only; RESULT_NOT_SUPPORTED, nothing changed, for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // Folds another 'a53c' element's block into this one's.
    int Merge(CMetadataElement* other) override;
    int Merge(CA53C708UserData* other);

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    int GetUserDataLength() override;
    int ReadUserData(CBinaryReader* reader, int length) override;
    int WriteUserData(CBinaryWriter* writer) override;

private:
    CC708Metadata* block;
};

// Bar data ('a53b'): "GA94", type code 6, the bar data. Stored form: the
// bar element as a record.
class CA53BarUserData : public CA53UserData {
public:
    static constexpr uint8_t TypeCode = 6;

    CA53BarUserData();
    ~CA53BarUserData() override;

    CMetadataElement* GetElement() override;
    // 'bar ' only; RESULT_NOT_SUPPORTED, nothing changed, for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    int GetUserDataLength() override;
    int ReadUserData(CBinaryReader* reader, int length) override;
    int WriteUserData(CBinaryWriter* writer) override;

private:
    CBarMetadata* bar;
};

// AFD ('a53a'): "DTG1", a flag byte (41 with an AFD, 01 without), then
// F0 | the active format when there is one. Stored form: the AFD element as
// a record, nothing without one.
class CA53AfdUserData : public CA53UserData {
public:
    CA53AfdUserData();
    ~CA53AfdUserData() override;

    // Null when the element holds no AFD.
    CMetadataElement* GetElement() override;
    // 'afd ' only; RESULT_NOT_IMPLEMENTED, nothing changed, for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    int GetUserDataLength() override;
    int ReadUserData(CBinaryReader* reader, int length) override;
    int WriteUserData(CBinaryWriter* writer) override;

private:
    CAfdMetadata* afd;
};

// User data of any other identifier ('a53_'): the 32-bit identifier and the
// bytes behind it, kept for writing back. The stored form is the user data.
class CA53DarkUserData : public CA53UserData {
public:
    CA53DarkUserData();
    ~CA53DarkUserData() override;

    uint32_t GetUserDataIdentifier() const { return identifier; }
    // The bytes after the identifier with a reference; null when none.
    CByteArray* GetUserDataBytes() const;

    int GetLength() override { return GetUserDataLength(); }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override { return ReadUserData(reader, count); }
    int Write(CBinaryWriter* writer) override { return WriteUserData(writer); }

    int GetUserDataLength() override;
    // RESULT_END_OF_STREAM when length leaves no room for the identifier.
    int ReadUserData(CBinaryReader* reader, int length) override;
    int WriteUserData(CBinaryWriter* writer) override;

private:
    uint32_t identifier = 0;
    CByteArray* bytes = nullptr;
};

} // namespace Orvelle::Kiv
