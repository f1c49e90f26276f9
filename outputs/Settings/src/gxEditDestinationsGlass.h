#pragma once

#include "eDataGlass.h"
#include "eGridDataSource.h"
#include "zString.h"

#include <vector>

class eGridList_pi;
class gxAppFunctions;
class gxDestination;
class gxDestinationManager;

// The partner and service destinations with a check each: whether the
// output settings offer them.
class DestDataSource : public eRecordDataSource {
public:
    static constexpr unsigned kVisibleID = z4CC("cbox");
    static constexpr unsigned kNameID = z4CC("text");

    DestDataSource(gxDestinationManager* manager, const char* filter, ePurse* purse);
    ~DestDataSource() override;

    // Reads the destinations and their flags from the manager again.
    void Reload();
    // Every flag to the manager.
    void Store() const;
    int Count() const { return int(fDestinations.size()); }
    gxDestination* DestinationAt(int row) const;
    bool IsVisible(int row) const;
    void SetVisible(int row, bool visible);

    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    bool Cursor_GetCheckbox(unsigned dataID, bool def) override;
    void Cursor_SetCheckbox(unsigned dataID, bool value) override;

private:
    int cursor_index();
    void clear();

    gxDestinationManager* fManager;
    zString fFilter;
    ePurse* fPurse;
    std::vector<gxDestination*> fDestinations;
    std::vector<bool> fVisible;
};

// The destination list editor: which partner and service destinations are
// offered, and partner destinations added by the address of their document
// or removed.
class gxEditDestinationsGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = z4CC("evlg");
    static constexpr const char* kGuiFile = "edit_destinations_gui.xml";
    static constexpr const char* kWindowName = "flash_destinations_window";
    static constexpr const char* kGuiName = "flash_destinations";
    static constexpr const char* kGridName = "destinations_grid";
    static constexpr int kURLRequest = z4CC("lurl");

    static constexpr const char* kErrorMsgHttp1 = "p_edit_destinations_glass_http_failure1";
    static constexpr const char* kErrorMsgHttp2 = "p_edit_destinations_glass_http_failure2";
    static constexpr const char* kErrorMsgNoDoc1 = "p_edit_destinations_glass_no_document1";
    static constexpr const char* kErrorMsgNoDoc2 = "p_edit_destinations_glass_no_document2";
    static constexpr const char* kErrorMsgXml = "p_edit_destinations_glass_malformedxml";
    static constexpr const char* kErrorMsgXmlDoc = "p_edit_destinations_glass_malformedxml_document";
    static constexpr const char* kErrorMsgXmlFormat = "p_edit_destinations_glass_malformedxml_format";
    static constexpr const char* kErrorMsgXmlBranding = "p_edit_destinations_glass_malformedxml_branding";
    static constexpr const char* kErrorMsgGeneral1 = "p_edit_destinations_glass_invalid_url";
    static constexpr const char* kErrorMsgGeneral2 = "p_edit_destinations_glass_invalid_url2";

    gxEditDestinationsGlass(ePurse* purse, gxDestinationManager* manager, const char* affiliateFilter);
    ~gxEditDestinationsGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void GetWindowInformation(zRecord& info) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;

    DestDataSource& Source() { return *fSource; }
    int FirstSelectedRow() const { return fFirstSelected; }
    void SelectionChanged();

    // The message and informative text keys of a failed add.
    static void ErrorKeys(int result, const char** message, const char** informative);

    // The application that opens the editor's window.
    static void SetApplication(gxAppFunctions* app);
    // Opens the editor (an open one comes to the front); suits
    // gxDestinationManager::Providers::showEditDialog.
    static void Show(ePurse& purse, gxDestinationManager& manager);

protected:
    // The alert of a failed add (virtual for tests without a dialog window).
    virtual void show_error(const char* message, const char* informative);

private:
    void refresh_grid();

    gxDestinationManager* fManager;
    zString fFilter;
    int fHandler = 0;
    eGridList_pi* fGrid = nullptr;
    DestDataSource* fSource;
    int fFirstSelected = -1;
};
