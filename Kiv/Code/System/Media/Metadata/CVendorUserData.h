#pragma once

#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CC708Metadata;

// A broadcast server's user data (00 D0 28 01): the time code as nibbles,
// both caption fields and, optionally, VBI lines of both fields.
class COmneonUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("neon");
    static constexpr int LineLength = 720;

    COmneonUserData();

    bool IsDisplayOrder() const override { return true; }
    CList<CMetadataElement>* GetElements() override { return children.Copy(); }
    // 'c618', 'c628', 'ltc ' and 'vbi '; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return AddElement(element); }
    bool RemoveElement(CMetadataElement* element) override { return children.Remove(element); }
    // 1 when no child is of the type.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override { return children.GetLength(); }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override { return children.Write(writer); }

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int GetNativeLength();

private:
    CMetadataElementList children;
};

// DVD caption user data ("CC"): a count and marker-byte triples.
class CDvdUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("dvd ");

    CDvdUserData();
    ~CDvdUserData() override;

    CMetadataElement* GetElement() override;
    // 'c708' only; RESULT_NOT_IMPLEMENTED for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

private:
    CC708Metadata* captions;
};

// Divicom caption user data: 02, field byte 09 or 0A, and a CEA-608 pair, per pair.
class CDivicomUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("divi");

    CDivicomUserData();

    bool IsDisplayOrder() const override { return true; }
    CList<CMetadataElement>* GetElements() override { return children.Copy(); }
    // 'c618' and 'c628'; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return AddElement(element); }
    bool RemoveElement(CMetadataElement* element) override { return children.Remove(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override { return children.GetLength(); }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override { return children.Write(writer); }

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

private:
    CMetadataElementList children;
};

} // namespace Orvelle::Kiv
