#include "roScoreboardVideoRenderer.h"

#include "clPicture_graphics.h"
#include "clVeil.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "zAutoCritical.h"
#include "zBuffer.h"
#include "zColor.h"
#include "zCritical.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kTextID = z4CC("txID"); // "text_id"
constexpr unsigned kText = z4CC("text");
constexpr unsigned kURL = z4CC("url.");
constexpr unsigned kFontID = z4CC("fnID");     // "font_id"
constexpr unsigned kFontFamily = z4CC("FFam"); // "font_family"
constexpr unsigned kRGBA = z4CC("rgba");
constexpr const char* kColourNames[] = {"rgb_team1", "rgb_team2", "background_color"};
constexpr const char* kDefaultTemplate = "noi-blue-scoreboard";

const char* tag_of(const zRecord& record, char (*buffer)[64]) {
    return record.AsCString(zRecord::kXMLTagID, "", buffer);
}

// Depth first, each record before its children.
template <class F> const zRecord* find_first(const zRecord& record, bool includeSelf, F&& match) {
    if (includeSelf && match(record)) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* found = find_first(*child, true, match)) return found;
    return nullptr;
}

// Rounded half away from zero.
int round_away(float value) {
    return static_cast<int>(value >= 0 ? value + 0.5f : value - 0.5f);
}

// The description's size with every layer class: null when it has none.
bool measure(clVeil& veil, int& width, int& height) {
    zRect bounds;
    if (veil.LayerInfo(&bounds, 255, nullptr, nullptr) != 0) return false;
    const long long w = static_cast<long long>(bounds.right) - bounds.left + 1;
    const long long h = static_cast<long long>(bounds.bottom) - bounds.top + 1;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

moMediaRecord video_format(int width, int height) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(kRGBA));
    return format;
}

} // namespace

namespace roScoreboardRecords {

zRecord* FindTextLayer(const zRecord& record, int slot, bool includeSelf) {
    return const_cast<zRecord*>(find_first(record, includeSelf, [slot](const zRecord& r) {
        return r.ExistsID(kTextID) && r.AsInt32(kTextID, slot == 0 ? 1 : 0) == slot;
    }));
}

zRecord* FindChildByTag(const zRecord& record, const char* tag) {
    char buffer[64];
    for (zRecord* child : record.ChildList())
        if (std::strcmp(tag_of(*child, &buffer), tag) == 0) return child;
    return nullptr;
}

const zRecord* FindTemplate(const zRecord* templates, const char* group, const char* name) {
    if (!templates || !group || !name) return nullptr;
    char a[64], b[64];
    for (const zRecord* child : templates->ChildList())
        if (std::strcmp(child->AsCString("group", "", &a), group) == 0 &&
            std::strcmp(child->AsCString("name", "", &b), name) == 0)
            return child;
    return nullptr;
}

} // namespace roScoreboardRecords

using namespace roScoreboardRecords;

roScoreboardVideoRenderer::roScoreboardVideoRenderer(roBufferGroup2& group, ePurse* purse,
                                                     const zRecord* templates, const zRecord& settings)
    : roRenderer2(group), m_purse(purse), m_templates(templates), m_lock(zCritical::Factory(1)),
      m_description(loadRecordFromSettings(templates, settings)) {}

roScoreboardVideoRenderer::~roScoreboardVideoRenderer() {
    delete m_lock;
    delete m_description;
    if (m_cached) m_cached->Release();
}

int roScoreboardVideoRenderer::GetMediaType() {
    return static_cast<int>(kMoVideo);
}

int roScoreboardVideoRenderer::OutputFormat(int, moMediaRecord& out, int) {
    zAutoCritical hold(m_lock);
    if (!m_description) return -1;
    clVeil veil(m_purse ? m_purse->fontManager : nullptr, *m_description);
    int width = 0, height = 0;
    if (!measure(veil, width, height)) return -1;
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, width);
    out.SetInt32(kMoHeight, height);
    out.SetInt32(kMoColourSpace, static_cast<int>(kRGBA));
    return 0;
}

int roScoreboardVideoRenderer::ChangeConfigurationSettings(const zRecord& settings, int, zRecord&) {
    zAutoCritical hold(m_lock);
    delete m_description;
    m_description = loadRecordFromSettings(m_templates, settings);
    ++m_generation;
    return 0;
}

int roScoreboardVideoRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    zAutoCritical hold(m_lock);
    if (!out) return -1;
    *out = nullptr;
    if (m_cached && m_cachedGeneration == m_generation) {
        m_cached->AddRef();
        *out = m_cached;
        return 0;
    }
    if (!m_description) return -1;
    clVeil veil(m_purse ? m_purse->fontManager : nullptr, *m_description);
    int width = 0, height = 0;
    if (!measure(veil, width, height)) return -1;
    roBuffer2* buffer = nullptr;
    if (BufferGroup().CreateBuffer(video_format(width, height), 1, 0, &buffer) != 0 || !buffer) return -1;
    const int rowBytes = buffer->BytesPerRow();
    std::memset(buffer->GetStorage(), 0, static_cast<size_t>(height) * rowBytes);
    const zColor clear(0, 0, 0, 0);
    veil.BuildToBuffer(buffer->GetStorage(), zRect(width, height), rowBytes,
                       m_purse ? m_purse->resourcePictures : nullptr, 255, 0, &clear);
    buffer->SetDirtiedTime(params.time);
    if (m_cached) m_cached->Release();
    m_cached = buffer;
    m_cached->AddRef();
    m_cachedGeneration = m_generation;
    *out = buffer;
    return 0;
}

