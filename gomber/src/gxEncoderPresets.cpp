#include "gxEncoderPresets.h"

#include "bEncoderFormat.h"
#include "ePrefs.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>

namespace {

gxEncoderPresets* gDefault = nullptr;

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

gxEncoderFormatPreset::gxEncoderFormatPreset(const char* name, const char* formatType)
    : fName(name ? name : ""), fFormatType(formatType ? formatType : ""),
      fFormat(std::make_unique<bEncoderFormat>(formatType)) {}

gxEncoderFormatPreset::~gxEncoderFormatPreset() = default;

std::unique_ptr<gxEncoderFormatPreset> gxEncoderFormatPreset::FromRecord(const zRecord& record) {
    const char* name = record.AsCString("name", "");
    if (!name || !*name) return nullptr;
    auto preset = std::make_unique<gxEncoderFormatPreset>(name, record.AsCString("format_type", ""));
    preset->fShowGui = record.AsBool("show_gui", true);
    preset->fGroup = record.AsCString("group", "");
    for (const zRecord* child : record.ChildList())
        if (same(child->AsCString(zXML::kTagID, ""), "format")) {
            preset->fFormat->Read(*child);
            break;
        }
    return preset;
}

void gxEncoderFormatPreset::Write(zRecord& record) const {
    record.SetCString("name", fName.Str());
    record.SetCString("format_type", fFormatType.Str());
    record.SetBool("show_gui", fShowGui);
    record.SetCString("group", fGroup.Str());
    zRecord* format = new zRecord("format");
    fFormat->Write(*format);
    record.AddChild(format);
}

gxEncoderPresets::gxEncoderPresets() : fUserFile(kDefaultUserFile) {}

gxEncoderPresets* gxEncoderPresets::Default() {
    if (!gDefault) {
        gDefault = new gxEncoderPresets;
        gDefault->load();
    }
    return gDefault;
}

void gxEncoderPresets::Shutdown() {
    delete gDefault;
    gDefault = nullptr;
}

void gxEncoderPresets::SetFileNames(const char* userFile, const char* /*factoryFile*/) {
    fUserFile = userFile && *userFile ? userFile : kDefaultUserFile;
    load();
}

void gxEncoderPresets::load() {
    fPresets.clear();
    zRecord file;
    // A missing or damaged file leaves no user presets (a damaged one is kept aside).
    if (ePrefs::LoadPrefs(0, file, fUserFile.Str()) != 0) return;
    for (const zRecord* child : file.ChildList())
        if (auto preset = gxEncoderFormatPreset::FromRecord(*child)) {
            // The first of two presets of one name counts.
            if (!GetPresetForName(preset->Name())) fPresets.push_back(std::move(preset));
        }
}

int gxEncoderPresets::save() const {
    zRecord file("encoder_presets");
    for (const auto& preset : fPresets) {
        zRecord* child = new zRecord("preset");
        preset->Write(*child);
        file.AddChild(child);
    }
    return ePrefs::SavePrefs(0, file, fUserFile.Str()) == 0 ? 0 : -1;
}

gxEncoderFormatPreset* gxEncoderPresets::GetPresetForName(const char* name) const {
    for (const auto& preset : fPresets)
        if (same(preset->Name(), name)) return preset.get();
    return nullptr;
}

bEncoderFormat* gxEncoderPresets::GetEncoderPresetForName(const char* name) const {
    gxEncoderFormatPreset* preset = GetPresetForName(name);
    return preset ? preset->GetFormat() : nullptr;
}

int gxEncoderPresets::CreateNewUserPreset(const char* formatType, const char* name) {
    if (!name || !*name) return -1;
    auto preset = std::make_unique<gxEncoderFormatPreset>(name, formatType);
    for (auto& existing : fPresets)
        if (same(existing->Name(), name)) {
            existing = std::move(preset);
            return save();
        }
    fPresets.push_back(std::move(preset));
    return save();
}

int gxEncoderPresets::SetEncoderPresetForName(const char* name, gxEncoderFormatPreset* preset) {
    if (!preset) return -1;
    for (auto& existing : fPresets) {
        if (!same(existing->Name(), name)) continue;
        // The stored preset itself was changed in place: only the file is behind.
        if (existing.get() != preset) {
            zRecord copy;
            preset->Write(copy);
            copy.SetCString("name", name);
            auto replacement = gxEncoderFormatPreset::FromRecord(copy);
            if (!replacement) return -1;
            existing = std::move(replacement);
        }
        return save();
    }
    return -1;
}
