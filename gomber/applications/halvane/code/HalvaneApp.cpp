#include "HalvaneApp.h"

#include "ePhoenix.h"
#include "eResources.h"
#include "roBufferingManager.h"
#include "zCmdLine.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

int HalvaneApp::Run(bool documentsFromOS, zRecord* commandLine) {
    zRecord empty;
    const zRecord& args = commandLine ? *commandLine : empty;
    if (zCmdLine::Arg_AsInt32(args, "-logbuffering", 0) != 0) {
        roBufferingManager::SetDebuggingState(true);
        zTrace::Default()->TraceNote("buffering diagnostics on\n");
    }
    if (zCmdLine::Arg_AsInt32(args, "-systemdeviceblackmagic", 0) != 0) {
        SetSystemDeviceFlag(true);
        zTrace::Default()->TraceNote("system device flag set\n");
    }
    return gxApp::Run(documentsFromOS, commandLine);
}

void HalvaneApp::FillAppInfo(zRecord& info) {
    info.MakeEmpty();
    gxApp::FillAppInfo(info);
    info.SetInt32("splashBitmap", 103);
    info.SetInt32("appIcon", 101);
    info.SetCString("version", "6.0.4");
    info.SetCString("legacyPreferencesFileName", "Halvane Preferences");
    info.SetCString("legacySourceConfigurationName", "source_configurations.xml");
    info.SetCString("legacyEncoderPresetsFileName", "user_encoder_presets.xml");
}

bool HalvaneApp::LoadPhoenixXML() {
    for (const char* name : {"halvane.xml", "halvane_menus.xml", "gxseWindow4.xml", "playlist_editor_gui.xml",
                             "sns_socialMedia_gui.xml", "prefs_gui.xml"}) {
        zString path;
        if (Resources()->GetResourcePath(name, path) != 0) return false;
        if (Phoenix()->Load(path.Str(), AppTypeString()) != 0) return false;
    }
    return true;
}
