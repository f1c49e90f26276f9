#include "SourceSDKRenderersGlass.h"

#include "SDKCore.h"
#include "SDKParameterValidValues.h"
#include "SourceSDKLibrary.h"
#include "SourceSDKRenderersFactory.h"
#include "eDialog.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "roSourcesPluginMethods.h"
#include "zXML.h"

#include <cstring>

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr int kCannotSave = static_cast<int>(0x53445376); // 'SDSv'
// Plug-ins of this vendor are the application's own: no version line.
constexpr const char* kOwnVendor = "Orvelle Inc.";

} // namespace

SourceSDKRenderersGlass::SourceSDKRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions,
                                                 roSourcesPluginMethods* methods, SourceSDKRenderersFactory* factory,
                                                 SDKParameterValidValues& values, const char* uniqueID)
    : SDKBaseGlass(purse, values, uniqueID, ""), fFunctions(functions), fMethods(methods), fFactory(factory) {
    if (fMethods) fMethods->AddRef();
    fLoadResult = LoadGuiRecord();
}

SourceSDKRenderersGlass::~SourceSDKRenderersGlass() {
    if (fMethods) fMethods->Release();
}

int SourceSDKRenderersGlass::LoadGuiRecord() {
    eResources* resources = Purse() ? Purse()->resources : nullptr;
    zString path;
    if (!resources || resources->GetResourcePath(kResourceName, path) != 0) return -1;
    GuiRecord().RemoveAndDeleteAllChildren();
    if (zXML::ParseFile(zXML::kAttributes, &GuiRecord(), path.Str()) != 0) return -1;
    if (loadGlobalParameterXml() != 0)
        SDKCore::LogErr("roSourceSDKRenderersGlass", "LoadGuiRecord", "No place for the global parameters\n");
    if (loadSpecificParameterXml() != 0)
        SDKCore::LogErr("roSourceSDKRenderersGlass", "LoadGuiRecord", "No place for the source's parameters\n");
    if (loadExternalDialogXml() != 0)
        SDKCore::LogErr("roSourceSDKRenderersGlass", "LoadGuiRecord", "No place for the dialog buttons\n");
    return 0;
}

void SourceSDKRenderersGlass::InstallHandlers() {
    SDKBaseGlass::InstallHandlers();
    fObserving = SashObserverID();
    if (fFactory && fObserving) fFactory->Observe(fObserving);
    SourceSDKLibrary* library = fFactory ? fFactory->GetLibrary() : nullptr;
    LockWrite();
    if (eView* version = ViewFindByName("plugin_version"))
        version->SetVisibility(!library || std::strcmp(library->GetTemplate()->GetVendorName(), kOwnVendor) != 0);
    if (eView* hardware = ViewFindByName("hardware")) {
        zString name;
        if (fFactory) fFactory->GetSourceDisplayName(ID(), name);
        hardware->SetCString(kTitle, name.Str(), 0);
    }
    if (eView* version = ViewFindByName("version")) {
        std::string text = ePatois::Lookup("p_sourcesdk_gui_version");
        if (library) text += library->GetTemplate()->GetPluginVersion();
        version->SetCString(kTitle, text.c_str(), 0);
    }
    UnlockWrite();
}

void SourceSDKRenderersGlass::RemoveHandlers() {
    if (fFactory && fObserving) fFactory->StopObserving(fObserving);
    fObserving = 0;
    SDKBaseGlass::RemoveHandlers();
}

bool SourceSDKRenderersGlass::HandleCommand(const char* command) {
    if (SDKBaseGlass::HandleCommand(command)) return true;
    if (!command || std::strcmp(command, "source_sdk_gui_save") != 0) return false;
    if (!fFactory || fFactory->SaveSourceStateResult(ID()) != 0) {
        eDialogOptions options(kCannotSave, "p_sourcesdk_cannot_save_to_document", "p_sourcesdk_cannot_save_to_document",
                               true);
        WindowModalAlert(options);
    }
    return true;
}

bool SourceSDKRenderersGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (SDKBaseGlass::handle_Default(what, message, child0, child1)) return true;
    if (static_cast<int>(what) == SourceSDKRenderersFactory::kSettingsChanged) {
        DataToScreen();
        return true;
    }
    return false;
}
