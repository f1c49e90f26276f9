#include "Media/CMediaProperties.h"
#include "Media/CSubtitleProperties.h"

#include "CString.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Orvelle::Kiv;

namespace {

std::string Letters(unsigned short packed) {
    char a, b, c;
    CMediaProperties::UnpackIsoLanguageCode(packed, a, b, c);
    return {a, b, c};
}

unsigned short Packed(const char* code) {
    return CMediaProperties::PackIsoLanguageCode(code[0], code[1], code[2]);
}

// An extension kind of its own, with a value to observe sharing.
class CCounterExtension : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("cntr");
    CCounterExtension() : CMediaPropertiesExtension(TypeId) {}
    int value = 0;
};

class COtherExtension : public CMediaPropertiesExtension {
public:
    static constexpr uint32_t TypeId = FourCharCode("othr");
    COtherExtension() : CMediaPropertiesExtension(TypeId) {}
};

TEST(CMediaProperties, Defaults) {
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    EXPECT_EQ(0x55C4, properties->GetLanguage());
    EXPECT_EQ("und", Letters(properties->GetLanguage()));
    EXPECT_EQ(0u, properties->GetFormat());
    EXPECT_EQ(0, properties->GetBitRate());
    EXPECT_EQ(0, properties->GetDuration());
    EXPECT_EQ(0, properties->GetExtensionCount());
    EXPECT_EQ(CSubtitleProperties::TypeId, properties->GetType());
}

TEST(CMediaProperties, FillInSetters) {
    const uint32_t aac = FourCharCode("aac "), mp4a = FourCharCode("mp4a");
    RObject<CSubtitleProperties> p(new CSubtitleProperties());

    EXPECT_EQ(RESULT_OK, p->SetFormat(aac, false)); // fills the empty format
    EXPECT_EQ(aac, p->GetFormat());
    EXPECT_EQ(RESULT_OK, p->SetFormat(mp4a, false));
    EXPECT_EQ(aac, p->GetFormat());
    EXPECT_EQ(RESULT_OK, p->SetFormat(0, true));
    EXPECT_EQ(aac, p->GetFormat());
    EXPECT_EQ(RESULT_OK, p->SetFormat(mp4a, true));
    EXPECT_EQ(mp4a, p->GetFormat());
    EXPECT_EQ(RESULT_OK, p->SetFormat(0));
    EXPECT_EQ(0u, p->GetFormat());

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBitRate(-1));
    EXPECT_EQ(0, p->GetBitRate());
    EXPECT_EQ(RESULT_OK, p->SetBitRate(128000, false));
    EXPECT_EQ(128000, p->GetBitRate());
    EXPECT_EQ(RESULT_OK, p->SetBitRate(256000, false)); // a known rate stays
    EXPECT_EQ(128000, p->GetBitRate());
    EXPECT_EQ(RESULT_OK, p->SetBitRate(0, true));
    EXPECT_EQ(128000, p->GetBitRate());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetBitRate(-5, true));
    EXPECT_EQ(128000, p->GetBitRate());
    EXPECT_EQ(RESULT_OK, p->SetBitRate(256000, true));
    EXPECT_EQ(256000, p->GetBitRate());

    EXPECT_EQ(RESULT_OK, p->SetDuration(-7));
    EXPECT_EQ(-7, p->GetDuration());
}

TEST(CMediaProperties, LanguageCodes) {
    RObject<CSubtitleProperties> p(new CSubtitleProperties());
    EXPECT_EQ(RESULT_OK, p->SetLanguage('F', 'r', 'E'));
    char a = 0, b = 0, c = 0;
    EXPECT_EQ(RESULT_OK, p->GetLanguage(a, b, c));
    EXPECT_EQ("fre", (std::string{a, b, c}));
    EXPECT_EQ(Packed("fre"), p->GetLanguage());
    EXPECT_EQ(0, p->GetLanguage() & 0x8000);
    p->SetLanguage(Packed("jpn"));
    EXPECT_EQ("jpn", Letters(p->GetLanguage()));

    const struct {
        const char* text;
        const char* expected;
    } alpha[] = {
        {"fr", "fre"}, {"en", "eng"},  {"de", "ger"},  {"zh", "chi"},      {"xx", "und"},
        {"", "und"},   {"deu", "deu"}, {"zzz", "zzz"}, {"english", "und"}, {"FR", "und"},
    };
    for (const auto& row : alpha)
        EXPECT_EQ(row.expected, Letters(CMediaProperties::ConvertToAlpha3IfAlpha2(row.text))) << row.text;
    EXPECT_EQ(CMediaProperties::UndeterminedLanguage, CMediaProperties::ConvertToAlpha3IfAlpha2(nullptr));
}

