// The MXF writers' picture samples from video samples: MPEG-2 display offsets
// counted from the group of pictures' start, and samples that cannot be placed.
#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mxf/CMxfContainerWriter.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// A picture header (start code 0x00) of the temporal reference and coding type (1 I, 2 P, 3 B),
// after a group of pictures header when it opens one.
Bytes Mpeg2Picture(int temporalReference, int coding, bool groupStart) {
    Bytes bytes;
    if (groupStart) bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00});
    bytes.insert(bytes.end(),
                 {0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(temporalReference >> 2),
                  static_cast<unsigned char>(((temporalReference & 3) << 6) | (coding << 3)), 0xFF, 0xF8});
    // A slice's start and some coded bytes.
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0x01, 0x12, 0x34, 0x56});
    return bytes;
}

RObject<CVideoSample> Sample(const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array));
    EXPECT_EQ(sample->SetDataReference(reference), 0);
    return sample;
}

} // namespace

TEST(MxfContainerWriter, Mpeg2PicturesTakeTheirDisplayOffsetsFromTheGroupsStart) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(properties->SetFormat(FourCharCode("mp2v")), 0);
    // Stored I2 B0 B1 P5 B3 B4, then a new group I1 B0: shown B0 B1 I2 B3 B4 P5 | B0 I1.
    const struct {
        int temporalReference, coding;
        bool groupStart;
        int type, offset;
    } pictures[] = {{2, 1, true, 0, 2},   {0, 3, false, 2, -1}, {1, 3, false, 2, -1}, {5, 2, false, 1, 2},
                    {3, 3, false, 2, -1}, {4, 3, false, 2, -1}, {1, 1, true, 0, 1},   {0, 3, false, 2, -1}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.temporalReference);
        RObject<CMxfPictureSample> picture(new CMxfPictureSample());
        ASSERT_EQ(CMxfContainerWriter::SetPictureSample(
                      properties, Sample(Mpeg2Picture(p.temporalReference, p.coding, p.groupStart)), picture),
                  0);
        EXPECT_EQ(picture->GetPictureType(), p.type);
        EXPECT_EQ(picture->GetDisplayOffset(), p.offset);
    }

    // A sample with no picture header has no place in display order.
    RObject<CMxfPictureSample> picture(new CMxfPictureSample());
    EXPECT_EQ(CMxfContainerWriter::SetPictureSample(
                  properties, Sample({0x00, 0x00, 0x01, 0xB8, 0, 8, 0, 0, 0x12}), picture),
              RESULT_ERROR);
    EXPECT_EQ(CMxfContainerWriter::SetPictureSample(properties, Sample({}), picture), RESULT_ERROR);
}
