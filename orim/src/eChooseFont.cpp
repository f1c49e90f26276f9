#include "eChooseFont.h"

#include <atomic>
#include <string>

#include "appkit/akApplication.h"
#include "appkit/akPanels.h"
#include "clFont.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr unsigned kFamily = z4CC("FFam");
constexpr unsigned kStyle = z4CC("FSty");
constexpr unsigned kSize = z4CC("FSiz");

std::atomic<bool> gStarted{false};
zRecord* gTemplate = nullptr;
int gObserverID = 0;
bool gUsed = false;

std::string style_text(const akFontPanel::Choice& c) {
    std::string s;
    if (c.bold) s += 'b';
    if (c.italic) s += 'i';
    if (c.underline) s += 'u';
    return s;
}

void font_changed(const akFontPanel::Choice& c) {
    // A change nobody asked for is ignored.
    if (gObserverID == 0 || !gTemplate) return;
    eChooseFont::SendNotification(gObserverID, *gTemplate, c.family.c_str(), style_text(c).c_str(),
                                  int(c.size));
}

} // namespace

void eChooseFont::Startup() {
    delete gTemplate;
    gTemplate = new zRecord;
    gObserverID = 0;
    gUsed = false;
    gStarted = true;
}

void eChooseFont::Shutdown() {
    delete gTemplate;
    gTemplate = nullptr;
    gObserverID = 0;
    gStarted = false;
}

bool eChooseFont::IsStarted() {
    return gStarted;
}

int eChooseFont::AskUser(clFontManager& fonts, eOSData_Provider*, const zRecord& request, int observerID) {
    // The panel is a window: a process without the windowing application has none.
    if (!akApplication::Shared()) return -2;
    if (!gTemplate) gTemplate = new zRecord;
    gObserverID = observerID;
    gTemplate->Copy(request, true, false);
    akFontPanel* panel = akFontPanel::Shared();
    // The request names its font as GUI records and title lines do: by a font
    // id of the table, or by family, style and size of its own.
    const clFont described(&fonts, request);
    const int styles = clFont::FontStyleFromString(described.Style());
    akFontPanel::Choice font;
    font.family = described.Family();
    font.bold = (styles & clFont::kStyleBold) != 0;
    font.italic = (styles & clFont::kStyleItalic) != 0;
    font.underline = (styles & clFont::kStyleUnderline) != 0;
    font.size = described.Size();
    panel->SetFont(font);
    panel->SetChangeHandler(font_changed);
    SetFontPanelVisibility(true);
    return -1;
}

bool eChooseFont::IsFontPanelVisible() {
    return gUsed && akFontPanel::Shared()->IsVisible();
}

void eChooseFont::SetFontPanelVisibility(bool show) {
    if (!akApplication::Shared()) return;
    gUsed = true;
    if (show)
        akFontPanel::Shared()->Show();
    else
        akFontPanel::Shared()->Close();
}

void eChooseFont::WindowClosing() {
    if (gUsed && akFontPanel::Shared()->IsVisible()) akFontPanel::Shared()->Close();
}

void eChooseFont::WindowActivating(bool activating, bool* remembered) {
    if (!gUsed || !remembered) return;
    akFontPanel* panel = akFontPanel::Shared();
    if (!activating) {
        *remembered = panel->IsVisible();
        if (*remembered) panel->Close();
    } else if (*remembered != panel->IsVisible()) {
        SetFontPanelVisibility(*remembered);
    }
}

void eChooseFont::SendNotification(int observerID, const zRecord& templ, const char* family,
                                   const char* style, int size) {
    auto* answer = new zRecord(templ);
    answer->SetCString(kFamily, family ? family : "");
    answer->SetCString(kStyle, style ? style : "");
    answer->SetInt32(kSize, size);
    zObserverHandler::PostNotification(observerID, answer, 0);
}
