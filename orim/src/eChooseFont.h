#pragma once

class clFontManager;
class eOSData_Provider;
class zRecord;

// The font chooser: the shared font panel stays open and every font the user
// picks in it is posted to the observer that asked last, as a copy of its
// request with 'FFam' (family), 'FSty' (style text: "b" bold, "i" italic,
// "u" underlined) and 'FSiz' (point size). Main thread only.
class eChooseFont {
public:
    static void Startup();
    static void Shutdown();
    static bool IsStarted();

    // The request's 'FFam', 'FSty' and 'FSiz' describe the font shown first.
    // -1: the answers arrive as notifications; -2: there is no windowing
    // application to show the panel in.
    static int AskUser(clFontManager& fonts, eOSData_Provider* provider, const zRecord& request,
                       int observerID);
    static bool IsFontPanelVisible();
    static void SetFontPanelVisibility(bool show);
    // A window is going: a used panel that is shown closes.
    static void WindowClosing();
    // A window is deactivated (the panel's visibility is remembered and a
    // shown panel hidden) or activated (the remembered visibility returns).
    static void WindowActivating(bool activating, bool* remembered);
    static void SendNotification(int observerID, const zRecord& templ, const char* family, const char* style,
                                 int size);
};
