#pragma once

#include "ByteArray.h"
#include "CValue.h"
#include "Media/CAccessUnitDataReference.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CPropertyBag.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Object.h"
#include "Rational.h"
#include "Rectangle.h"
#include "String.h"

#include <cstdint>

// Value handles over the media model: small copyable classes that share the
// reference-counted objects and forward to them. Each named handle sets the
// shared BaseObject part itself (virtual base); its Object layers keep the
// typed views.

// The common handle members, spelled once per class.
#define KIV_VALUE_HANDLE(Name, Class, Layer)                                                                 \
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

class DataReference;
class LockedDataReference;
class MediaProperties;
class MediaSample;

// A plain view of a property bag; it holds no reference.
class Properties {
public:
    Properties() = default;
    explicit Properties(IProperties* properties) : properties(properties) {}

    IProperties* GetProperties() const { return properties; }

    int GetPropertyCount() const { return properties->GetPropertyCount(); }
    String GetPropertyName(int index) const { return String(properties->GetPropertyName(index)); }
    const char* GetPropertyDescription(const String& key) const {
        return properties->GetPropertyDescription(key);
    }
    int GetPropertyType(const String& key) const { return properties->GetPropertyType(key); }
    String GetPropertyValue(const String& key) const { return String(properties->GetPropertyValue(key)); }

    // The stored array itself, shared.
    ByteArray GetProperty(const char* key) const { return ByteArray(properties->GetProperty(key)); }
    int SetProperty(const char* key, const ByteArray& value) {
        return properties->SetProperty(key, static_cast<CByteArray*>(value));
    }
    // length is read, not written back; the result carries the stored length.
    int GetProperty(const char* key, int& length, unsigned char* bytes) const {
        return properties->GetProperty(key, length, bytes);
    }
    int SetProperty(const char* key, int length, const unsigned char* bytes) {
        return properties->SetProperty(key, length, bytes);
    }

    // Fixed widths in host byte order: bool 1 byte, int and unsigned 4, long long 8.
    int GetProperty(const char* key, bool& value) const { return properties->GetProperty<bool>(key, value); }
    int GetProperty(const char* key, int& value) const { return properties->GetProperty<int>(key, value); }
    int GetProperty(const char* key, unsigned int& value) const {
        return properties->GetProperty<unsigned int>(key, value);
    }
    int GetProperty(const char* key, long long& value) const {
        return properties->GetProperty<long long>(key, value);
    }
    int SetProperty(const char* key, bool value) { return properties->SetProperty<bool>(key, value); }
    int SetProperty(const char* key, int value) { return properties->SetProperty<int>(key, value); }
    int SetProperty(const char* key, unsigned int value) {
        return properties->SetProperty<unsigned int>(key, value);
    }
    int SetProperty(const char* key, long long value) {
        return properties->SetProperty<long long>(key, value);
    }

protected:
    void SetPropertiesView(IProperties* value) { properties = value; }

private:
    IProperties* properties = nullptr;
};

// --- data references ---

class DataReference : public Object<CMediaSampleDataReference> {
    KIV_VALUE_HANDLE(DataReference, CMediaSampleDataReference, Object<CMediaSampleDataReference>)

public:
    // These four accept an empty handle: 0, nothing, null and 0.
    int Lock() { return typed != nullptr ? typed->Lock() : 0; }
    void Unlock() {
        if (typed != nullptr) typed->Unlock();
    }
    unsigned char* GetData() const { return typed != nullptr ? typed->GetData() : nullptr; }
    int GetLength() const { return typed != nullptr ? typed->GetLength() : 0; }
};

class PixelBufferDataReference : public Object<CPixelBufferDataReference, DataReference> {
    using Layer = Object<CPixelBufferDataReference, DataReference>;
    KIV_VALUE_HANDLE(PixelBufferDataReference, CPixelBufferDataReference, Layer)

public:
    // Kept for callers that construct from raw values; it makes an empty
    // handle. Create is the way to make a working one.
    PixelBufferDataReference(const unsigned char*, int, int) : BaseObject(), Layer() {}

    static PixelBufferDataReference Create(const ByteArray& bytes, int stride);
    int GetStride() const { return typed->GetStride(); }
};

