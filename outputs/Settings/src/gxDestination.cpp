#include "gxDestination.h"

#include "bLauncher.h"
#include "eResources.h"
#include "gxEncoderPresets.h"
#include "moOutputAccessor.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>

namespace {

gxDestination::URLOpener gOpener = nullptr;

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

} // namespace

gxDestination::~gxDestination() = default;

void gxDestination::SetURLOpener(URLOpener opener) {
    gOpener = opener;
}

bool gxDestination::GenerateDestinationSummaryString(zString& out, const char*,
                                                     const moOutputAccessor& output, const zRecord*, bool) {
    out = text_or_empty(output.OutputDisplayGroupName());
    out += ": ";
    out += text_or_empty(output.OutputDisplayName());
    return true;
}

bool gxDestination::SupportsSettings(const moOutputAccessor& output, int mode) {
    if (mode == kModeAny) return true;
    const char* branding = output.OutputBranding();
    if (mode == kModeBranded && !branding) return false;
    return std::strcmp(text_or_empty(branding), text_or_empty(DestinationBrand())) == 0;
}

bool gxDestination::FullyConfigured(const moOutputAccessor& output) {
    const char* preset = output.PresetName();
    return SupportsSettings(output, kModeBranded) && preset && *preset;
}

bool gxDestination::SupportsPreset(const gxEncoderFormatPreset* preset) {
    return preset && preset->FormatType() == unsigned(FormatType());
}

bool gxDestination::HandleDestinationCommand(const char* command) {
    const size_t n = std::strlen(kOpenURLCommand);
    if (!command || std::strncmp(command, kOpenURLCommand, n) != 0) return false;
    if (gOpener)
        gOpener(command + n);
    else
        bLauncher::OpenURL(command + n);
    return true;
}

int gxDestination::LoadGuiResource(zRecord& gui, const char* fileName) {
    gui.MakeEmpty();
    zString path;
    eResources* resources = eResources::Default();
    if (!resources || !fileName || resources->GetResourcePath(fileName, path) != 0) return -1;
    if (zXML::ParseFile(zXML::kAttributes, &gui, path.Str()) != 0) {
        gui.MakeEmpty();
        return -1;
    }
    return 0;
}
