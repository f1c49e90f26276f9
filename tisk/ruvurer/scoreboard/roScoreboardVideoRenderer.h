#pragma once

#include "roRenderer2.h"

class zBuffer;
class zColor;
class zCritical;
class zRect;
struct ePurse;

// The text slot whose layer carries the path of the user's own picture.
inline constexpr int kScoreboardCustomImageSlot = 0x73624649; // 'sbFI'

// Draws one scoreboard: the chosen template merged with the user's
// settings, rendered once per settings change and handed out again until
// the next change.
class roScoreboardVideoRenderer : public roRenderer2 {
public:
    // The template record is the factory's (not owned); the settings are copied.
    roScoreboardVideoRenderer(roBufferGroup2& group, ePurse* purse, const zRecord* templates,
                              const zRecord& settings);
    ~roScoreboardVideoRenderer() override;

    int OutputFormat(int kind, moMediaRecord& out, int flags) override;
    int GetMediaType() override;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    int ChangeConfigurationSettings(const zRecord& settings, int flags, zRecord& out) override;

    // The scoreboard of the settings as a PNG file's bytes: 0, or -1.
    static int BuildPNG(ePurse* purse, zBuffer& body, const zRecord* templates, const zRecord& settings);

    // The template merged with the settings (the caller owns it), or null
    // when the settings name no template.
    static zRecord* loadRecordFromSettings(const zRecord* templates, const zRecord& settings);
    // A copy of the template of that "unique_id", or null.
    static zRecord* loadRecordForScoreboardID(const zRecord* templates, const char* id);
    static void modifyImageURLOfTemplateSettingWithUserSetting(zRecord& description, const zRecord& settings);
    static void transferCustomImageInfo(zRecord& image, const zRecord& settings, int slot);
    static bool apply_hsv(zRecord& element, const zRecord& colours);
    // Hue change in degrees, saturation and value changes in percent points,
    // each rounded half away from zero: (hue, saturation, value, 0).
    static zRect calculateHSV(const zColor& templateColour, const zColor& userColour);

private:
    ePurse* m_purse;
    const zRecord* m_templates;
    zCritical* m_lock;
    zRecord* m_description;
    roBuffer2* m_cached = nullptr;
    int m_cachedGeneration = 0;
    int m_generation = 1;
};

// Helpers shared with the settings panel.
namespace roScoreboardRecords {
// The first element below (or at) the record whose "text_id" is the slot.
zRecord* FindTextLayer(const zRecord& record, int slot, bool includeSelf);
// The first direct child element with that tag.
zRecord* FindChildByTag(const zRecord& record, const char* tag);
// The template of that group and name (case-sensitive), or null.
const zRecord* FindTemplate(const zRecord* templates, const char* group, const char* name);
} // namespace roScoreboardRecords