class AccessUnitDataReference : public Object<CAccessUnitDataReference, DataReference> {
    using Layer = Object<CAccessUnitDataReference, DataReference>;
    KIV_VALUE_HANDLE(AccessUnitDataReference, CAccessUnitDataReference, Layer)
};

// An H.264 access unit held parsed.
class Mpeg4AvcDataReference : public Object<CMpeg4AvcDataReference, AccessUnitDataReference> {
    using Layer = Object<CMpeg4AvcDataReference, AccessUnitDataReference>;
    KIV_VALUE_HANDLE(Mpeg4AvcDataReference, CMpeg4AvcDataReference, Layer)

public:
    // From Annex B bytes; an empty handle when they do not parse.
    static Mpeg4AvcDataReference Create(const ByteArray& bytes);
    // The unit written in the format ('avc1' length prefixes or 'h264' start
    // codes) with the decoder configuration of the properties' H.264
    // extension, an access unit delimiter and the parameter sets put in front
    // when asked. On success out becomes a locked view of the written bytes;
    // RESULT_ERROR without the extension, else the writer's error, and out
    // keeps what it held.
    int ToDataReference(unsigned int format, const MediaProperties& properties, bool addDelimiter,
                        bool addParameterSets, LockedDataReference& out) const;
};

// An MPEG-2 video picture held parsed.
class Mpeg2VideoDataReference : public Object<CMpeg2VideoDataReference, AccessUnitDataReference> {
    using Layer = Object<CMpeg2VideoDataReference, AccessUnitDataReference>;
    KIV_VALUE_HANDLE(Mpeg2VideoDataReference, CMpeg2VideoDataReference, Layer)

public:
    // From the picture's bytes; an empty handle when they do not parse.
    static Mpeg2VideoDataReference Create(const ByteArray& bytes);
    // The picture framed for the format (the D-10 formats); on success out
    // becomes a locked view of the frame, otherwise it keeps what it held
    // and the writer's error is returned.
    int ToDataReference(unsigned int format, LockedDataReference& out) const;
};

class LockedDataReference : public Object<CLockedDataReference> {
    KIV_VALUE_HANDLE(LockedDataReference, CLockedDataReference, Object<CLockedDataReference>)

public:
    unsigned char* GetData() const { return typed->GetData(); }
    int GetLength() const { return typed->GetLength(); }
};

// --- metadata ---

class Metadata : public Object<CMetadata> {
    KIV_VALUE_HANDLE(Metadata, CMetadata, Object<CMetadata>)

public:
    static Metadata Create() { return Metadata(new CMetadata()); }

    // The element with a reference for the caller; null when none.
    CMetadataElement* GetElement(int index) const { return typed->GetElementAt(index); }
    void ResetElements() { typed->ResetElements(); }
    bool MoveNextElement() { return typed->MoveNextElement(); }
    int GetCurrentElement(CMetadataElement*& out) { return typed->GetCurrentElement(out); }
    int AddElement(CMetadataElement* element) { return typed->AddElement(element); }
    bool RemoveElement(CMetadataElement* element) { return typed->RemoveElement(element); }
    ByteArray ToByteArray() const { return ByteArray(typed->ToByteArray()); }
    ByteArray ToAtom() const { return ByteArray(typed->ToAtom()); }
    // Replace the handle's object by the parsed one (empty when the bytes do
    // not parse).
    void FromByteArray(const ByteArray& bytes) { *this = CMetadata::FromByteArray(bytes); }
    void FromAtom(const ByteArray& bytes) { *this = CMetadata::FromAtom(bytes); }
    int Attach(const MediaProperties& properties, const MediaSample& sample);
    int Detach(const MediaProperties& properties, const MediaSample& sample);
};

// --- properties ---

// Also a Properties view over the object's own bag.
class MediaProperties : public Object<CMediaProperties>, public Properties {
public:
    MediaProperties() : BaseObject(), Object<CMediaProperties>(), Properties() {}
    // Adopts the caller's reference.
    MediaProperties(CMediaProperties* pointer)
        : BaseObject(pointer), Object<CMediaProperties>(pointer), Properties(pointer) {}
    MediaProperties(const MediaProperties& other)
        : BaseObject(other), Object<CMediaProperties>(other), Properties(other) {}
    ~MediaProperties() override = default;
    MediaProperties& operator=(CMediaProperties* pointer) {
        Object<CMediaProperties>::operator=(pointer);
        SetPropertiesView(pointer);
        return *this;
    }
    MediaProperties& operator=(const MediaProperties& other) {
        Object<CMediaProperties>::operator=(other);
        SetPropertiesView(other.GetProperties());
        return *this;
    }
    static MediaProperties FromObject(CMediaProperties* pointer) {
        return MediaProperties(AddReference(pointer));
    }

