// The subtitle converters valid for some input come best first, in
// registration order among equals; the format table names and folds formats.
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CList.h"
#include "CValueList.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CSubtitleProperties.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "Media/Subtitle/SubtitleConverterInventory.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvelle::Kiv {
namespace {

constexpr uint32_t TestFormat = FourCharCode("tst1");

// Accepts only the test format, with a score of its own.
template <uint32_t Id, int Score> class ScoringConverter : public CSubtitleConverter {
public:
    static constexpr uint32_t ComponentID = Id;
    // Names the converter in the list.
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(Id);
        return list;
    }
    int Evaluate(const CSubtitleProperties* properties) const override {
        return properties != nullptr && properties->GetFormat() == TestFormat ? Score : 0;
    }
    int Convert(CSubtitleSample*, CSubtitleSample*& output, bool& more) override {
        output = nullptr;
        more = false;
        return 0;
    }
};

std::vector<std::string> Ids(CList<CSubtitleConverter>* list) {
    std::vector<std::string> ids;
    for (int i = 0; i < list->GetCount(); i++) {
        RObject<CSubtitleConverter> converter(list->Get(i));
        RObject<CValueList<unsigned int>> formats(converter->GetOutputFormats());
        unsigned int id = 0;
        formats->GetValue(0, id);
        ids.push_back({char(id >> 24), char(id >> 16), char(id >> 8), char(id)});
    }
    return ids;
}

TEST(SubtitleConverterInventory, BestScoreFirstThenRegistrationOrder) {
    using Inventory = CComponentInventory<CComponentFactory<CSubtitleConverter>>;
    Inventory::AddComponent<ScoringConverter<FourCharCode("fka1"), 128>>("first of equals");
    Inventory::AddComponent<ScoringConverter<FourCharCode("fkz1"), 0>>("never valid");
    Inventory::AddComponent<ScoringConverter<FourCharCode("fkb1"), 128>>("second of equals");
    Inventory::AddComponent<ScoringConverter<FourCharCode("fkc1"), 200>>("better");
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(TestFormat);
    RObject<CList<CSubtitleConverter>> valid(CSubtitleConverterInventory::GetValidComponents(properties));
    EXPECT_EQ(Ids(valid), (std::vector<std::string>{"fkc1", "fka1", "fkb1"}));
    // Each call makes fresh instances.
    RObject<CList<CSubtitleConverter>> again(CSubtitleConverterInventory::GetValidComponents(properties));
    ASSERT_EQ(again->GetCount(), 3);
    RObject<CSubtitleConverter> one(valid->Get(0)), two(again->Get(0));
    EXPECT_NE(one.ObjectPointer(), two.ObjectPointer());
    // Input no converter takes gives an empty list.
    properties->SetFormat(FourCharCode("mp4a"));
    RObject<CList<CSubtitleConverter>> none(CSubtitleConverterInventory::GetValidComponents(properties));
    EXPECT_EQ(none->GetCount(), 0);
}

TEST(SubtitleConverterInventory, FormatTable) {
    const struct {
        const char* format;
        const char* name;
        const char* equivalent;
        const char* canonical;
    } cases[] = {
        {"bmap", "Bitmap Subtitles", "bmap", "bmap"},
        {"png ", "PNG Subtitles", "png ", "bmap"},
        {"scc ", "Scenarist Closed Caption", "scc ", "scc "},
        {"c708", "CEA-608/708 Closed Captions", "c708", "c708"},
        {"c628", "CEA-608 Closed Captions (Field 2)", "c628", "c628"},
        {"dfxp", "Distribution Format Exchange Profile", "dfxp", "dfxp"},
        {"mp4a", nullptr, nullptr, nullptr},
    };
    auto code = [](const char* text) {
        if (text == nullptr) return 0u;
        return unsigned(uint8_t(text[0])) << 24 | unsigned(uint8_t(text[1])) << 16 |
               unsigned(uint8_t(text[2])) << 8 | unsigned(uint8_t(text[3]));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const char* name = SubtitleFormat::GetName(code(c.format));
        EXPECT_EQ(name == nullptr ? std::string("<none>") : std::string(name),
                  c.name == nullptr ? std::string("<none>") : std::string(c.name));
        EXPECT_EQ(SubtitleFormat::GetEquivalentFormat(code(c.format)), code(c.equivalent));
        EXPECT_EQ(SubtitleFormat::GetCanonicalFormat(code(c.format)), code(c.canonical));
    }
}

TEST(SubtitleConverterInventory, ClearingTheGraphicsContextLeavesNoRenderer) {
    ScoringConverter<FourCharCode("fkd1"), 1> converter;
    EXPECT_EQ(converter.GetGraphicsRenderer(), nullptr);
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter.SetGraphicsContext(context);
    RObject<CSubtitleGraphicsRenderer> renderer(converter.GetGraphicsRenderer());
    EXPECT_NE(renderer, nullptr);
    converter.SetGraphicsContext(nullptr);
    EXPECT_EQ(converter.GetGraphicsRenderer(), nullptr);
    RObject<CGraphicsContext> none(converter.GetGraphicsContext());
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace Orvelle::Kiv
