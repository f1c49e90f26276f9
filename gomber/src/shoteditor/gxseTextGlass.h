#pragma once

#include "gxseShotGlass.h"
#include "zColor.h"

class bAssetManager;

// The text tab: the title in channel A of the selected layer, its four text
// lines with their fonts, colours and justification, and its background
// colour and opacity. Every change is applied as it is made; the first edit
// gives the channel its own copy of the title's template. Typing between two
// focus changes is one undo step.
class gxseTextGlass : public gxseShotGlass {
public:
    static constexpr unsigned kFontReply = z4CC("gxTP");
    static constexpr unsigned kColourClosed = z4CC("CClr");
    static constexpr int kLines = 4;

    explicit gxseTextGlass(gxseInstanceData& data) : gxseShotGlass(data) {}
    ~gxseTextGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void OneShot_Fire() override;
    void DataToScreen() override;
    void ScreenToData() override {}

    // After an undo the next keystroke starts a new step.
    void Undo_PostProcess() { fUndoPending = true; }
    bool getTextChanged() const { return fTextChanged; }
    void setTextChanged(bool changed) { fTextChanged = changed; }

    // The title shown for the selected channel: its own record, else its
    // template's; false when the channel holds no title.
    bool ReadVeil(zRecord& veil);
    // The justification selector's entry for a stored code.
    static int JustificationIndex(const char* code);

    // The text view of a line (1 to 4).
    int TextView(int line) const { return line >= 1 && line <= kLines ? fText[line - 1] : 0; }
    // View messages.
    void TextChanged(int line, const char* text);
    void FocusChanged(int line, bool gained);
    void BackgroundAlpha(float value);

protected:
    // The colour panel: the colour shown when it closes.
    virtual zColor ask_colour(const zColor& initial);
    // Opens the font panel on the line's record.
    virtual void ask_font(const zRecord& request);
    virtual bool font_panel_visible();
    virtual void hide_font_panel();

private:
    bool write_veil(const zRecord& veil);
    static zRecord* line_of(zRecord& veil, int line);
    void justify(int line, const char* code);
    void text_colour(int line);
    void font_panel(int line);
    void font_reply(const zRecord& reply);

    // The asset table the window's sash observes on this tab's behalf, and
    // the observer id it was registered with.
    bAssetManager* fObservedAssets = nullptr;
    int fObserverID = 0;
    int fText[kLines] = {};
    int fAlpha = 0;
    bool fUndoPending = false;
    bool fHidePanel = false;
    bool fTextChanged = false;
};
