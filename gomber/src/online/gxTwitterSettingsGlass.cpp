#include "gxTwitterSettingsGlass.h"

#include "Social_Network/SocialTimelineAggregator.h"
#include "Social_Network/gxSocialNetwork.h"
#include "eView.h"
#include "gxDestinationManager.h"
#include "gxmWindowGlass.h"
#include "zTrace.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kButton = z4CC("bttn");
constexpr const char* kFeedPopup = "sns_twitterSettings_feedType_popup";
constexpr const char* kSearchLabel = "sns_twitterSetting_searchString_label";
constexpr const char* kSearchField = "sns_twitterSettings_searchString_field";
constexpr const char* kRows[3][3] = {
    {"authentication_empty_view_col1", "authentication_button_col2", "authentication_empty_view_col3"},
    {"PIN_col1", "PIN_field_col2", "PIN_empty_view_col3"},
    {"username_col1", "username_field_col2", "username_changeUser_button_col3"}};

const zRecord* twitter_setting(const zRecord& settings) {
    return gxSocialNetwork::TaggedChild(settings, "twitter_setting");
}

} // namespace

gxTwitterSettingsGlass::gxTwitterSettingsGlass(ePurse& purse, int replyObserverID, gxmWindowGlass* owner)
    : eDialogGlass(purse, replyObserverID), fOwner(owner) {
    if (owner) InitSetting(owner->socialMediaSettings());
}

gxTwitterSettingsGlass::~gxTwitterSettingsGlass() {
    // A window deleted without closing never removed the handlers.
    if (fObserving)
        if (gxDestinationManager* manager = gxDestinationManager::Default())
            manager->StopObserving(SashObserverID());
}

void gxTwitterSettingsGlass::InitSetting(const zRecord& socialSettings) {
    if (const zRecord* t = twitter_setting(socialSettings)) {
        fFeedType = t->AsInt32("feedType", 0);
        fSearch = t->AsCString("searchString", "");
        fValid = t->AsBool("is_valid_credential", false);
        fMode = t->AsInt32("twitter_auth_moode", 0);
        fUserName = t->AsCString("username", "");
    } else {
        fFeedType = 0;
        fSearch = "";
        fValid = false;
        fMode = kNotAuthorised;
        fUserName = "";
    }
}

void gxTwitterSettingsGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

void gxTwitterSettingsGlass::InstallHandlers() {
    if (gxDestinationManager* manager = gxDestinationManager::Default())
        fObserving = manager->Observe(SashObserverID()) == 0;
    InitGUI();
}

void gxTwitterSettingsGlass::RemoveHandlers() {
    if (fObserving)
        if (gxDestinationManager* manager = gxDestinationManager::Default())
            manager->StopObserving(SashObserverID());
    fObserving = false;
    eDialogGlass::RemoveHandlers();
}

bool gxTwitterSettingsGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    // The destinations changing asks nothing of the account: noted only.
    if (message && what == gxDestinationManager::kMessage && zTrace::Default())
        zTrace::Default()->TraceNote("twitter settings: destinations changed (%d)\n",
                                     message->AsInt32(gxDestinationManager::kMessageName, 0));
    return false;
}

void gxTwitterSettingsGlass::SetWidgetGhosted(const char* name, bool ghosted) {
    LockWrite();
    if (int id = ViewIDByName(name)) DataToScreen_Ghost(id, ghosted);
    UnlockWrite();
}

void gxTwitterSettingsGlass::InitGUI() {
    LockWrite();
    if (int id = ViewIDByName(kFeedPopup)) DataToScreen_Popup(id, fFeedType);
    if (eView* field = ViewFindByName(kSearchField)) field->SetCString(kText, fSearch.Str(), 2);
    UnlockWrite();
    SetWidgetGhosted(kSearchLabel, fFeedType != 3);
    SetWidgetGhosted(kSearchField, fFeedType != 3);
    SetAuthenticationMode(fMode);
}