    int64_t GetTimeScale() const { return typed->GetTimeScale(); }
    int64_t GetDuration() const { return typed->GetDuration(); }
    int SetDuration(int64_t value) { return typed->SetDuration(value); }
    unsigned GetFormat() const { return typed->GetFormat(); }
    int SetFormat(unsigned value) { return typed->SetFormat(value); }
    int64_t GetBitRate() const { return typed->GetBitRate(); }
    int SetBitRate(int64_t value) { return typed->SetBitRate(value); }
    unsigned short GetLanguage() const { return typed->GetLanguage(); }
    int GetLanguage(char& a, char& b, char& c) const { return typed->GetLanguage(a, b, c); }
    int SetLanguage(unsigned short packed) { return typed->SetLanguage(packed); }
    int SetLanguage(char a, char b, char c) { return typed->SetLanguage(a, b, c); }

    // The decoder-specific bytes; empty when the properties carry none.
    ByteArray GetDecoderSpecificInfo() const;
    // No configuration: length 0, result 0. Null bytes: length and result the
    // size. A buffer of at least the size: copied, length and result the size.
    // A smaller one: RESULT_ARGUMENT_OUT_OF_RANGE.
    int GetDecoderSpecificInfo(long& length, unsigned char* bytes) const;
    // Adds the configuration; properties that already carry one keep it
    // (RESULT_ARGUMENT_OUT_OF_RANGE, as for any second extension of a type).
    int SetDecoderSpecificInfo(const ByteArray& bytes);
    int SetDecoderSpecificInfo(long length, const unsigned char* bytes);

protected:
    // Every binding passes through here, so the bag view follows the object.
    void SetTyped(CMediaProperties* pointer) {
        Object<CMediaProperties>::SetTyped(pointer);
        SetPropertiesView(pointer);
    }
};

class VideoProperties : public Object<CVideoProperties, MediaProperties> {
    using Layer = Object<CVideoProperties, MediaProperties>;
    KIV_VALUE_HANDLE(VideoProperties, CVideoProperties, Layer)

public:
    static VideoProperties Create() { return VideoProperties(new CVideoProperties()); }
    static VideoProperties Create(const VideoProperties& other) {
        return VideoProperties(new CVideoProperties(static_cast<CVideoProperties*>(other)));
    }

    int SetTimeScale(int64_t value) { return typed->SetTimeScale(value); }
    int64_t GetFrameDuration() const { return typed->GetFrameDuration(); }
    int SetFrameDuration(int64_t value) { return typed->SetFrameDuration(value); }
    int GetFieldOrder() const { return typed->GetFieldOrder(); }
    int SetFieldOrder(int value) { return typed->SetFieldOrder(value); }
    int GetWidth() const { return typed->GetWidth(); }
    int SetWidth(int value) { return typed->SetWidth(value); }
    int GetHeight() const { return typed->GetHeight(); }
    int SetHeight(int value) { return typed->SetHeight(value); }
    Rational<int> GetPixelAspectRatio() const { return typed->GetPixelAspectRatio(); }
    int SetPixelAspectRatio(Rational<int> value) { return typed->SetPixelAspectRatio(value); }
    Rectangle<int> GetCleanAperture() const { return typed->GetCleanAperture(); }
    int SetCleanAperture(Rectangle<int> value) { return typed->SetCleanAperture(value); }
    unsigned GetColorSpace() const { return typed->GetColorSpace(); }
    int SetColorSpace(unsigned value) { return typed->SetColorSpace(value); }
    int GetOrientation() const { return typed->GetOrientation(); }
    int SetOrientation(int value) { return typed->SetOrientation(value); }
    int GetSubsampling() const { return typed->GetSubsampling(); }
    int SetSubsampling(int value) { return typed->SetSubsampling(value); }
    int GetStride() const { return typed->GetStride(); }
};