TEST(CMediaProperties, BibliographicAndTerminologyCodes) {
    const char* const pairs[][2] = {
        {"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"},
        {"cze", "ces"}, {"dut", "nld"}, {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"},
        {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"}, {"may", "msa"},
        {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        EXPECT_EQ(pair[1],
                  Letters(CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(Packed(pair[0]))));
        EXPECT_EQ(pair[0],
                  Letters(CMediaProperties::ConvertToBibliographicCodeIfTerminologyCode(Packed(pair[1]))));
        // Each direction leaves codes of the other kind alone.
        EXPECT_EQ(pair[1],
                  Letters(CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(Packed(pair[1]))));
        EXPECT_EQ(pair[0],
                  Letters(CMediaProperties::ConvertToBibliographicCodeIfTerminologyCode(Packed(pair[0]))));

        char a = pair[0][0], b = pair[0][1], c = pair[0][2];
        CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(a, b, c);
        EXPECT_EQ(pair[1], (std::string{a, b, c}));
        CMediaProperties::ConvertToBibliographicCodeIfTerminologyCode(a, b, c);
        EXPECT_EQ(pair[0], (std::string{a, b, c}));
    }
    EXPECT_EQ("eng", Letters(CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(Packed("eng"))));
    char a = 'E', b = 'N', c = 'G';
    CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(a, b, c);
    EXPECT_EQ("ENG", (std::string{a, b, c})); // unchanged codes are not rewritten
}

TEST(CMediaProperties, LanguageTable) {
    int rows = 0;
    int pairs = 0;
    std::set<std::string> codes, twoLetter;
    const char* previous = "";
    for (const CMediaProperties::Language* row = CMediaProperties::Languages; row->bibliographic != nullptr;
         ++row) {
        ++rows;
        // The list is in code order.
        EXPECT_LT(std::strcmp(previous, row->bibliographic), 0) << row->bibliographic;
        previous = row->bibliographic;
        ASSERT_NE(nullptr, row->name);
        EXPECT_TRUE(codes.insert(row->bibliographic).second) << row->bibliographic;
        if (std::strcmp(row->bibliographic, "qaa-qtz") != 0) {
            EXPECT_EQ(3u, std::strlen(row->bibliographic));
        }
        if (row->alpha2 != nullptr) {
            EXPECT_EQ(2u, std::strlen(row->alpha2));
            EXPECT_TRUE(twoLetter.insert(row->alpha2).second) << row->alpha2;
            // Every two-letter code leads back to its own row.
            EXPECT_EQ(row->bibliographic, Letters(CMediaProperties::ConvertToAlpha3IfAlpha2(row->alpha2)));
        }
        if (row->terminology != nullptr) {
            ++pairs;
            EXPECT_EQ(row->terminology, Letters(CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(
                                            Packed(row->bibliographic))));
        }
    }
    EXPECT_EQ(CMediaProperties::LanguageCount, rows);
    EXPECT_EQ(486, rows);
    EXPECT_EQ(20, pairs);
    const CMediaProperties::Language& end = CMediaProperties::Languages[CMediaProperties::LanguageCount];
    EXPECT_EQ(nullptr, end.terminology);
    EXPECT_EQ(nullptr, end.alpha2);
    EXPECT_EQ(nullptr, end.name);
    EXPECT_TRUE(codes.count("und") && codes.count("mul") && codes.count("zxx") && codes.count("qaa-qtz"));
    EXPECT_STREQ("aar", CMediaProperties::Languages[0].bibliographic);
}

TEST(CMediaProperties, OneExtensionPerType) {
    RObject<CSubtitleProperties> p(new CSubtitleProperties());
    EXPECT_EQ(nullptr, p->GetExtension<CCounterExtension>());
    EXPECT_EQ(RESULT_OK, p->ClearExtensions());
    EXPECT_EQ(RESULT_ARGUMENT_NULL, p->AddExtension(nullptr));

    RObject<CCounterExtension> first(new CCounterExtension());
    RObject<CCounterExtension> second(new CCounterExtension());
    RObject<COtherExtension> other(new COtherExtension());
    EXPECT_EQ(RESULT_OK, p->AddExtension(first));
    EXPECT_EQ(2, first->GetReferenceCount());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->AddExtension(second));
    EXPECT_EQ(1, second->GetReferenceCount());
    EXPECT_EQ(RESULT_OK, p->AddExtension(other));
    EXPECT_EQ(2, p->GetExtensionCount());

    RObject<CCounterExtension> found(p->GetExtension<CCounterExtension>());
    EXPECT_EQ(first.ObjectPointer(), found.ObjectPointer());
    RObject<CMediaPropertiesExtension> byId(p->GetExtension(COtherExtension::TypeId));
    EXPECT_EQ(static_cast<CMediaPropertiesExtension*>(other.ObjectPointer()), byId.ObjectPointer());
    EXPECT_EQ(nullptr, p->GetExtension(FourCharCode("none")));

    EXPECT_EQ(RESULT_OK, p->ClearExtensions());
    EXPECT_EQ(0, p->GetExtensionCount());
    EXPECT_EQ(2, first->GetReferenceCount()); // the two handles; the properties let go
    found = nullptr;
    EXPECT_EQ(1, first->GetReferenceCount());
    EXPECT_EQ(RESULT_OK, p->AddExtension(second));
}

TEST(CMediaProperties, CopiesShareExtensionsAndCopyTheBag) {
    RObject<CSubtitleProperties> source(new CSubtitleProperties());
    source->SetFormat(FourCharCode("c608"));
    source->SetDuration(900);
    source->SetBitRate(9600);
    source->SetLanguage(Packed("spa"));
    source->SetTimeScale(1000);
    source->SetProperty(MediaProperty::Mpeg2TransportStreamPid, static_cast<uint16_t>(0x1FF));
    RObject<CCounterExtension> extension(new CCounterExtension());
    source->AddExtension(extension);

    RObject<CSubtitleProperties> copy(new CSubtitleProperties(source));
    EXPECT_EQ(FourCharCode("c608"), copy->GetFormat());
    EXPECT_EQ(900, copy->GetDuration());
    EXPECT_EQ(9600, copy->GetBitRate());
    EXPECT_EQ("spa", Letters(copy->GetLanguage()));
    EXPECT_EQ(1000, copy->GetTimeScale());
    uint16_t pid = 0;
    copy->GetProperty(MediaProperty::Mpeg2TransportStreamPid, pid);
    EXPECT_EQ(0x1FF, pid);

    RObject<CCounterExtension> shared(copy->GetExtension<CCounterExtension>());
    ASSERT_NE(nullptr, shared.ObjectPointer());
    shared->value = 42;
    EXPECT_EQ(42, extension->value);

    // The lists are separate even though their elements are shared.
    copy->ClearExtensions();
    RObject<CCounterExtension> still(source->GetExtension<CCounterExtension>());
    EXPECT_EQ(extension.ObjectPointer(), still.ObjectPointer());

    // Releasing the properties releases their hold on the extension.
    const int before = extension->GetReferenceCount();
    source = nullptr;
    EXPECT_EQ(before - 1, extension->GetReferenceCount());
}

TEST(CSubtitleProperties, TimeScaleAndAccessors) {
    RObject<CSubtitleProperties> p(new CSubtitleProperties(nullptr));
    EXPECT_EQ(30000, p->GetTimeScale());
    EXPECT_EQ(RESULT_OK, p->SetTimeScale(-1));
    EXPECT_EQ(-1, p->GetTimeScale());

    const PropertyAccessor* table = p->GetPropertyAccessors();
    ASSERT_EQ(CSubtitleProperties::Accessors, table);
    EXPECT_STREQ(MediaProperty::Mpeg2FormatIdentifier, table[0].key);
    EXPECT_STREQ("MPEG-2 Format Identifier", table[0].description);
    EXPECT_STREQ(MediaProperty::Mpeg2TransportStreamPid, table[1].key);
    EXPECT_STREQ("MPEG-2 Transport Stream PID", table[1].description);
    EXPECT_EQ(nullptr, table[2].key);

    p->SetFourProperty(MediaProperty::Mpeg2FormatIdentifier, FourCharCode("HDMV"));
    p->SetProperty(MediaProperty::Mpeg2TransportStreamPid, static_cast<uint16_t>(4113));
    RObject<CString> identifier(p->GetPropertyValue(MediaProperty::Mpeg2FormatIdentifier));
    EXPECT_STREQ("HDMV", identifier->GetChars());
    RObject<CString> pid(p->GetPropertyValue(MediaProperty::Mpeg2TransportStreamPid));
    EXPECT_STREQ("4113", pid->GetChars());

    // Codes with blanks or unprintable bytes are escaped; a wrong length is a failed read.
    p->SetFourProperty(MediaProperty::Mpeg2FormatIdentifier, FourCharCode("AC-3") & 0xFFFFFF00u);
    CString* text = nullptr;
    EXPECT_EQ(RESULT_OK,
              CMediaProperties::GetMpeg2FormatIdentifier(p, MediaProperty::Mpeg2FormatIdentifier, text));
    RObject<CString> escaped(text);
    EXPECT_STREQ("AC-%00", escaped->GetChars());
    const unsigned char tooLong[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    p->SetProperty(MediaProperty::Mpeg2FormatIdentifier, 6, tooLong);
    text = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE,
              CMediaProperties::GetMpeg2FormatIdentifier(p, MediaProperty::Mpeg2FormatIdentifier, text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMediaProperties::GetMpeg2FormatIdentifier(
                                        nullptr, MediaProperty::Mpeg2FormatIdentifier, text));
}

} // namespace
