#pragma once

#include "eDialog.h"
#include "zRecord.h"

class eFilePanel;
class gxBasket;
class zString;

// The dialog that sets up instant replay for a document: quality and audio,
// the recording limit, the recordings' folder, the replay shots' length,
// where they are made (a master layer, a playlist, a template shot), when
// replay switches itself on and what deleting a replay shot does. It edits
// a copy of the replay settings record and answers it (as the result's
// child, 'bttn' = 1) unless cancelled ('bttn' = 2). Main thread only.
class gxInstantReplayDialog : public eDialogGlass {
public:
    static constexpr unsigned kBrowseReply = z4CC("brws");

    gxInstantReplayDialog(gxBasket& basket, int replyObserverID, const zRecord& settings);
    ~gxInstantReplayDialog() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;
    zRecord* BuildResultRecord() override;

    // The views from the settings and back (each takes the glass's lock).
    void DataToScreen();
    void ScreenToData();
    void DataToScreen_ReplayTemplateChannel();
    // What a view change does: read the views, then show them again.
    void Changed(bool templateChanged);

    const zRecord& Settings() const { return fSettings; }
    float WriteRate() const { return fWriteRate; }
    bool Cancelled() const { return fCancelled; }
    // The popup's items as installed.
    const zRecord& Items(const char* popup);

    // The shot menu: one item per shot of the document's show ("%s_%d" of
    // the prefix and the shot asset), grouped by master layer; the number
    // of shot items.
    int BuildShotMenu(zRecord& menu, const char* prefix, int selected, bool playlists, bool separators,
                      bool templatesOnly);

private:
    struct Popups;
    int view(const char* name);
    int template_asset();
    void set_popup(const char* name, const zRecord& items);
    void select_popup(const char* name, const char* command);
    void popup_command(const char* name, const char* fallback, zString& out);

    gxBasket& fBasket;
    bool fCancelled = false;
    zRecord fSettings;
    int fFrameRate = 30;
    int fWidth = 1280;
    int fHeight = 720;
    float fWriteRate = 0;
    Popups* fPopups;
    eFilePanel* fPanel = nullptr;
};