class AudioProperties : public Object<CAudioProperties, MediaProperties> {
    using Layer = Object<CAudioProperties, MediaProperties>;
    KIV_VALUE_HANDLE(AudioProperties, CAudioProperties, Layer)

public:
    static AudioProperties Create() { return AudioProperties(new CAudioProperties()); }
    static AudioProperties Create(const AudioProperties& other) {
        return AudioProperties(new CAudioProperties(static_cast<CAudioProperties*>(other)));
    }

    int GetSampleRate() const { return typed->GetSampleRate(); }
    int SetSampleRate(int value) { return typed->SetSampleRate(value); }
    int GetChannels() const { return typed->GetChannels(); }
    int SetChannels(int value) { return typed->SetChannels(value); }
    int GetChannelLabel(int index, int& label) const { return typed->GetChannelLabel(index, label); }
    int SetChannelLabel(int index, int label) { return typed->SetChannelLabel(index, label); }
    int GetChannelCoding(int index, unsigned& coding) const { return typed->GetChannelCoding(index, coding); }
    int SetChannelCoding(int index, unsigned coding) { return typed->SetChannelCoding(index, coding); }
    int GetBitsPerSample() const { return typed->GetBitsPerSample(); }
    int SetBitsPerSample(int value) { return typed->SetBitsPerSample(value); }
    int GetFramesPerPacket() const { return typed->GetFramesPerPacket(); }
    int SetFramesPerPacket(int value) { return typed->SetFramesPerPacket(value); }
    int GetBytesPerPacket() const { return typed->GetBytesPerPacket(); }
    int SetBytesPerPacket(int value) { return typed->SetBytesPerPacket(value); }
};

class SubtitleProperties : public Object<CSubtitleProperties, MediaProperties> {
    using Layer = Object<CSubtitleProperties, MediaProperties>;
    KIV_VALUE_HANDLE(SubtitleProperties, CSubtitleProperties, Layer)

public:
    static SubtitleProperties Create() { return SubtitleProperties(new CSubtitleProperties()); }
    static SubtitleProperties Create(const SubtitleProperties& other) {
        return SubtitleProperties(new CSubtitleProperties(static_cast<CSubtitleProperties*>(other)));
    }
};

// --- samples ---

class MediaSample : public Object<CMediaSample> {
    KIV_VALUE_HANDLE(MediaSample, CMediaSample, Object<CMediaSample>)

public:
    int GetHint() const { return typed->GetHint(); }
    int SetHint(int value) { return typed->SetHint(value); }
    int64_t GetTime() const { return typed->GetTime(); }
    int SetTime(int64_t value) { return typed->SetTime(value); }
    int64_t GetCompositionTime() const { return typed->GetCompositionTime(); }
    int GetDuration() const { return typed->GetDuration(); }
    void GetCompositionTrim(int& start, int& end) const { typed->GetCompositionTrim(start, end); }
    bool HasDataReference() const { return typed->HasDataReference(); }
    DataReference GetDataReference() const { return DataReference(typed->GetDataReference()); }
    int SetDataReference(const DataReference& reference) {
        return typed->SetDataReference(static_cast<CMediaSampleDataReference*>(reference));
    }
    Metadata GetMetadata() const { return Metadata(typed->GetMetadata()); }
    int SetMetadata(const Metadata& metadata) {
        return typed->SetMetadata(static_cast<CMetadata*>(metadata));
    }
    int GetProperty(const char* key, int& length, unsigned char* bytes) const {
        return typed->GetProperty(key, length, bytes);
    }
    int SetProperty(const char* key, int length, const unsigned char* bytes) {
        return typed->SetProperty(key, length, bytes);
    }

    // Null bytes remove the data reference; otherwise a copy of the bytes in
    // a buffer reference becomes it.
    int SetBufferDataReference(const unsigned char* bytes, int length);
    // The same with a pixel-buffer reference of the stride; 0 or a negative result.
    int SetPixelBufferDataReference(const unsigned char* bytes, int stride, int length);

    LockedDataReference GetLockedDataReference() const {
        return LockedDataReference(typed->GetLockedDataReference());
    }
    // The locked view a writer of the properties' format needs. For 'avc1'
    // and 'h264' the sample's H.264 access unit is written in that format,
    // with a delimiter and parameter sets as the properties' one-byte
    // "delimiter" and "parameters" ask; a sample without such a unit, or
    // properties without the H.264 extension, give RESULT_ERROR and out keeps
    // what it held. Any other format gives the sample's plain locked view.
    int GetLockedDataReference(const MediaProperties& properties, LockedDataReference& out) const;
};