void gxTwitterSettingsGlass::SetAuthenticationMode(int mode) {
    const int row = mode == kWaitingForPIN || mode == kAuthorised ? mode : kNotAuthorised;
    LockWrite();
    for (int r = 0; r < 3; ++r)
        for (const char* name : kRows[r])
            if (int id = ViewIDByName(name)) DataToScreen_SetVisibility(id, r == row);
    if (row == kAuthorised)
        if (eView* name = ViewFindByName("username_field_col2")) name->SetCString(kTitle, fUserName.Str(), 2);
    // Hidden views take no room: the rows shown now get their places.
    if (eView* gui = ViewFindByName(kGuiName)) gui->ForceReLayout(0, 0);
    UnlockWrite();
    fMode = mode;
}

std::string gxTwitterSettingsGlass::field_text(const char* name) {
    LockRead();
    eView* view = ViewFindByName(name);
    std::string text = view ? view->AsCString(kText, "") : "";
    UnlockRead();
    return text;
}

bool gxTwitterSettingsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    SocialTimelineAggregator* aggregator = fOwner ? fOwner->socialTimelineAggregator() : nullptr;
    if (std::strcmp(command, "cmd_get_authentication_twitter") == 0 ||
        std::strcmp(command, "cmd_twitter_changeUser") == 0) {
        // Every click asks anew: the desktop delivers a click once.
        if (aggregator) aggregator->tryLoggingInWithDifferentCredential(0, true);
        SetAuthenticationMode(kWaitingForPIN);
        return true;
    }
    if (std::strcmp(command, "cmd_ok") == 0) {
        if (fMode == kWaitingForPIN) {
            zString screenName;
            const std::string pin = field_text("PIN_field_col2");
            fValid = aggregator && aggregator->finalizeAuthorization(pin.c_str(), screenName);
            if (fValid) fUserName = screenName;
        }
        if (fValid) {
            if (aggregator) aggregator->deleteAllPosts();
            if (fOwner) {
                fOwner->enableRotationOfSocialPost(false);
                fOwner->makeQueueEmpty();
            }
            fAccepted = true;
            TriggerCloseWindow();
        } else {
            fAccepted = false;
            eDialogOptions options(0, "p_caution_in_socialMedia", "p_sns_setting_authentication_error", true);
            show_alert(options);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fAccepted = false;
        TriggerCloseWindow();
        return true;
    }
    const char* const kFeeds[] = {
        "cmd_twitterSettings_feedType_homeTimeline", "cmd_twitterSettings_feedType_userTimeline",
        "cmd_twitterSettings_feedType_favorites", "cmd_twitterSettings_feedType_search"};
    for (int feed = 0; feed < 4; ++feed)
        if (std::strcmp(command, kFeeds[feed]) == 0) {
            fFeedType = feed;
            SetWidgetGhosted(kSearchLabel, feed != 3);
            SetWidgetGhosted(kSearchField, feed != 3);
            return true;
        }
    return false;
}

zRecord* gxTwitterSettingsGlass::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (!result) return nullptr;
    if (fAccepted) {
        fResult.MakeEmpty();
        fResult.SetCString("username", fUserName.Str());
        fResult.SetInt32("feedType", fFeedType);
        fResult.SetCString("searchString", field_text(kSearchField).c_str());
        fResult.SetBool("is_valid_credential", fValid);
        fResult.SetInt32("twitter_auth_moode", fValid ? kAuthorised : kNotAuthorised);
        fMode = fValid ? kAuthorised : kNotAuthorised;
        fResult.SetCString(zRecord::kXMLTagID, "twitter_setting");
        result->SetInt32(kButton, 1);
        result->AddChild(new zRecord(fResult));
        return result;
    }
    result->SetInt32(kButton, 2);
    if (fMode != kWaitingForPIN && fValid) return result;
    fValid = false;
    fUserName = "";
    fMode = kNotAuthorised;
    fResult.MakeEmpty();
    fResult.SetBool("is_valid_credential", false);
    fResult.SetCString("username", "");
    fResult.SetInt32("twitter_auth_moode", 0);
    fResult.SetCString(zRecord::kXMLTagID, "twitter_setting");
    result->AddChild(new zRecord(fResult));
    return result;
}
