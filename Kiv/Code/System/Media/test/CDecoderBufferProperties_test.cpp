#include "Media/CDecoderBufferProperties.h"

#include "CByteArray.h"
#include "Media/CSubtitleProperties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace {

// A decoder configuration of another kind, as the codec classes derive them.
class CSampleConfiguration : public CDecoderSpecificProperties {
public:
    static constexpr uint32_t TypeId = FourCharCode("smpl");
    CSampleConfiguration() : CDecoderSpecificProperties(TypeId) {}
};

TEST(CDecoderSpecificProperties, AnswersItsFamily) {
    RObject<CSampleConfiguration> sample(new CSampleConfiguration());
    EXPECT_TRUE(sample->IsType(FourCharCode("smpl")));
    EXPECT_TRUE(sample->IsType(FourCharCode("mspe")));
    EXPECT_FALSE(sample->IsType(FourCharCode("dspe")));

    CByteArray* bytes = nullptr;
    EXPECT_EQ(RESULT_NOT_IMPLEMENTED, sample->GetDecoderSpecificInfo(bytes));
    EXPECT_EQ(nullptr, bytes);
}

TEST(CDecoderBufferProperties, HoldsItsBuffer) {
    const unsigned char config[] = {0x12, 0x10};
    RObject<CByteArray> buffer(new CByteArray(config, 2));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(buffer));
    EXPECT_EQ(2, buffer->GetReferenceCount());
    EXPECT_EQ(FourCharCode("dspe"), extension->GetType());
    EXPECT_TRUE(extension->IsType(FourCharCode("mspe")));

    RObject<CByteArray> kept(extension->GetDecoderBuffer());
    EXPECT_EQ(buffer.ObjectPointer(), kept.ObjectPointer());
    CByteArray* info = nullptr;
    EXPECT_EQ(RESULT_OK, extension->GetDecoderSpecificInfo(info));
    RObject<CByteArray> infoHandle(info);
    EXPECT_EQ(buffer.ObjectPointer(), info);
    EXPECT_EQ(4, buffer->GetReferenceCount());

    extension = nullptr;
    kept = nullptr;
    infoHandle = nullptr;
    EXPECT_EQ(1, buffer->GetReferenceCount());

    RObject<CDecoderBufferProperties> empty(new CDecoderBufferProperties(nullptr));
    EXPECT_EQ(nullptr, empty->GetDecoderBuffer());
    RObject<CByteArray> stale(new CByteArray(1));
    CByteArray* none = stale; // overwritten, not released
    EXPECT_EQ(RESULT_OK, empty->GetDecoderSpecificInfo(none));
    EXPECT_EQ(nullptr, none);
}

TEST(CDecoderBufferProperties, LookUpsByKindAndFamily) {
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    RObject<CSampleConfiguration> sample(new CSampleConfiguration());
    RObject<CDecoderBufferProperties> buffer(new CDecoderBufferProperties(nullptr));
    RObject<CDecoderBufferProperties> secondBuffer(new CDecoderBufferProperties(nullptr));

    // Configurations of different kinds sit side by side.
    EXPECT_EQ(RESULT_OK, properties->AddExtension(sample));
    EXPECT_EQ(RESULT_OK, properties->AddExtension(buffer));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, properties->AddExtension(secondBuffer));
    EXPECT_EQ(2, properties->GetExtensionCount());

    // The family finds the first one added; the kind finds its own.
    RObject<CDecoderSpecificProperties> first(properties->GetExtension<CDecoderSpecificProperties>());
    EXPECT_EQ(static_cast<CDecoderSpecificProperties*>(sample.ObjectPointer()), first.ObjectPointer());
    RObject<CDecoderBufferProperties> byKind(properties->GetExtension<CDecoderBufferProperties>());
    EXPECT_EQ(buffer.ObjectPointer(), byKind.ObjectPointer());
    EXPECT_EQ(nullptr, properties->GetExtension<CMpeg4AudioProperties>());

    // An extension whose own kind is the family clashes with any configuration.
    RObject<CDecoderSpecificProperties> family(new CDecoderSpecificProperties(FourCharCode("mspe")));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, properties->AddExtension(family));

    RObject<CSubtitleProperties> alone(new CSubtitleProperties());
    EXPECT_EQ(RESULT_OK, alone->AddExtension(buffer));
    RObject<CDecoderSpecificProperties> found(alone->GetExtension<CDecoderSpecificProperties>());
    EXPECT_EQ(static_cast<CDecoderSpecificProperties*>(buffer.ObjectPointer()), found.ObjectPointer());
}

} // namespace
