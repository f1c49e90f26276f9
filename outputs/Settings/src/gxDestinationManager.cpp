#include "gxDestinationManager.h"

#include "AzureDestinationGlass.h"
#include "bEncoderFormat.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxAffiliateManager.h"
#include "gxAppFunctions.h"
#include "gxDynamicDestination.h"
#include "gxEncoderPresets.h"
#include "gxRtmpDestination.h"
#include "moOutputAccessor.h"
#include "QtStreamingDestinationGlass.h"
#include "RecordToDiskDestinationGlass.h"
#include "RTMPDestinationGlass.h"
#include "WowzaDestinationGlass.h"
#include "zList.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

gxDestinationManager* gManager = nullptr;
gxDestinationManager::Providers gProviders;

bool same_text(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// A partner in the lists while its settings glass is not supplied: named,
// branded and identified by the partner.
class PartnerListEntry : public gxRtmpDestination {
public:
    PartnerListEntry(ePurse& purse, gxDynamicDestination* partner)
        : gxRtmpDestination(purse), fPartner(partner) {}
    const char* DestinationName() override { return fPartner->GetName(); }
    const char* DestinationBrand() override { return fPartner->GetName(); }
    int DestinationType() override { return moOutputAccessor::kNetworkStream; }
    int FormatType() const override { return kEncoderFormatFlash; }
    const char* AffiliateID() override { return fPartner->GetAffiliateID(); }
    const char* HelpPageSection() override { return ""; }
    void SetGlassSettings(const zRecord& output) override { fSettings.Copy(output, true, false); }
    void GetGlassSettings(zRecord& output) override {
        moOutputAccessor settings(fSettings);
        settings.SetOutputType(moOutputAccessor::kNetworkStream);
        settings.SetOutputBranding(fPartner->GetName());
        settings.SetOutputDisplayName(fPartner->GetName());
        settings.SetOutputDisplayGroupName(fPartner->GetName());
        output.Copy(fSettings, true, false);
    }
    bool GenerateGUIStatusLine(zString&) override { return false; }

private:
    gxDynamicDestination* fPartner;
    zRecord fSettings;
};

gxDestination* partner_destination(ePurse& purse, gxDynamicDestination* partner) {
    if (gProviders.partnerDestination) return gProviders.partnerDestination(purse, partner);
    return new PartnerListEntry(purse, partner);
}

void delete_all(gxDestinationManager::DestinationList& list) {
    for (gxDestination* d : list)
        delete d;
    list.clear();
}

bool holds_id(const gxDestinationManager::DestinationList& list, const char* id) {
    for (gxDestination* d : list)
        if (same_text(d->AffiliateID(), id)) return true;
    return false;
}

// Copies: the texts belong to the preferences record, which every later read replaces.
std::vector<std::string> user_urls(gxAppFunctions* app) {
    std::vector<std::string> out;
    zList<const char*> urls;
    if (app) app->GetUserDestinationList(urls);
    for (unsigned i = 0; i < urls.Count(); ++i)
        out.push_back(urls.Index(i) ? urls.Index(i) : "");
    return out;
}

std::string language() {
    ePatois* patois = ePatois::Default();
    std::string code(patois && patois->CurrentLanguage() ? patois->CurrentLanguage() : "en");
    for (char& c : code)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

void destination_presets(gxEncoderPresets::PresetList& out) {
    if (gManager) gManager->GetCompleteEncoderFormatList(out);
}

} // namespace

void gxDestinationManager::SetProviders(const Providers& providers) {
    gProviders = providers;
}

void gxDestinationManager::Startup(gxAppFunctions* app) {
    delete gManager;
    gManager = nullptr;
    gManager = new gxDestinationManager(app);
    gxEncoderPresets::SetDestinationPresetsProc(&destination_presets);
}

gxDestinationManager* gxDestinationManager::Default() {
    return gManager;
}

void gxDestinationManager::Shutdown() {
    if (gProviders.pluginShutdown) gProviders.pluginShutdown();
    gxEncoderPresets::SetDestinationPresetsProc(nullptr);
    delete gManager;
    gManager = nullptr;
}

gxDestinationManager::gxDestinationManager(gxAppFunctions* app) : fApp(app) {
    for (const char* id : kVisibleByDefault)
        if (fApp) fApp->SetDestinationVisibilityDefaultState(id, true);
    gxAffiliateManager* affiliates = gxAffiliateManager::Default();
    const unsigned count = affiliates ? affiliates->Count() : 0;
    for (unsigned i = 0; i < count && fApp; ++i)
        if (const char* id = affiliates->GetAffiliateID(i))
            fApp->SetDestinationVisibilityDefaultState(id, affiliates->IsDestinationVisibleByDefault(i));

    // The user's partners are numbered by their place in the stored list.
    const std::vector<std::string> urls = user_urls(fApp);
    for (size_t n = 0; n < urls.size(); ++n)
        if (gxDynamicDestination* d = load_user(urls[n].c_str(), "ID" + std::to_string(n + 1)))
            fUser.push_back(d);

    const std::string lang = language();
    for (unsigned i = 0; i < count; ++i) {
        const char* url = affiliates->GetDestinationUrl(i);
        const char* id = affiliates->GetAffiliateID(i);
        if (!url || !*url) continue;
        auto* d = new gxDynamicDestination(lang.c_str(), id, fApp, affiliates->GetDestinationVersion(i));
        const int result = d->RequestPartnerProtocolDoc(url);
        if (result != 0 && result != gxDynamicDestination::kUsedCache) {
            record_error(result, d->GetErrorMessage());
            delete d;
            continue;
        }
        // A missing picture does not cost an affiliate its place.
        const int branding = d->RequestBrandingResources();
        if (branding >= 2) record_error(branding, affiliates->GetAffiliateName(i));
        d->UpdateCache();
        fAffiliates.push_back(d);
    }

    if (gProviders.pluginStartup) {
        std::vector<std::string> folders;
        zString plugins, common;
        eResources* resources = eResources::Default();
        if (resources && resources->GetPluginPath(plugins) == 0)
            folders.push_back(std::string(plugins.Str()) + "/Outputs");
        if (resources && resources->GetCommonDirectory(common) == 0) folders.push_back(common.Str());
        gProviders.pluginStartup(fApp, folders);
    }
}

gxDestinationManager::~gxDestinationManager() {
    for (auto* list : {&fUser, &fAffiliates, &fRemoved})
        for (gxDynamicDestination* d : *list)
            delete d;
    if (gProviders.pluginShutdown) gProviders.pluginShutdown();
}

gxDynamicDestination* gxDestinationManager::load_user(const char* url, const std::string& id) {
    auto* d = new gxDynamicDestination(language().c_str(), id.c_str(), fApp, 0);
    int result = d->RequestPartnerProtocolDoc(url);
    if (result != 0) {
        record_error(result, d->GetErrorMessage());
        delete d;
        return nullptr;
    }
    result = d->RequestBrandingResources();
    if (result != 0) {
        record_error(result, d->GetName());
        delete d;
        return nullptr;
    }
    return d;
}

void gxDestinationManager::record_error(int code, const char* text) {
    fErrorCode = code;
    fErrorText = text ? text : "";
}

void gxDestinationManager::notify_changed() {
    Notify(int(kMessage), kMessageName, kDestinationsChanged, nullptr);
}

void gxDestinationManager::GetCompleteDestinationList(ePurse& purse, DestinationList& out) {
    DestinationList list;
    if (gProviders.onlineServices) gProviders.onlineServices(purse, fApp, list);
    list.push_back(new RecordToDiskMP4DestinationGlass(purse));
    list.push_back(new RecordToDiskMOVDestinationGlass(purse));
    list.push_back(new AzureDestinationGlass(purse));
    list.push_back(new WowzaDestinationGlass(purse));
    list.push_back(new RTMPDestinationGlass(purse, true));
    list.push_back(new QtUnicastDestinationGlass(purse));
    list.push_back(new QtMulticastDestinationGlass(purse));
    if (gProviders.pluginDestinations) gProviders.pluginDestinations(purse, list);
    for (gxDynamicDestination* d : fUser)
        list.push_back(partner_destination(purse, d));
    for (gxDynamicDestination* d : fAffiliates)
        list.push_back(partner_destination(purse, d));
    SortDestinationList(list);
    out.insert(out.end(), list.begin(), list.end());
}

void gxDestinationManager::GetVisibleDestinationList(ePurse& purse, DestinationList& list, bool merge) {
    auto visible_list = [&](DestinationList& out) {
        DestinationList all;
        GetCompleteDestinationList(purse, all);
        for (gxDestination* d : all)
            if (IsDestinationVisible(d))
                out.push_back(d);
            else
                delete d;
    };
    if (!merge) {
        visible_list(list);
        return;
    }
    DestinationList fresh, added;
    visible_list(fresh);
    for (gxDestination* d : fresh)
        if (!holds_id(list, d->AffiliateID()))
            added.push_back(d);
        else
            delete d;
    DestinationList second, kept;
    visible_list(second);
    for (gxDestination* d : list)
        if (holds_id(second, d->AffiliateID()))
            kept.push_back(d);
        else
            delete d;
    delete_all(second);
    list = added;
    list.insert(list.end(), kept.begin(), kept.end());
    SortDestinationList(list);
}

bool gxDestinationManager::IsDestinationVisible(gxDestination* destination) {
    return destination && fApp && fApp->DestinationIsVisible(destination->AffiliateID());
}

void gxDestinationManager::SetDestinationVisibleState(bool visible, gxDestination* destination) {
    if (!destination || !fApp || IsDestinationVisible(destination) == visible) return;
    fApp->SetDestinationVisibilityState(destination->AffiliateID(), visible);
    notify_changed();
}

int gxDestinationManager::AddDynamicDestination(const char* url) {
    // The number after the stored list, as the next start will number it,
    // and never one that a loaded partner already has.
    int n = int(std::max(fUser.size(), user_urls(fApp).size())) + 1;
    auto taken = [this](const std::string& id) {
        for (gxDynamicDestination* d : fUser)
            if (id == d->GetAffiliateID()) return true;
        return false;
    };
    while (taken("ID" + std::to_string(n)))
        ++n;
    auto* d = new gxDynamicDestination(language().c_str(), ("ID" + std::to_string(n)).c_str(), fApp, 0);
    int result = d->RequestPartnerProtocolDoc(url);
    if (result == 0) result = d->RequestBrandingResources();
    if (result != 0) {
        record_error(result, d->GetErrorMessage());
        delete d;
        return result;
    }
    fUser.push_back(d);
    if (fApp) fApp->AddUserDestination(url);
    gxEncoderPresets::Default()->ReloadDynamicPresets();
    notify_changed();
    return 0;
}

void gxDestinationManager::RemoveDynamicDestination(const char* identifier) {
    for (auto it = fUser.begin(); it != fUser.end(); ++it) {
        if (!same_text((*it)->GetAffiliateID(), identifier)) continue;
        if (fApp) fApp->RemoveUserDestination((*it)->GetDocumentUrl());
        fRemoved.push_back(*it);
        fUser.erase(it);
        notify_changed();
        return;
    }
}

gxDynamicDestination* gxDestinationManager::GetDestinationForAffiliateID(const char* identifier) const {
    for (gxDynamicDestination* d : fAffiliates)
        if (same_text(d->GetAffiliateID(), identifier)) return d;
    return nullptr;
}

void gxDestinationManager::GetCompleteEncoderFormatList(std::vector<gxEncoderFormatPreset*>& out) const {
    for (gxDynamicDestination* d : fAffiliates)
        d->GetFormatList(out);
    for (gxDynamicDestination* d : fUser)
        d->GetFormatList(out);
}

void gxDestinationManager::ShowEditDialog(ePurse& purse) {
    if (gProviders.showEditDialog) gProviders.showEditDialog(purse, *this);
}

void gxDestinationManager::GetErrorMessage(zString& out) const {
    const char* key = fErrorCode == 1   ? "p_destination_manager_error_http"
                      : fErrorCode == 7 ? "p_destination_manager_error_file"
                                        : "p_destination_manager_error_general";
    // The text goes in place of the message's one "%s"; nothing else of the
    // message is read as a format.
    std::string message(ePatois::Lookup(key) ? ePatois::Lookup(key) : key);
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, fErrorText.Str());
    out = message.c_str();
}

void gxDestinationManager::SortDestinationList(DestinationList& list) {
    auto key = [](gxDestination* d) { return !same_text(d->AffiliateID(), kAzureID); };
    std::stable_sort(list.begin(), list.end(), [&](gxDestination* a, gxDestination* b) {
        const int names = strcasecmp(a->DestinationName() ? a->DestinationName() : "",
                                     b->DestinationName() ? b->DestinationName() : "");
        if (names == 0) return false;
        const bool aLater = key(a), bLater = key(b);
        if (aLater != bLater) return !aLater;
        return names < 0;
    });
}
