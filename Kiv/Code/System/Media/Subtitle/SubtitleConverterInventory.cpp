#include "Media/Subtitle/SubtitleConverterInventory.h"

#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CList.h"
#include "CListEnumerator.h"
#include "Media/CSubtitleProperties.h"
#include "Media/Subtitle/SubtitleConverter.h"
#include "ObjectReferences.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

namespace {

struct FormatRow {
    uint32_t format;
    uint32_t alias;
    const char* name;
};

constexpr FormatRow kFormats[] = {
    {FourCharCode("bmap"), 0, "Bitmap Subtitles"},
    {FourCharCode("c608"), 0, "CEA-608 Closed Captions"},
    {FourCharCode("c618"), 0, "CEA-608 Closed Captions (Field 1)"},
    {FourCharCode("c628"), 0, "CEA-608 Closed Captions (Field 2)"},
    {FourCharCode("c708"), 0, "CEA-608/708 Closed Captions"},
    {FourCharCode("dvbs"), 0, "DVB Subtitles"},
    {FourCharCode("png "), FourCharCode("bmap"), "PNG Subtitles"},
    {FourCharCode("scc "), 0, "Scenarist Closed Caption"},
    {FourCharCode("ttml"), 0, "Timed Text Markup Language"},
    {FourCharCode("vtt "), 0, "Web Video Text Track"},
    {FourCharCode("dfxp"), 0, "Distribution Format Exchange Profile"},
};

const FormatRow* Row(uint32_t format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return &row;
    return nullptr;
}

} // namespace

CList<CSubtitleConverter>*
CSubtitleConverterInventory::GetValidComponents(const CSubtitleProperties* properties) {
    using Factory = CComponentFactory<CSubtitleConverter>;
    auto* valid = new CList<CSubtitleConverter>();
    CList<Factory>* factories = CComponentInventory<Factory>::CopyFactories();
    // The key puts the score above a counter that falls with registration
    // order, so that equal scores keep the order the lists gave.
    std::vector<std::pair<uint64_t, CSubtitleConverter*>> scored;
    uint32_t counter = 0xFFFFFFFFu;
    CListEnumerator<Factory>* walker = factories->GetEnumerator();
    while (walker->MoveNext()) {
        Factory* factory = walker->GetCurrent();
        CSubtitleConverter* converter = factory != nullptr ? factory->CreateInstance() : nullptr;
        ReleaseReference(factory);
        const uint32_t key = counter--;
        if (converter == nullptr) continue;
        const auto score = static_cast<uint32_t>(converter->Evaluate(properties));
        if (score == 0) {
            converter->Release();
            continue;
        }
        scored.emplace_back(uint64_t{score} << 32 | key, converter);
    }
    walker->Release();
    factories->Release();
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [key, converter] : scored) {
        valid->Add(converter);
        converter->Release();
    }
    return valid;
}

const char* SubtitleFormat::GetName(uint32_t format) {
    const FormatRow* row = Row(format);
    return row != nullptr ? row->name : nullptr;
}

uint32_t SubtitleFormat::GetEquivalentFormat(uint32_t format) {
    return Row(format) != nullptr ? format : 0;
}

uint32_t SubtitleFormat::GetCanonicalFormat(uint32_t format) {
    const FormatRow* row = Row(format);
    if (row == nullptr) return 0;
    return row->alias != 0 ? row->alias : format;
}

} // namespace Orvelle::Kiv