class VideoSample : public Object<CVideoSample, MediaSample> {
    using Layer = Object<CVideoSample, MediaSample>;
    KIV_VALUE_HANDLE(VideoSample, CVideoSample, Layer)

public:
    static VideoSample Create(int pictureType, int duration, int compositionOffset) {
        return VideoSample(new CVideoSample(pictureType, duration, compositionOffset));
    }

    int GetPictureType() const { return typed->GetPictureType(); }
    int SetPictureType(int value) { return typed->SetPictureType(value); }
    int GetPictureStructure() const { return typed->GetPictureStructure(); }
    int SetPictureStructure(int value) { return typed->SetPictureStructure(value); }
    int SetDuration(int value) { return typed->SetDuration(value); }
    int GetCompositionOffset() const { return typed->GetCompositionOffset(); }
    int SetCompositionOffset(int value) { return typed->SetCompositionOffset(value); }
    unsigned char* GetAtomData() const { return typed->GetAtomData(); }
    int GetAtomLength() const { return typed->GetAtomLength(); }
    int SetAtomData(const unsigned char* bytes, int length) { return typed->SetAtomData(bytes, length); }
    // The data reference when it is a pixel buffer; empty otherwise.
    PixelBufferDataReference GetPixelBufferDataReference() const;
};

class AudioSample : public Object<CAudioSample, MediaSample> {
    using Layer = Object<CAudioSample, MediaSample>;
    KIV_VALUE_HANDLE(AudioSample, CAudioSample, Layer)

public:
    static AudioSample Create(int packets, int frames) {
        return AudioSample(new CAudioSample(packets, frames));
    }

    int GetPackets() const { return typed->GetPackets(); }
    int SetPackets(int value) { return typed->SetPackets(value); }
    int GetFrames() const { return typed->GetFrames(); }
    int SetFrames(int value) { return typed->SetFrames(value); }
};

class SubtitleSample : public Object<CSubtitleSample, MediaSample> {
    using Layer = Object<CSubtitleSample, MediaSample>;
    KIV_VALUE_HANDLE(SubtitleSample, CSubtitleSample, Layer)

public:
    static SubtitleSample Create(int duration) { return SubtitleSample(new CSubtitleSample(duration)); }
    int SetDuration(int value) { return typed->SetDuration(value); }
};

// --- time codes ---

// Owns a boxed time code; copies box a copy of the value, so two handles
// never share one.
class TimeCode {
public:
    TimeCode() : box(new CValue<CTimeCode>(CTimeCode())) {}
    explicit TimeCode(const CTimeCode& value) : box(new CValue<CTimeCode>(value)) {}
    TimeCode(const TimeCode& other) : box(new CValue<CTimeCode>(other.box->value)) {}
    TimeCode& operator=(const TimeCode& other) {
        if (this != &other) box->value = other.box->value;
        return *this;
    }
    virtual ~TimeCode() { ReleaseReference(box); }

    static TimeCode Create(int64_t timeScale, int64_t frameDuration, int modulus, bool dropFrame) {
        return TimeCode(CTimeCode(timeScale, frameDuration, modulus, dropFrame));
    }

    void FromFrames(int totalFrames) { box->value.FromFrames(totalFrames); }
    int FromDecimal(const unsigned char* bytes) { return box->value.FromDecimal(bytes); }

    uint8_t GetHours() const { return box->value.GetHours(); }
    uint8_t GetMinutes() const { return box->value.GetMinutes(); }
    uint8_t GetSeconds() const { return box->value.GetSeconds(); }
    uint8_t GetFrames() const { return box->value.GetFrames(); }
    int GetTotalFrames() const { return box->value.GetTotalFrames(); }
    double GetFrameRate() const { return box->value.GetFrameRate(); }
    int GetModulus() const { return box->value.GetModulus(); }
    bool IsDropFrame() const { return box->value.IsDropFrame(); }

    const CTimeCode& GetValue() const { return box->value; }
    // The box, with a reference for the caller.
    CValue<CTimeCode>* ToObject() const { return AddReference(box); }
    int GetHashCode() const { return box->GetHashCode(); }

private:
    CValue<CTimeCode>* box;
};

} // namespace Orvelle::Kiv
