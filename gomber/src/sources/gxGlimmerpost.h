#pragma once

#include <string>

class cXMLRPC;
class gxBasket;
class zRecord;

// The client of the companion screen sender, which serves its screen over
// XML-RPC on port 7272: finding or adding the document's asset for it,
// starting it, checking that it answers and is new enough, its capture
// menus as a popup, and sending the user's choice back. All calls block
// the calling thread while the companion answers.
class gxGlimmerpost {
public:
    static constexpr const char* kScreenDeviceMenu = "net.orvelle.glimmerpost.screendevice";
    static constexpr int kRegionOption = 4;
    static constexpr unsigned kCommand = 0x636D642E; // 'cmd.'

    static const char* DefaultURL() { return "http://127.0.0.1:7272"; }
    static bool IsAddressLocal(const char* url);
    // The asset of the companion on this machine, added when missing: its id, 0 when none.
    static int AssetIDForBasket(gxBasket& basket);
    // Polls "CheckConnection" every third of a second until a companion of
    // version 1.0.5 or later answers (true), an older one answers or the
    // time-out passes (false).
    static bool IsRunning(cXMLRPC& client, double timeoutSeconds);
    // Whether the version text "major.minor.patch" is 1.0.5 or later.
    static bool IsAcceptedVersion(const char* version);
    static bool GetMenus(cXMLRPC& client, zRecord& out);
    static bool SetSourceFromMenuItem(cXMLRPC& client, const zRecord& item);
    // The menus with items as submenus; every item's command (the prefix and
    // a running number from 1) is also stored under 'cmd.' in the menus record.
    static void BuildPopup(zRecord& menus, zRecord& out, const char* commandPrefix, bool includeRegion);
    // The companion's program in the application's resources, "" when it is not there.
    static std::string ProgramPath();
    // Starts the companion from the application's resources when it does not answer.
    static void EnsureRunning(gxBasket& basket);

private:
    // One call: true with the answer when it could be read as XML-RPC.
    static bool call(cXMLRPC& client, const zRecord& request, zRecord& answer);
};
