#pragma once

#include "eDataGlass.h"

#include <memory>

class eFilePanel;
class roSourceGUIFunctions;
class zColor;
class zRecord;

// The settings panel of a scoreboard source: template, texts, scores,
// colours, text styles and the custom picture, each change committed to
// the host, which hands it to the renderer.
class roScoreboardRenderersGlass : public eDynamicGlass {
public:
    // Notification kinds of the panel's asynchronous choices.
    static constexpr unsigned kFontAnswer = 0x73624650;  // 'sbFP'
    static constexpr unsigned kImageAnswer = 0x73624649; // 'sbFI'

    roScoreboardRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions, const zRecord* templates,
                               zRecord& settings);
    ~roScoreboardRenderersGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* record, zRecord* child0, zRecord* child1) override;
    void DataToScreen() override;
    void ScreenToData() override;

    // The settings of a new scoreboard.
    static void DefaultSettings(zRecord& settings);
    // The type of a group title and the kind of a name title within it
    // (bit 0: the custom picture is offered).
    static int sb_types(const char* groupTitle);
    static int sb_kinds(int type, const char* nameTitle);
    void buildGroupMenu(zRecord& menu) const;
    void buildImageMenu(zRecord& menu, const char* group) const;

private:
    bool handle_GenericChangeGUI(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    const zRecord* selected_template() const;
    void fill_image_popup(const char* group);
    zRecord& getColorsRecord();
    bool findTemplateBackgroundColor(zColor& out, const char* name) const;
    bool getCurrentBackgroundColor(zColor& out, const char* name);
    void changeImageColor(const char* name);
    // The settings' layer of the slot, made when missing.
    zRecord& settings_text_layer(int slot);
    const zRecord* getSettingsOrTemplateTextVeilText(int slot, const char* required) const;
    void open_font_panel(int slot);
    void handle_font_change(const zRecord& record);
    void open_color_panel(int slot);
    void change_just(int slot, const char* text);
    void addValue(const char* buttonView, const char* key, int n);
    void DataToScreen_ScoreboardText(int slot);
    void toggleCustomImageRows(bool fromScreen);
    void setCustomImageFieldRowActivated(const char* view, int slot, bool on);
    void setProperCustomImageFieldRowsActivated(int type, int kind);
    void makeCustomImageFieldsEmpty();
    void chooseCustomImage(const char* command);
    void populateCustomImageFilePathField(const char* view, int slot, const zRecord& result);
    void commit();

    zRecord& m_settings;
    roSourceGUIFunctions* m_functions;
    const zRecord* m_templates;
    int m_groupPopupID = 0;
    int m_imagePopupID = 0;
    std::unique_ptr<eFilePanel> m_filePanel;
};
