#pragma once

#include "CGenericQueue.h"
#include "CPool.h"
#include "Media/Filter/CMediaSampleMetadata.h"
#include "Media/Filter/CPooledFilter.h"
#include "Rational.h"

namespace Orvelle::Kiv {

class CLinearDataReference;
class CPixelDataReference;

// Reusable empty video samples; never blocks.
class CVideoSamplePool : public CPool<CVideoSample> {
public:
    CVideoSample* New() override { return NewFilterObject<CVideoSample>(nullptr); }
};

extern template class CPooledFilter<CVideoFilterContext, CVideoSamplePool, CVideoSampleMetadataQueue>;

// Base of every video codec and video converter.
class CVideoFilter : public CPooledFilter<CVideoFilterContext, CVideoSamplePool, CVideoSampleMetadataQueue> {
public:
    // The time of a pooled sample whose time the codec has not set yet.
    static constexpr int64_t UnsetTime = -1234567890;

    // One row of a configuration table: input configuration, output configuration.
    struct ConfigurationMap {
        // A value of 0 matches anything.
        struct Configuration {
            int width = 0;
            int height = 0;
            int aspectNumerator = 0;
            int aspectDenominator = 0;
            int subsampling = 0;
            unsigned int colorSpace = 0;
            int frameRateNumerator = 0;
            int frameRateDenominator = 0;
            int fieldOrder = 0;
            int bitRate = 0;
            unsigned int format = 0;
        };

        Configuration input;
        Configuration output;

        constexpr ConfigurationMap(int width, int height, Rational<int> aspect, int subsampling,
                                   unsigned int colorSpace, Rational<int> frameRate, int fieldOrder,
                                   int bitRate, unsigned int inputFormat, unsigned int outputFormat)
            : input{width,       height,     aspect.numerator,    aspect.denominator,
                    subsampling, colorSpace, frameRate.numerator, frameRate.denominator,
                    fieldOrder,  bitRate,    inputFormat},
              output{} {
            output.format = outputFormat;
        }
        // The terminating all-zero row.
        constexpr explicit ConfigurationMap(const void*) : input{}, output{} {}

        bool IsTerminator() const { return input.format == 0 && output.format == 0; }
        static bool Matches(const Configuration& configuration, const CVideoProperties* properties);
    };

    // Pool helpers (no filter needed).
    static int GetVideoSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties,
                                      CVideoSample*& out);
    static int GetVideoSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties, int length,
                                      CVideoSample*& out);
    static int GetBlackSampleFromPool(CVideoSamplePool* pool, const CVideoProperties* properties,
                                      CVideoSample*& out);
    static int CreateDataReference(const CVideoProperties* properties, CPixelDataReference*& out);
    static int CreateDataReference(const CVideoProperties* properties, int length,
                                   CLinearDataReference*& out);
    static int GetSamplePlanes(const unsigned char* data, unsigned int format, int width, int height,
                               unsigned char** planes, int* strides);

    // DV inverse transforms. One 8x8 block: 8x8 inverse DCT with level shift
    // and clipping, or (mode248) the 2-4-8 inverse DCT in place on the
    // coefficients added to mid-grey with saturation.
    static int InverseDctDv(bool mode248, short* coefficients, unsigned char* target, int stride);
    // A coefficient buffer (luminance, chroma A, chroma B, flag words) into the
    // planar 8-bit picture of the sample, at the filter's output size.
    static int InverseDct420CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                              CVideoSample* sample);
    static int InverseDct411CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                              CVideoSample* sample);
    static int InverseDct422CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                              CVideoSample* sample);
    static int codeBookDCT8x8InvLSClip_16s8u_C1R(short* coefficients, unsigned char* target, int stride,
                                                 int bitDepth, short* work);
    static int codeBookDCT8x8InvLSClip_16s16u_C1R(short* coefficients, unsigned short* target, int stride,
                                                  int bitDepth, short* work);

    int Evaluate(const CVideoProperties* properties) const override;
    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;

    virtual int GetOutputSample(CVideoSample*& out);
    virtual int GetOutputSample(int length, CVideoSample*& out);
    virtual int SplitAndEnqueueSampleMetadata(CVideoSample* sample, int* id);
    virtual int DequeueAndMergeSampleMetadata(CVideoSample* sample, int id);
    virtual int CopySampleMetadata(CVideoSample* target, CVideoSample* source);
    // Null: no table.
    virtual const ConfigurationMap* GetConfigurationTable() const { return nullptr; }

    using CVideoFilterInstance::CreateIntermediateBuffer;
    // A buffer as long as one picture of that format and size.
    int CreateIntermediateBuffer(unsigned int format, int width, int height, CFixedLengthByteArray*& out);

    // Borrowed.
    CVideoSampleMetadataQueue* GetMetadataQueue() const { return metadataQueue; }
};

} // namespace Orvelle::Kiv
