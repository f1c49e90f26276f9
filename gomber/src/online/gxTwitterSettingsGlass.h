#pragma once

#include "eDialog.h"
#include "zRecord.h"
#include "zString.h"

class eView;
class gxmWindowGlass;

// The Twitter account dialog: authorise the application for an account by
// the PIN the service's page shows, see and change the account, and choose
// the feed the timeline shows. Answers a "twitter_setting" record.
class gxTwitterSettingsGlass : public eDialogGlass {
public:
    enum AuthenticationModeEnum : int { kNotAuthorised = 0, kWaitingForPIN = 1, kAuthorised = 2 };
    static constexpr unsigned kDialogID = z4CC("twDg");
    static constexpr const char* kGuiFile = "sns_socialMedia_gui.xml";
    static constexpr const char* kGuiName = "sns_twitter_settings_gui";
    static constexpr const char* kWindowName = "sns_twitter_settings_window";

    gxTwitterSettingsGlass(ePurse& purse, int replyObserverID, gxmWindowGlass* owner);
    ~gxTwitterSettingsGlass() override;

    // The dialog observes the destination manager while its window is open.
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

    void InitSetting(const zRecord& socialSettings);
    void SetAuthenticationMode(int mode);
    void SetWidgetGhosted(const char* name, bool ghosted);

    int Mode() const { return fMode; }
    int FeedType() const { return fFeedType; }
    bool CredentialValid() const { return fValid; }
    bool Accepted() const { return fAccepted; }
    const char* UserName() const { return fUserName.Str(); }
    const zRecord& Result() const { return fResult; }
    // Observing the destination manager while the window is open.
    bool Observing() const { return fObserving; }

protected:
    virtual void show_alert(eDialogOptions& options);

private:
    void InitGUI();
    std::string field_text(const char* name);

    gxmWindowGlass* fOwner;
    int fFeedType = 0;
    zString fSearch;
    bool fValid = false;
    int fMode = kNotAuthorised;
    zString fUserName;
    bool fAccepted = false;
    bool fObserving = false;
    zRecord fResult;
};
