#pragma once

class eOSData_Provider;
class zColor;

// The colour chooser: the shared colour panel, run modally.
class eChooseColor {
public:
    // Shows the panel with the initial colour (the result's own when null)
    // until the user closes it; the panel's colour then goes into the result
    // (its alpha kept) and a 'CClr' record is posted to the observer. 0.
    static int AskUser(int observerID, eOSData_Provider* provider, zColor& result, zColor* initial);
};
