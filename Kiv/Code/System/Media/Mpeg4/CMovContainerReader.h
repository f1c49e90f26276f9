#pragma once

#include "Media/Mpeg4/CMpeg4ContainerReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMetadataElement;
class CMovTimeCodeMetadata;
class CMpeg4SampleDescription;
class CMpeg4TimeCodeDescription;

// The time-code track of a movie: the sample covering a movie time, cached,
// and the last frame number read from the file.
class CMovTimeCodeReader : public CMpeg4MediaReader {
public:
    CMovTimeCodeReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                       CMpeg4TimeCodeDescription* description);
    ~CMovTimeCodeReader() override;

    int BeginIndex() override;
    using CMpeg4MediaReader::ReadData;
    // The 4 bytes of a time-code sample, from the cache when it holds them.
    int ReadData(CContainerDataReference* reference, CByteArray*& out) override;
    // The element of the frame shown at the movie time; none (result 0) where
    // no usable time-code sample covers it.
    int ReadSample(int64_t movieTime, CMovTimeCodeMetadata*& element);
    // Bit 0 always, bit 1 the track is enabled, bit 2 bit 0 of the 'tcmi' flags.
    int32_t GetMode() const;

private:
    // Puts the sample covering the media time in the cache; false when none does.
    bool Locate(int64_t mediaTime);

    CMpeg4TimeCodeDescription* description;
    uint16_t cachedReference = 0;
    int64_t cachedPosition = -1;
    uint32_t cachedValue = 0;
};

// The closed-caption track of a movie.
class CMovCaptionReader : public CMpeg4MediaReader {
public:
    CMovCaptionReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                      CMpeg4SampleDescription* description);
    ~CMovCaptionReader() override;

    // The caption element of the frame shown at the movie time, or none.
    int ReadSample(int64_t movieTime, CMetadataElement*& element);
    uint32_t GetDataFormat() const;

private:
    CMpeg4SampleDescription* description;
};

// Reads QuickTime movies ('mov '): the MP4 reader with the QuickTime probe,
// a choice of the video sample description, QuickTime language codes, time
// code and captions attached to the video samples, and the movie's metadata
// imported as container properties.
class CMovContainerReader : public CMpeg4ContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mov ");

    CMovContainerReader();
    ~CMovContainerReader() override;

    static int Register(const char* name);

    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    int Validate(CStream* stream) override;
    int BeginIndex() override;
    using CMpeg4ContainerReader::ReadVideoMetadata;
    using CMpeg4ContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                          CMemoryDataReference*& out) override;
    uint16_t GetLanguage(CMpeg4Media* media) override;

    // Macintosh language code to packed ISO 639-2/T; und for codes not listed.
    static uint16_t GetLanguageForCode(uint16_t code);
    uint32_t GetVideoSampleDescriptionIndex() const { return videoDescriptionIndex; }
    int SetVideoSampleDescriptionIndex(uint32_t value) {
        videoDescriptionIndex = value;
        return 0;
    }
    // Reads a big-endian 32-bit value at position through the entry.
    int ReadInt32(CMpeg4DataReference* entry, int64_t position, int32_t& value);

private:
    int ReadStartTimeCode();
    int ImportMetadata();

    uint32_t videoDescriptionIndex = 0;
    CMovTimeCodeReader* timeCodeReader = nullptr;
    CMovCaptionReader* captionReader = nullptr;
};

} // namespace Orvelle::Kiv
