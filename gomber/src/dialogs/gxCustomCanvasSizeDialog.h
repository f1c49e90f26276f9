#pragma once

#include "eDialog.h"

class gxBasket;

// The dialog in which the operator gives the document a canvas size of
// their own. It shows the document's custom size (720 x 480 without one),
// refuses sizes outside the limits with an alert and answers the entered
// size as "custom_width" and "custom_height" unless cancelled.
class gxCustomCanvasSizeDialog : public eDialogGlass {
public:
    static constexpr int kMaxWidth = 4096;
    static constexpr int kMaxHeight = 3072;

    gxCustomCanvasSizeDialog(gxBasket& basket, int replyObserverID);

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

    // The size is within 1..4096 x 1..3072 and no narrower than 1:60.
    static bool IsValidSize(int width, int height);
    // The two fields hold a valid size.
    bool validate_input();
    bool Cancelled() const { return fCancelled; }

protected:
    // Tells the operator the size was refused (a window-modal alert).
    virtual void invalid_size_alert();

private:
    gxBasket& fBasket;
    bool fCancelled = false;
};
