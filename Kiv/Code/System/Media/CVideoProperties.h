#pragma once

#include "Media/CMediaProperties.h"
#include "Media/Video/VideoConfiguration.h"
#include "Rational.h"
#include "Rectangle.h"

namespace Orvelle::Kiv {

// The description of a video stream. Formats that fix their raster or coding
// have a standard configuration row; the getters answer from that row before
// the stored values for width, height, pixel aspect ratio and subsampling,
// and after them for field order, colour space and bit rate.
//
// Field order: 0 unknown, 1 progressive, 2 top field first, 3 bottom field
// first (4 and 5 are accepted too). Subsampling: horizontal factor x 16 +
// vertical factor (0x22 is 4:2:0).
class CVideoProperties : public CMediaProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("vide");

    static constexpr int64_t MaximumTimeScale = 1000000000;
    static constexpr int MaximumWidth = 8192;
    static constexpr int MaximumHeight = 4320;
    static constexpr int MaximumFieldOrder = 5;
    static constexpr int MaximumOrientation = 15;
    static constexpr int MaximumSubsampling = 255;

    static constexpr Rational<int> Bt601_525_4x3{8, 9};
    static constexpr Rational<int> Bt601_525_16x9{32, 27};
    static constexpr Rational<int> Bt601_625_4x3{16, 15};
    static constexpr Rational<int> Bt601_625_16x9{64, 45};

    static inline const VideoConfiguration (&Configurations)[VideoConfiguration::ConfigurationCount + 1] =
        VideoConfiguration::Configurations;
    static inline const VideoConfiguration (&AvidConfigurations)[VideoConfiguration::AvidConfigurationCount +
                                                                 1] = VideoConfiguration::AvidConfigurations;

    // A copy takes the source's configuration-derived values as its own.
    explicit CVideoProperties(const CVideoProperties* source = nullptr);

    int64_t GetTimeScale() const override { return timeScale; }
    int64_t GetBitRate() const override;
    const PropertyAccessor* GetPropertyAccessors() const override;

    Rational<long long> GetFrameRate() const { return Rational<long long>(timeScale, frameDuration); }
    int64_t GetFrameDuration() const { return frameDuration; }
    int GetFieldOrder() const;
    int GetWidth() const;
    int GetHeight() const;
    // The configuration's ratio, else the stored one when both parts are set, else 1:1.
    Rational<int> GetPixelAspectRatio() const;
    int GetSubsampling() const;
    unsigned GetColorSpace() const;
    Rectangle<int> GetCleanAperture() const { return cleanAperture; }
    int GetOrientation() const { return orientation; }

    // Each returns 0 or RESULT_ARGUMENT_OUT_OF_RANGE (field unchanged).
    int SetTimeScale(int64_t value);
    int SetFrameDuration(int64_t value);
    // A numerator of 0 is accepted (the rate is then unknown).
    int SetFrameRate(Rational<int> rate);
    int SetFrameRate(Rational<long long> rate);
    int SetFieldOrder(int value);
    int SetWidth(int value);
    int SetHeight(int value);
    int SetPixelAspectRatio(Rational<int> ratio);
    int SetCleanAperture(Rectangle<int> aperture);
    int SetOrientation(int value);
    int SetSubsampling(int value);
    int SetColorSpace(unsigned value);

    // Fill-in forms: a zero value changes nothing; without overwrite a value
    // already present stays; otherwise as the plain setter.
    int SetFrameRate(Rational<int> rate, bool overwrite);
    int SetFieldOrder(int value, bool overwrite);
    int SetWidth(int value, bool overwrite);
    int SetHeight(int value, bool overwrite);
    int SetPixelAspectRatio(Rational<int> ratio, bool overwrite);
    int SetSubsampling(int value, bool overwrite);
    int SetColorSpace(unsigned value, bool overwrite);

    // Bytes per row of the luma (or only) plane of an uncompressed format; 0 otherwise.
    int GetStride() const;
    // Bytes of one uncompressed frame; 0 (and a log line) for other formats.
    int GetSampleLength() const;

    // The standard configuration of the stored format, else the Avid row of
    // the "ares.compression" property; null when neither exists.
    const VideoConfiguration* GetConfiguration() const;
    static const VideoConfiguration* GetConfiguration(unsigned format);
    static const VideoConfiguration* GetAvidConfiguration(int id);

    static const PropertyAccessor Accessors[];

    // Accessor-table formatters: each reads its property, returns a failed
    // read unchanged, and otherwise makes a new text in out.
    static int GetActiveFormatDescriptor(const IProperties* properties, const char* key, CString*& out);
    static int GetAvidCompression(const IProperties* properties, const char* key, CString*& out);
    // Unknown profiles leave out untouched.
    static int GetH264Profile(const IProperties* properties, const char* key, CString*& out);
    static int GetH264Level(const IProperties* properties, const char* key, CString*& out);
    static int GetMdpmDateTime(const IProperties* properties, const char* key, CString*& out);
    static int GetMdpmMakeModel(const IProperties* properties, const char* key, CString*& out);
    static int GetH264Structure(const IProperties* properties, const char* key, CString*& out);
    static int GetMpegMaxGopLength(const IProperties* properties, const char* key, CString*& out);
    static int GetMpegVbvBufferSize(const IProperties* properties, const char* key, CString*& out);
    static int GetMpeg2ProfileAndLevel(const IProperties* properties, const char* key, CString*& out);
    static int GetMpeg4ProfileAndLevel(const IProperties* properties, const char* key, CString*& out);
    static int GetProResEncoder(const IProperties* properties, const char* key, CString*& out);

private:
    int64_t timeScale = 0;
    int64_t frameDuration = 1;
    int fieldOrder = 0;
    int width = 0;
    int height = 0;
    int aspectNumerator = 0;
    int aspectDenominator = 1;
    Rectangle<int> cleanAperture;
    int orientation = 0;
    int subsampling = 0;
    unsigned colorSpace = 0;
};

} // namespace Orvelle::Kiv