int roScoreboardVideoRenderer::BuildPNG(ePurse* purse, zBuffer& body, const zRecord* templates,
                                        const zRecord& settings) {
    std::unique_ptr<zRecord> description(loadRecordFromSettings(templates, settings));
    if (!description) return -1;
    clVeil veil(purse ? purse->fontManager : nullptr, *description);
    int width = 0, height = 0;
    if (!measure(veil, width, height)) return -1;
    const int rowBytes = width * 4;
    std::vector<unsigned char> pixels(static_cast<size_t>(height) * rowBytes, 0);
    veil.BuildToBuffer(pixels.data(), zRect(width, height), rowBytes,
                       purse ? purse->resourcePictures : nullptr, 255, 0, nullptr);
    clPicture_cocoa picture;
    if (picture.Create(width, height, rowBytes, pixels.data(), 1.0f) != 0) return -1;
    zString path;
    if (zFileStream::CreateTemporaryFile(path, "scoreboard_%ld.png") != 0 || path.Length() == 0) return -1;
    int result = picture.WriteToFile(path.Str()) == 0 ? zFileStream::ReadEntireFile(path.Str(), body) : -1;
    // The file is never left behind, also when it could not be read.
    zFileStream::RemoveFile(path.Str());
    return result == 0 ? 0 : -1;
}

zRecord* roScoreboardVideoRenderer::loadRecordForScoreboardID(const zRecord* templates, const char* id) {
    if (!templates || !id) return nullptr;
    const zRecord* found = find_first(*templates, true, [id](const zRecord& r) {
        char buffer[64];
        return r.ExistsName("unique_id") && std::strcmp(r.AsCString("unique_id", "", &buffer), id) == 0;
    });
    return found ? new zRecord(*found) : nullptr;
}

zRecord* roScoreboardVideoRenderer::loadRecordFromSettings(const zRecord* templates,
                                                           const zRecord& settings) {
    char idBuffer[64];
    const char* id = settings.AsCString("scoreboard_id", kDefaultTemplate, &idBuffer);
    zRecord* description = loadRecordForScoreboardID(templates, id);
    if (!description) return nullptr;

    if (const zRecord* colours = FindChildByTag(settings, "colors")) {
        description->DoForEach(
            [](zRecord& element, void* context) {
                return apply_hsv(element, *static_cast<const zRecord*>(context));
            },
            const_cast<zRecord*>(colours), zRecord::kPreOrder);
    }

    for (int slot = 1; slot <= 8; ++slot) {
        zRecord* layer = FindTextLayer(*description, slot, false);
        if (!layer) continue;
        const std::string key = "v" + std::to_string(slot);
        char buffer[64];
        layer->SetCString(kText, settings.AsCString(key.c_str(), "", &buffer));
        const zRecord* style = FindTextLayer(settings, slot, false);
        if (!style) continue;
        for (int index = 0; index < style->VariableCount(); ++index) {
            const unsigned id = style->VariableID(static_cast<unsigned>(index));
            // The style's own element name stays the layer's.
            if (id != zRecord::kXMLTagID) layer->VariablePutOne(*style, id);
        }
        if (style->ExistsID(kFontFamily)) layer->RemoveID(kFontID);
    }

    if (settings.AsBool("use_custom_image", false))
        modifyImageURLOfTemplateSettingWithUserSetting(*description, settings);
    return description;
}

void roScoreboardVideoRenderer::modifyImageURLOfTemplateSettingWithUserSetting(zRecord& description,
                                                                               const zRecord& settings) {
    char buffer[64];
    for (zRecord* child : description.ChildList())
        if (std::strcmp(tag_of(*child, &buffer), "image") == 0 && child->HasChildren())
            transferCustomImageInfo(*child, settings, kScoreboardCustomImageSlot);
}

void roScoreboardVideoRenderer::transferCustomImageInfo(zRecord& image, const zRecord& settings, int slot) {
    const zRecord* layer = FindTextLayer(settings, slot, false);
    if (!layer || !layer->ExistsID(kText) || !image.ExistsID(kURL)) return;
    char a[64], b[64];
    const zString path(layer->AsCString(kText, "", &a));
    if (std::strcmp(path.Str(), image.AsCString(kURL, "", &b)) != 0) image.SetCString(kURL, path.Str());
}

bool roScoreboardVideoRenderer::apply_hsv(zRecord& element, const zRecord& colours) {
    for (const char* name : kColourNames) {
        if (!element.ExistsName(name) || !colours.ExistsName(name)) continue;
        element.SetRect("hsv",
                        calculateHSV(element.AsColor(name, zColor()), colours.AsColor(name, zColor())));
    }
    return true;
}

zRect roScoreboardVideoRenderer::calculateHSV(const zColor& templateColour, const zColor& userColour) {
    float th = 0, ts = 0, tv = 0, uh = 0, us = 0, uv = 0;
    templateColour.GetHSV(th, ts, tv);
    userColour.GetHSV(uh, us, uv);
    return zRect(round_away(uh - th), round_away((us - ts) * 100), round_away((uv - tv) * 100), 0);
}
