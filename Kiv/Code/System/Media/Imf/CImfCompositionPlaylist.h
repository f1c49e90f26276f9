#pragma once
// The composition playlist of an IMF package: segments, each with one main
// image and main audio sequences, each a list of resources that name track
// files of the package by UUID.
#include "CList.h"
#include "CObject.h"
#include "CValue.h"
#include "CXmlSerialization.h"
#include "Media/CTimeCode.h"
#include "Media/Dcp/CDcpUuid.h"
#include "RObject.h"
#include "_DateTimeOffset.h"

namespace Orvelle::Kiv {

class CString;

class CImfContentVersion : public CObject, public CXmlSerialization {
public:
    CImfContentVersion();
    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> labelText;
};

class CImfCompositionTimecode : public CObject, public CXmlSerialization {
public:
    CImfCompositionTimecode() = default;
    explicit CImfCompositionTimecode(const CTimeCode& code) : timeCode(code) {}
    const CTimeCode& GetTimeCode() const { return timeCode; }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* parent) override;
    int Parse(CXmlNode* element) override;

private:
    CTimeCode timeCode;
};

class CImfResource : public CObject, public CXmlSerialization {
public:
    CImfResource(uint32_t type);

    int64_t GetIntrinsicDuration() const { return intrinsicDuration; }
    void SetIntrinsicDuration(int64_t value) { intrinsicDuration = value; }
    void SetEntryPoint(int64_t value) { entryPoint = new CValue<int64_t>(value); }
    void SetSourceDuration(int64_t value) { sourceDuration = new CValue<int64_t>(value); }
    void SetRepeatCount(int32_t value) { repeatCount = new CValue<int32_t>(value); }
    void SetEditRate(int32_t numerator, int32_t denominator) {
        editRate = new CDcpRational32(numerator, denominator);
    }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

protected:
    // The fields of every resource, inside the resource's element.
    int WriteFields(CXmlElement* element);

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotation;
    RObject<CDcpRational32> editRate;
    int64_t intrinsicDuration = 0;
    RObject<CValue<int64_t>> entryPoint, sourceDuration;
    RObject<CValue<int32_t>> repeatCount;
};

class CImfTrackFileResource : public CImfResource {
public:
    static constexpr uint32_t kType = 0x6D6F6E6F; // "mono"
    CImfTrackFileResource();

    _Guid GetTrackFile() const { return trackFileId->GetValue(); }
    void SetTrackFile(const _Guid& value) { trackFileId->SetValue(value); }

    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

private:
    RObject<CDcpUuid> sourceEncoding;
    RObject<CDcpUuid> trackFileId;
};

class CImfSequence : public CObject, public CXmlSerialization {
public:
    int GetResourceCount() const { return resources->GetCount(); }
    CImfResource* GetResource(int index) const; // reference added; null out of range
    int AddResource(CImfResource* resource);
    void SetTrackId(const _Guid& value) { trackId->SetValue(value); }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

protected:
    CImfSequence(uint32_t type, const char* element);

private:
    const char* elementName;
    RObject<CDcpUuid> id;
    RObject<CDcpUuid> trackId;
    RObject<CList<CImfResource>> resources;
};

class CImfMainImageSequence : public CImfSequence {
public:
    static constexpr uint32_t kType = 0x76696465; // "vide"
    CImfMainImageSequence() : CImfSequence(kType, "MainImageSequence") {}
};

class CImfMainAudioSequence : public CImfSequence {
public:
    static constexpr uint32_t kType = 0x61756469; // "audi"
    CImfMainAudioSequence() : CImfSequence(kType, "MainAudioSequence") {}
};

class CImfSegment : public CObject, public CXmlSerialization {
public:
    CImfSegment();

    int GetSequenceCount() const { return sequences->GetCount(); }
    CImfSequence* GetSequence(int index) const; // reference added; null out of range
    int AddSequence(CImfSequence* sequence);

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    // Image sequences first, then audio sequences, each in document order.
    int Parse(CXmlNode* element) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotation;
    RObject<CList<CImfSequence>> sequences;
};

class CImfCompositionPlaylist : public CObject, public CXmlSerialization {
public:
    // The playlist's own namespace and that of the core constraints (main
    // image and audio sequences).
    static const char* const NamespaceUri3;
    static const char* const NamespaceUri2;

    CImfCompositionPlaylist();

    int GetSegmentCount() const { return segments->GetCount(); }
    CImfSegment* GetSegment(int index) const; // reference added; null out of range
    int AddSegment(CImfSegment* segment);
    int GetContentVersionCount() const { return versions->GetCount(); }
    int AddContentVersion(CImfContentVersion* version);
    CImfCompositionTimecode* GetCompositionTimecode() const { return timecode.SafeAcquire(); }
    void SetCompositionTimecode(CImfCompositionTimecode* code) { timecode.SafeAcquire(code); }
    void SetEditRate(int32_t numerator, int32_t denominator) {
        editRate = new CDcpRational32(numerator, denominator);
    }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* document) override;
    int Parse(CXmlNode* document) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotation;
    _DateTimeOffset issueDate;
    RObject<CString> issuer, creator, contentOriginator, contentTitle, contentKind;
    RObject<CList<CImfContentVersion>> versions;
    RObject<CImfCompositionTimecode> timecode;
    RObject<CDcpRational32> editRate;
    RObject<CList<CImfSegment>> segments;
};

} // namespace Orvelle::Kiv
