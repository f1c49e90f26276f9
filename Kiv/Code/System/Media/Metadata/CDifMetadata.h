#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "Media/Metadata/CMetadataElementList.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CAncillaryMetadata;
class CMetadata;
class CTimeCodeMetadata;

// The base of what DV frames carry in their own DIF blocks. DV frames are
// never written with metadata, so none of the kinds attaches itself.
class CDifMetadataElement : public CMetadataElement {
public:
    explicit CDifMetadataElement(uint32_t typeId);

    bool IsDisplayOrder() const override { return true; }
    int Attach(CMediaProperties*, CMediaSample*) override;
    using CMetadataElement::Detach;

    // The DV splitter: the time code of the first DIF sequence's subcode and
    // the captions of its VAUX pack into the collection. RESULT_NOT_SUPPORTED
    // for a format that is not DV, RESULT_ARGUMENT_NULL for a sample without data.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);
};

// 'dift': the subcode time-code pack, as an 'ltc ' element.
class CDifTimeCodeMetadata : public CDifMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("dift");

    CDifTimeCodeMetadata();
    ~CDifTimeCodeMetadata() override;

    CMetadataElement* GetElement() override;
    // 'ltc ' only; RESULT_NOT_IMPLEMENTED for other kinds.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // The pack of a frame's bytes into out; 1 (and out untouched) when the
    // frame holds no valid pack, 1 too after success.
    static int Detach(CMediaProperties* properties, const unsigned char* bytes, int length,
                      RObject<CDifMetadataElement>& out);

private:
    CTimeCodeMetadata* timeCode = nullptr;
};

// 'difc': the CEA-608 pairs of the VAUX closed-caption pack.
class CDifC608Metadata : public CDifMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("difc");

    CDifC608Metadata();
    ~CDifC608Metadata() override;

    CList<CMetadataElement>* GetElements() override;
    // 'c618' and 'c628' are appended; RESULT_NOT_SUPPORTED for other kinds.
    int AddElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return AddElement(element); }
    bool RemoveElement(CMetadataElement* element) override;
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // The caption pack of a frame's bytes into out (untouched when there is none); 0.
    static int Detach(CMediaProperties* properties, const unsigned char* bytes, int length,
                      RObject<CDifMetadataElement>& out);

private:
    CMetadataElementList pairs;
};

// 'difa': ancillary packets of a DV frame, as an 'anc ' element.
class CDifAncMetadata : public CDifMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("difa");

    CDifAncMetadata();
    ~CDifAncMetadata() override;

    CMetadataElement* GetElement() override;
    // 'anc ' only; RESULT_NOT_IMPLEMENTED for other kinds.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CAncillaryMetadata* ancillary = nullptr;
};

} // namespace Orvelle::Kiv
