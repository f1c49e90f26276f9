#pragma once
// Picture essence: the parameters every picture kind shares (raster, display
// area, sampling, rates, labels), how a picture descriptor found in a file is
// read into them, and the picture samples that carry one coded frame each.
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfEssence.h"
#include "Rational.h"

namespace Orvelle::Kiv {

class CMxfElement;

class CMxfPictureSample : public CMxfSample {
public:
    CMxfPictureSample();
    CMxfPictureSample(const CTimeCode& timeCode, int pictureType, int8_t displayOffset, int length,
                      CByteArray* buffer);

    const CTimeCode& GetTimeCode() const { return timeCode; }
    int SetTimeCode(const CTimeCode& value) {
        timeCode = value;
        return 0;
    }
    // 0 intra, 1 forward predicted, 2 bidirectionally predicted.
    int GetPictureType() const { return pictureType; }
    int SetPictureType(int value) {
        pictureType = value;
        return 0;
    }
    int8_t GetDisplayOffset() const { return displayOffset; }
    int SetDisplayOffset(int8_t value) {
        displayOffset = value;
        return 0;
    }

private:
    CTimeCode timeCode;
    int pictureType = 0;
    int8_t displayOffset = 0;
};

class CMxfPictureEssence : public CMxfEssence {
public:
    MxfUL GetCoding() override { return coding; }
    int SetCoding(const MxfUL& value) override;
    // Reads a picture descriptor into the parameters, correcting field
    // heights and the usual stored/display sizes of SD and 1088-line rasters.
    int SetDescriptor(CMxfFileDescriptor* descriptor) override;

    // The base ignores these; each kind overrides those it stores.
    virtual int SetVideoFormat(uint32_t format);
    virtual int SetSignalStandard(uint8_t value);
    virtual int SetFrameLayout(uint8_t value);
    virtual int SetFieldDominance(uint8_t value);
    virtual int SetWidth(int value);
    virtual int SetHeight(int value);
    virtual int SetDisplayWidth(int value);
    virtual int SetDisplayHeight(int value);
    virtual int SetHorizontalOffset(int value);
    virtual int SetVerticalOffset(int value);
    virtual int SetDisplayAspectRatio(MxfRational value);
    virtual MxfRational GetFrameRate();
    virtual int SetFrameRate(MxfRational rate);
    virtual int64_t GetBitRate();
    // RESULT_ARGUMENT_OUT_OF_RANGE beyond 32 unsigned bits.
    virtual int SetBitRate(int64_t rate);
    virtual uint16_t GetMaxGopLength();
    virtual int SetMaxGopLength(uint16_t value);
    virtual uint8_t GetProfileAndLevel();
    virtual int SetProfileAndLevel(uint8_t value);
    virtual uint32_t GetEssenceCompression();
    virtual int SetEssenceCompression(uint32_t id);
    virtual int GetFrameSize();
    // The base shares the bytes between element and sample without copying.
    virtual int DecodeElement(CMxfElement* element, CMxfPictureSample* sample);
    virtual int EncodeElement(CMxfPictureSample* sample, CMxfElement* element);

    // The display aspect ratio of a raster with that pixel aspect ratio; SD
    // heights with extra lines count as 480 or 576.
    int SetDisplayAspectRatio(int width, int height, Rational<int> pixelAspectRatio);
    Rational<int> GetPixelAspectRatio() const;

    uint32_t GetVideoFormat() const { return videoFormat; }
    uint8_t GetSignalStandard() const { return signalStandard; }
    uint8_t GetFrameLayout() const { return frameLayout; }
    uint8_t GetFieldDominance() const { return fieldDominance; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetDisplayWidth() const { return displayWidth; }
    int GetDisplayHeight() const { return displayHeight; }
    int GetHorizontalOffset() const { return horizontalOffset; }
    int GetVerticalOffset() const { return verticalOffset; }
    MxfRational GetDisplayAspectRatio() const { return displayAspectRatio; }
    uint8_t GetActiveFormatDescriptor() const { return activeFormatDescriptor; }
    void SetActiveFormatDescriptor(uint8_t value) { activeFormatDescriptor = value; }
    const MxfUL& GetTransferCharacteristic() const { return transferCharacteristic; }
    const MxfUL& GetCodingEquations() const { return codingEquations; }
    const MxfUL& GetColorPrimaries() const { return colorPrimaries; }
    uint32_t GetComponentDepth() const { return componentDepth; }
    uint32_t GetHorizontalSubsampling() const { return horizontalSubsampling; }
    void SetHorizontalSubsampling(uint32_t value) { horizontalSubsampling = value; }
    uint32_t GetVerticalSubsampling() const { return verticalSubsampling; }
    void SetVerticalSubsampling(uint32_t value) { verticalSubsampling = value; }

protected:
    explicit CMxfPictureEssence(const MxfUL& coding = MxfUL());

    // The picture essence's own rate setter for kinds that keep one.
    int StoreSampleRate(MxfRational rate) {
        sampleRate = rate;
        return 0;
    }

    uint32_t videoFormat = 0;
    MxfUL coding;
    uint8_t signalStandard = 0;
    uint8_t frameLayout = 0;
    uint8_t fieldDominance = 0;
    int width = 0;
    int height = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int horizontalOffset = 0;
    int verticalOffset = 0;
    MxfRational displayAspectRatio{0, 1};
    uint8_t activeFormatDescriptor = 0;
    MxfUL transferCharacteristic;
    MxfUL codingEquations;
    MxfUL colorPrimaries;
    uint32_t componentDepth = 0;
    uint32_t horizontalSubsampling = 0;
    uint32_t verticalSubsampling = 1;
    uint32_t bitRate = 0;
    uint16_t maxGopLength = 0;
    uint8_t profileAndLevel = 0;
};

class CMxfConstantPictureEssence : public CMxfPictureEssence {
public:
    // Frame size x rate x 8, the division truncating first.
    int64_t GetBitRate() override;
    int GetFrameSize() override { return frameSize; }

protected:
    explicit CMxfConstantPictureEssence(const MxfUL& coding = MxfUL()) : CMxfPictureEssence(coding) {}
    int frameSize = 0;
};

} // namespace Orvelle::Kiv
