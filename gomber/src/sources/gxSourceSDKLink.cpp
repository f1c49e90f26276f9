#include "gxSourceSDKLink.h"
#include "gxDocument.h"
#include "gxBasket.h"

#include "bBeamFunctions.h"
#include "gxAppFunctions.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxSourcesManager.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

void gxSourceSDKLink::Startup(gxSourcesManager& manager, int observerID, ePurse* purse,
                              const zList<zString*>& folders) {
    fManager = &manager;
    fStartupResult = SourceSDKManager::Startup(*this, observerID, purse, folders);
}

int gxSourceSDKLink::FactoryCount() {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    return sdk ? sdk->FactoryCount() : 0;
}

roRendererFactory2* gxSourceSDKLink::FactoryAt(int index, int* factoryID) {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    SourceSDKFactory* factory = sdk ? sdk->GetFactoryByIndex(index) : nullptr;
    if (factoryID) *factoryID = factory ? sdk->GetFactoryID(index) : 0;
    return factory;
}

bool gxSourceSDKLink::IsSourceSDKFactory(const roRendererFactory2* factory) {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    return sdk && sdk->IsSourceSDKFactory(factory);
}

bool gxSourceSDKLink::OwnsSource(const char* uniqueID) {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    return sdk && sdk->IsSdkSource(uniqueID);
}

void gxSourceSDKLink::RemoveSource(const char* uniqueID, bool deleted) {
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) sdk->RemoveSource(uniqueID, deleted);
}

int gxSourceSDKLink::CreateNamedSourceConfigurationSettings(roRendererFactory2* factory,
                                                            ro_source_description& source,
                                                            zRecord& configuration, const char* name) {
    SourceSDKManager* sdk = SourceSDKManager::Default();
    if (!sdk || !name || !sdk->IsSourceSDKFactory(factory)) return -1;
    return static_cast<SourceSDKFactory*>(factory)->CreateNamedSourceConfigurationSettings(
        source, configuration, name);
}

gxAppFunctions* gxSourceSDKLink::AppFunctions() {
    return fManager ? fManager->GetAppFunctions() : nullptr;
}

void gxSourceSDKLink::HostVersion(zString& out) {
    gxAppFunctions* functions = AppFunctions();
    zRecord* info = functions ? functions->ApplicationInfo() : nullptr;
    out = info ? info->AsCString("version", "") : "";
}

void gxSourceSDKLink::GetPreferenceGroup(const char* name, zRecord& out) {
    bBeamFunctions* beam = fManager ? fManager->GetBeamFunctions() : nullptr;
    if (beam && name) beam->Prefs_GetGroup(name, out);
}

roSourcesPluginMethods* gxSourceSDKLink::MakeHostMethods(int factoryID, int observerID) {
    return new gxMethodsForSourcePlugin(factoryID, observerID, fManager);
}

void gxSourceSDKLink::GetRegisteredSourceList(zList<zString>& out) {
    if (fManager) fManager->GetRegisteredSourceList(out);
}

int gxSourceSDKLink::CreateNamedSdkSourceForFactory(roRendererFactory2* factory, const char* sourceID) {
    return fManager ? fManager->CreateNamedSdkSourceForFactory(factory, sourceID) : -1;
}

int gxSourceSDKLink::DeleteSource(const char* uniqueID, bool force) {
    return fManager ? fManager->DeleteSource(uniqueID, force) : -1;
}

void gxSourceSDKLink::RemoveDocumentSourceSettings(const char* uniqueID) {
    gxAppFunctions* functions = AppFunctions();
    gxBasket* frontmost = functions ? functions->FrontmostBasket() : nullptr;
    if (frontmost && uniqueID) RemoveBasketSourceSettings(*frontmost, uniqueID);
}

void gxSourceSDKLink::RemoveBasketSourceSettings(gxBasket& basket, const char* uniqueID) {
    // A removed source leaves no settings behind in the document.
    if (basket.document && uniqueID) basket.document->RemoveSourceSettings(uniqueID);
}
