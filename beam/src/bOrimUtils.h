#pragma once

class eView;
class zRecord;
struct ePurse;

// Small GUI routines of the application base.
class bOrimUtils {
public:
    // A new record parsed from the resource file, cleared of the areas meant
    // for other systems; none when it is missing or does not parse. The
    // caller owns it.
    static zRecord* LoadXMLFileFromResources(ePurse* purse, const char* fileName);
    // Selects the first item of the view's popup whose string variable holds
    // the text; without a text, a popup or a matching item nothing changes.
    static void View_SetSelectedMenuItemByStringVariable(eView* view, unsigned variable, const char* text);
};
