#pragma once
// Data essence: one frame of ancillary (ANC) or vertical-interval (VBI) data
// per edit unit, carried frame-wrapped. The frame's bytes pass between the
// sample and the KLV element unchanged; nothing here looks inside them.
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfEssence.h"

namespace Orvelle::Kiv {

class CMxfGenericDataEssenceDescriptor;
template <typename T> class CValueList;

class CMxfDataSample : public CMxfSample {
public:
    CMxfDataSample(MxfRational rate, int length, CByteArray* buffer);
    MxfRational GetSampleRate() const { return rate; }

private:
    MxfRational rate;
};

class CMxfDataEssence : public CMxfEssence {
public:
    CMxfDataEssence();

    int SetSampleRate(MxfRational rate) override;
    MxfUL GetCoding() override { return coding; }
    int SetCoding(const MxfUL& value) override;
    // Takes VBI, ANC and generic data descriptors only.
    int SetDescriptor(CMxfFileDescriptor* descriptor) override;
    // Both share the bytes by reference.
    virtual int DecodeElement(CMxfElement* element, CMxfDataSample* sample);
    virtual int EncodeElement(CMxfDataSample* sample, CMxfElement* element);

    int GetFrameSize() const { return frameSize; }
    void SetFrameSize(int size) { frameSize = size; }

private:
    MxfUL coding;
    int frameSize = 0;
};

class CMxfAncDataEssence : public CMxfDataEssence {
public:
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
};

class CMxfVbiDataEssence : public CMxfDataEssence {
public:
    int NewDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer, CMxfFileDescriptor*& descriptor,
                      CList<CMxfSubDescriptor>*& subDescriptors) override;
};

class CMxfDataElement : public CMxfEssenceElement {
public:
    CMxfDataElement(uint32_t type, const MxfUL& key, CMxfDataEssence* essence);
    ~CMxfDataElement() override;

    // The frame for a data descriptor read from a file. A descriptor holding
    // the generic AAF label takes the first of the file's container labels.
    static int Create(CMxfGenericDataEssenceDescriptor* descriptor, CValueList<MxfUL>* containers,
                      CMxfDataElement*& element);

    bool IsVariableSize() override;
    MxfUL GetDataDefinition() override;
    int GetFrameSize() const;
    // Above 65536 (or negative) refused.
    int SetFrameSize(int size);
    int SetEssenceSample(CMxfDataSample* sample);
    CMxfDataEssence* GetDataEssence() const; // reference added

protected:
    RObject<CMxfDataEssence> data;
};

class CMxfDataUnit : public CMxfDataElement {
public:
    CMxfDataUnit(const MxfUL& key, CMxfDataEssence* essence);
    ~CMxfDataUnit() override;

    static int Create(CMxfGenericDataEssenceDescriptor* descriptor, CMxfDataUnit*& unit);

    int64_t GetSize(uint32_t kag) override;

private:
    RObject<CMxfDataEssence> held;
};

class CMxfAncDataFrame : public CMxfDataUnit {
public:
    CMxfAncDataFrame();
    MxfUL GetEssenceContainer() override;
};

class CMxfVbiDataFrame : public CMxfDataUnit {
public:
    CMxfVbiDataFrame();
    MxfUL GetEssenceContainer() override;
};

} // namespace Orvelle::Kiv
