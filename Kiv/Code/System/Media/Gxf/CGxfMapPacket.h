#pragma once

#include "Media/Gxf/CGxfPacket.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CGxfValue;
template <typename T> class CList;

// One track of a MAP packet: media type, track number and tagged values,
// and what they say about the track in the media model's terms.
class CGxfMapTrackDescription : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxtd");

    // A supported kind of video track. Zero in the rate, lines or fields
    // column matches any value; the auxiliary information matches when its
    // bits under auxMask equal auxValue.
    struct Configuration {
        uint8_t mediaType;
        int8_t frameRate;
        int8_t linesPerFrame;
        int8_t fieldsPerFrame;
        uint64_t auxMask;
        uint64_t auxValue;
        int width;
        int height;
        int aspectNumerator;
        int aspectDenominator;
        int fieldOrder;
        // 0 when the bit rate comes from the auxiliary information.
        int bytesPerFrame;
        uint32_t videoFormat;
    };
    static const Configuration Configurations[];
    static const int ConfigurationCount;

    CGxfMapTrackDescription(uint8_t mediaType = 0, uint8_t trackNumber = 0);
    ~CGxfMapTrackDescription() override;

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer);
    // Sum over the values of their data length + 2.
    int GetLength();

    uint8_t GetMediaType() const { return mediaType; }
    uint8_t GetTrackNumber() const { return trackNumber; }
    // The first value with the tag (reference added), or null.
    CGxfValue* GetValue(uint8_t tag) const;
    // Appends a value (a reference added).
    int AddValue(CGxfValue* value);

    // The frame-rate, lines-per-frame and fields-per-frame codes; -2 when absent.
    int GetFrameRate() const;
    int GetLinesPerFrame() const;
    int GetFieldsPerFrame() const;
    // The 64-bit auxiliary information: the 8-byte value read little-endian,
    // else the MPEG text, else 0.
    uint64_t GetAuxillaryInfo() const;
    uint64_t GetMpegAuxillaryInfo() const;
    // The matching row of the table, or null (logged).
    const Configuration* GetConfiguration() const;

    // 0 or RESULT_NOT_SUPPORTED.
    int GetFrameRate(Rational<int>& rate) const;
    int GetVideoFormat(uint32_t& format) const;
    int GetWidth(int& width) const;
    int GetHeight(int& height) const;
    int GetPixelAspectRatio(Rational<int>& ratio) const;
    int GetFieldOrder(int& order) const;
    int GetColorSpace(uint32_t& colorSpace) const;
    int GetSubsampling(int& subsampling) const;
    int GetBitRate(long long& bitRate) const;
    int GetAudioFormat(uint32_t& format) const;
    int GetBitsPerSample(int& bits) const;
    int GetBytesPerFrame(int& bytes) const;
    int GetChannelCoding(uint32_t& coding) const;
    int IsStripedTimecode(bool& striped) const;
    int GetStartTimeCode(unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
                         unsigned char& frames, bool& unused) const;

private:
    int GetInt32(uint8_t tag) const;

    uint8_t mediaType;
    uint8_t trackNumber;
    CList<CGxfValue>* values;
};

// The MAP packet: the material data and the track descriptions.
class CGxfMapPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("map ");

    CGxfMapPacket();
    ~CGxfMapPacket() override;

    uint8_t GetPacketType() override { return MapType; }
    int GetLength() override;
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream* stream) override;

    // The first material value with the tag (reference added), or null.
    CGxfValue* GetValue(uint8_t tag) const;
    int AddValue(CGxfValue* value);
    int AddTrack(CGxfMapTrackDescription* track);
    // Tags 0x41 and 0x42; 0 when absent.
    uint32_t GetFirstField() const;
    uint32_t GetLastField() const;
    // The rate of the first track with a rate code; 30000:1001 when none has one.
    Rational<int> GetFrameRate() const;
    // The first track's fields per frame of at least 1; 2 when none has one.
    int GetFieldsPerFrame() const;

    void ResetTracks();
    bool MoveNextTrack();
    // With a reference added, or null.
    CGxfMapTrackDescription* GetCurrentTrack() const;
    int GetTrackCount() const;

    int GetMaterialSectionLength() const;
    int GetTrackSectionLength() const;

private:
    int ReadSections(CStream* stream, int length);

    CList<CGxfValue>* values;
    CList<CGxfMapTrackDescription>* tracks;
    int trackIndex = -1;
};

// The frame rate of a rate code 1 to 8; false for any other.
bool GxfFrameRate(int code, Rational<int>& rate);

} // namespace Orvelle::Kiv
