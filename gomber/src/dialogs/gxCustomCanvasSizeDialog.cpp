#include "gxCustomCanvasSizeDialog.h"

#include "eView.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "zRecord.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kCanvasWidthView = "canvas_width";
constexpr const char* kCanvasHeightView = "canvas_height";
constexpr unsigned kCanvasText = z4CC("text");

// The field's text as a signed 32-bit number (0 for no number); false when
// there is no such field.
bool read_canvas_field(eGlass& glass, const char* name, int* value) {
    eView* view = glass.ViewFindByName(name);
    if (!view) return false;
    char buffer[64];
    const char* text = view->AsCString(kCanvasText, "", &buffer);
    // Digits beyond the 32-bit range stay out of range instead of wrapping
    // into an accepted size.
    long long number = std::strtoll(text ? text : "", nullptr, 10);
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *value = static_cast<int>(number);
    return true;
}

} // namespace

gxCustomCanvasSizeDialog::gxCustomCanvasSizeDialog(gxBasket& basket, int replyObserverID)
    : eDialogGlass(*basket.Purse(), replyObserverID), fBasket(basket) {}

void gxCustomCanvasSizeDialog::InstallHandlers() {
    int width = 720, height = 480;
    if (fBasket.document) {
        int w = 0, h = 0;
        if (fBasket.document->GetCustomAspectRatio(&w, &h)) {
            width = w;
            height = h;
        }
    }
    LockWrite();
    DataToScreen_TextInt32(ViewIDByName(kCanvasWidthView), width);
    DataToScreen_TextInt32(ViewIDByName(kCanvasHeightView), height);
    UnlockWrite();
}

bool gxCustomCanvasSizeDialog::IsValidSize(int width, int height) {
    if (width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) return false;
    return static_cast<float>(width) / static_cast<float>(height) >= 1.0f / 60.0f;
}

bool gxCustomCanvasSizeDialog::validate_input() {
    LockRead();
    int width = 0, height = 0;
    read_canvas_field(*this, kCanvasWidthView, &width);
    read_canvas_field(*this, kCanvasHeightView, &height);
    UnlockRead();
    return IsValidSize(width, height);
}

void gxCustomCanvasSizeDialog::invalid_size_alert() {
    eDialogOptions options(z4CC("gxCS"), "p_canvas_size_alert_invalid", "p_canvas_size_alert_invalid_size", true);
    WindowModalAlert(options);
}

bool gxCustomCanvasSizeDialog::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        fCancelled = true;
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_ok") == 0) {
        if (validate_input())
            TriggerCloseWindow();
        else
            invalid_size_alert();
        return true;
    }
    return false;
}

zRecord* gxCustomCanvasSizeDialog::BuildResultRecord() {
    zRecord* result = eDialogGlass::BuildResultRecord();
    if (fCancelled || !result) return result;
    LockRead();
    int value = 0;
    if (read_canvas_field(*this, kCanvasWidthView, &value)) result->SetInt32("custom_width", value);
    if (read_canvas_field(*this, kCanvasHeightView, &value)) result->SetInt32("custom_height", value);
    UnlockRead();
    return result;
}
