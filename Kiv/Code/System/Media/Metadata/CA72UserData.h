#pragma once

#include "Media/Metadata/CSeiMetadata.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CA53UserData;

// A/53 user data carried in a registered SEI message under the USA country
// code and the ATSC provider code (B5 00 31). The element wraps the A/53
// element of the same kind for its whole life.
class CA72UserData : public CT35UserData {
public:
    ~CA72UserData() override;

    unsigned char GetCountryCode() const override { return 0xB5; }
    unsigned char GetCountryCodeExtension() const override { return 0xFF; }

    CMetadataElement* GetElement() override;
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    // The wrapped element when it is of the type asked, else its own Extract.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // The wrapped element as a record: type id, length, body.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // Replaces the access unit's messages of this kind with this element.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    int Attach(CVideoProperties* properties, CMpegHevcAccessUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;
    int Detach(CVideoProperties* properties, CMpegHevcSeiMessage* message) override;

protected:
    CA72UserData(uint32_t typeId, CA53UserData* wrapped);
    // The payload start of the messages of this kind (at most 8 bytes); its length.
    virtual int GetPrefix(unsigned char (&prefix)[8]) const = 0;
    // Bits per second the access unit's HRD rate must grow by for this element; 0 here.
    virtual double GetHeadroom(CVideoProperties* properties) const;

    CA53UserData* const userData;

private:
    template <typename Unit, typename Message> int AttachTo(CVideoProperties* properties, Unit* unit);
};

// Captions ('a72c').
class CA72C708UserData : public CA72UserData {
public:
    CA72C708UserData();
    // Folds another caption element's block into this one's.
    int Merge(CMetadataElement* other) override;

protected:
    int GetPrefix(unsigned char (&prefix)[8]) const override;
    // Caption bytes added per frame at 23.976, 29.97 and 59.94 frames per second.
    double GetHeadroom(CVideoProperties* properties) const override;
};

// Bar data ('a72b').
class CA72BarUserData : public CA72UserData {
public:
    CA72BarUserData();

protected:
    int GetPrefix(unsigned char (&prefix)[8]) const override;
};

// Active format description ('a72a').
class CA72AfdUserData : public CA72UserData {
public:
    CA72AfdUserData();

protected:
    int GetPrefix(unsigned char (&prefix)[8]) const override;
};

// A/53 user data of any other identifier, kept as bytes ('a72_').
class CA72DarkUserData : public CA72UserData {
public:
    CA72DarkUserData();

protected:
    int GetPrefix(unsigned char (&prefix)[8]) const override;
};

} // namespace Orvelle::Kiv
