#include "gxEncoderSettingsPanel.h"

#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "moMediaIDs.h"
#include "zString.h"
#include "zXML.h"

#include <cstdlib>
#include <cstring>
#include <string>

const gxEncoderSettingsPanelGlass::Field gxEncoderSettingsPanelGlass::kFields[] = {
    {"enc_video_width", kMoVideo, "mo_width"},
    {"enc_video_height", kMoVideo, "mo_height"},
    {"enc_video_fps", kMoVideo, "fps"},
    {"enc_video_bit_rate", kMoVideo, "target_bit_rate"},
    {"enc_video_key_frames", kMoVideo, "key_frame_rate"},
    {"enc_audio_bit_rate", kMoAudio, "target_bit_rate"},
    {"enc_audio_sample_rate", kMoAudio, "samplerate"},
    {"enc_audio_channels", kMoAudio, "channels"},
};
const int gxEncoderSettingsPanelGlass::kFieldCount = int(sizeof(kFields) / sizeof(kFields[0]));

namespace {

// A whole number above 0 and below a billion, else 0.
int positive_number(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    while (end && *end == ' ')
        ++end;
    return end && *end == '\0' && value > 0 && value < 1000000000L ? int(value) : 0;
}

} // namespace

gxEncoderSettingsPanelGlass::gxEncoderSettingsPanelGlass(ePurse& purse, const zRecord& format)
    : eDataGlass(purse) {
    fFormat.Copy(format, true, false);
}

int gxEncoderSettingsPanelGlass::LoadGuiRecord() {
    eResources* resources = Purse() ? Purse()->resources : nullptr;
    zString path;
    if (!resources || resources->GetResourcePath(kResourceName, path) != 0) return -1;
    GuiRecord().MakeEmpty();
    return zXML::ParseFile(zXML::kAttributes, &GuiRecord(), path.Str()) == 0 ? 0 : -1;
}

void gxEncoderSettingsPanelGlass::InstallHandlers() {
    DataToScreen();
}

zRecord* gxEncoderSettingsPanelGlass::FirstTrack(zRecord& format, unsigned kind) {
    for (zRecord* track : format.ChildList())
        if (unsigned(track->AsInt32(kMoType, 0)) == kind) return track;
    return nullptr;
}

void gxEncoderSettingsPanelGlass::DataToScreen() {
    for (const Field& f : kFields) {
        const zRecord* track = FirstTrack(fFormat, f.kind);
        const int id = ViewIDByName(f.view);
        // A format without that track has nothing to set there.
        DataToScreen_Ghost(id, track == nullptr);
        const bool fps = std::strcmp(f.key, "fps") == 0;
        const int value = !track ? 0
                          : fps  ? int(track->AsFloat(f.key, 0.0f) + 0.5f)
                                 : track->AsInt32(f.key, 0);
        DataToScreen_Text(id, value > 0 ? std::to_string(value).c_str() : "");
    }
}

void gxEncoderSettingsPanelGlass::ScreenToData() {
    for (const Field& f : kFields) {
        zRecord* track = FirstTrack(fFormat, f.kind);
        if (!track) continue;
        char buffer[64];
        const int value = positive_number(ScreenToData_Text(ViewIDByName(f.view), "", &buffer));
        if (value <= 0) continue;
        // The frame rate is a float in the media record, the rest whole numbers.
        if (std::strcmp(f.key, "fps") == 0)
            track->SetFloat(f.key, float(value));
        else
            track->SetInt32(f.key, value);
    }
}

void gxEncoderSettingsPanelGlass::SetFormat(const zRecord& format) {
    fFormat.MakeEmpty();
    fFormat.Copy(format, true, false);
    DataToScreen();
}

void gxEncoderSettingsPanelGlass::GetFormat(zRecord& out) {
    ScreenToData();
    out.MakeEmpty();
    out.Copy(fFormat, true, false);
}

// ---- the interface

int gxEncoderSettingsPanel::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIExportGUI"))
        return GetInterface(static_cast<moXIExportGUI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

void gxEncoderSettingsPanel::SetOrimViewInterface(eView*, eDataGlass* glass) {
    fGlass = dynamic_cast<gxEncoderSettingsPanelGlass*>(glass);
}

int gxEncoderSettingsPanel::GetOrimViewInterface(const zRecord& settings, unsigned, ePhoenix& store,
                                                 ePurse& purse, const zRecord*, eView** view,
                                                 eDataGlass** glass) {
    if (view) *view = nullptr;
    if (glass) *glass = nullptr;
    auto* made = new gxEncoderSettingsPanelGlass(purse, settings);
    eView* built = nullptr;
    int result = made->LoadGuiRecord();
    if (result == 0) result = made->CreateView(store, &built);
    if (result != 0 || !built) {
        delete built;
        delete made;
        return result != 0 ? result : kNoView;
    }
    fGlass = made;
    if (view) *view = built;
    if (glass) *glass = made;
    return 0;
}

int gxEncoderSettingsPanel::GetOrimViewSettings(zRecord& out) {
    if (!fGlass) return kNoView;
    fGlass->GetFormat(out);
    return 0;
}

int gxEncoderSettingsPanel::ChangeOrimViewSettings(const zRecord& settings) {
    if (!fGlass) return kNoView;
    fGlass->SetFormat(settings);
    return 0;
}
