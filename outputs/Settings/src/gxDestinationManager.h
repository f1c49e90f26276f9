#pragma once

#include "zObservable.h"
#include "zString.h"

#include <string>
#include <vector>

class gxAppFunctions;
class gxDestination;
class gxDynamicDestination;
class gxEncoderFormatPreset;
struct ePurse;

// The process-wide list of destinations: it builds the lists the windows
// offer, keeps which destinations the user shows, loads the partner
// destinations of the affiliate list and those the user added, and starts the
// output plug-in host. Main thread only.
class gxDestinationManager : public zObservable {
public:
    typedef std::vector<gxDestination*> DestinationList;

    static constexpr unsigned kMessage = 0x6B444D63; // 'kDMc'
    static constexpr const char* kMessageName = "destinationManagerMsg";
    enum : int { kDestinationsChanged = 111 };
    static constexpr const char* kAzureID = "AZURE_FLASH_AFFILIATE_ID";
    // Identifiers shown until the user hides them.
    static constexpr const char* kVisibleByDefault[] = {
        "RTMP_FLASH_AFFILIATE_ID", "WOWZA_FLASH_AFFILIATE_ID", "AZURE_FLASH_AFFILIATE_ID",
        "RECORD_TO_DISK_MP4_AFFILIATE_ID", "RECORD_TO_DISK_QT_AFFILIATE_ID"};

    // What other parts of the application supply: the online services' destinations
    // in their order (they come first), the output plug-in host and its
    // destinations, the settings glass of a partner (a plain list entry when
    // none is given) and the window that edits the list.
    struct Providers {
        void (*onlineServices)(ePurse& purse, gxAppFunctions* app, DestinationList& out) = nullptr;
        void (*pluginStartup)(gxAppFunctions* app, const std::vector<std::string>& folders) = nullptr;
        void (*pluginShutdown)() = nullptr;
        void (*pluginDestinations)(ePurse& purse, DestinationList& out) = nullptr;
        gxDestination* (*partnerDestination)(ePurse& purse, gxDynamicDestination* partner) = nullptr;
        void (*showEditDialog)(ePurse& purse, gxDestinationManager& manager) = nullptr;
    };
    static void SetProviders(const Providers& providers);

    // Makes the manager, which loads everything (the fetches are synchronous).
    static void Startup(gxAppFunctions* app);
    static gxDestinationManager* Default();
    static void Shutdown();

    ~gxDestinationManager() override;
    gxDestinationManager(const gxDestinationManager&) = delete;
    gxDestinationManager& operator=(const gxDestinationManager&) = delete;

    // Fresh objects, sorted; the caller owns them.
    void GetCompleteDestinationList(ePurse& purse, DestinationList& out);
    // The visible destinations; with merge the list's surviving objects are kept.
    void GetVisibleDestinationList(ePurse& purse, DestinationList& list, bool merge);
    bool IsDestinationVisible(gxDestination* destination);
    void SetDestinationVisibleState(bool visible, gxDestination* destination);
    // 0, or the partner's error code (nothing is stored then).
    int AddDynamicDestination(const char* url);
    void RemoveDynamicDestination(const char* identifier);
    // Affiliate partners only.
    gxDynamicDestination* GetDestinationForAffiliateID(const char* identifier) const;
    // The partners' presets (they stay owned by their partners).
    void GetCompleteEncoderFormatList(std::vector<gxEncoderFormatPreset*>& out) const;
    void ShowEditDialog(ePurse& purse);
    // The localised message of the last failure.
    void GetErrorMessage(zString& out) const;
    int ErrorCode() const { return fErrorCode; }
    const char* ErrorText() const { return fErrorText.Str(); }
    const std::vector<gxDynamicDestination*>& UserDestinations() const { return fUser; }
    const std::vector<gxDynamicDestination*>& AffiliateDestinations() const { return fAffiliates; }

    // By name without letter case; the Azure destination before any other name.
    static void SortDestinationList(DestinationList& list);

private:
    explicit gxDestinationManager(gxAppFunctions* app);
    gxDynamicDestination* load_user(const char* url, const std::string& id);
    void record_error(int code, const char* text);
    void notify_changed();

    std::vector<gxDynamicDestination*> fAffiliates;
    std::vector<gxDynamicDestination*> fUser;
    // Partners the user removed, kept for the glasses that still refer to them.
    std::vector<gxDynamicDestination*> fRemoved;
    gxAppFunctions* fApp;
    zString fErrorText{"NO_ERROR"};
    int fErrorCode = 0;
};
