#include "roScoreboardRenderersGlass.h"

#include "eChooseColor.h"
#include "eChooseFont.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "roScoreboardVideoRenderer.h"
#include "roXISourceGUI.h"
#include "zColor.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace roScoreboardRecords;

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTextID = z4CC("txID");     // "text_id"
constexpr unsigned kFontID = z4CC("fnID");     // "font_id"
constexpr unsigned kFontFamily = z4CC("FFam"); // "font_family"
constexpr unsigned kFontStyle = z4CC("FSty");  // "font_style"
constexpr unsigned kFontSize = z4CC("FSiz");   // "font_size"
constexpr const char* kDefaultGroup = "Metal Pipe";
constexpr const char* kDefaultName = "Basic";
constexpr const char* kFgImageView = "scoreboard_fg_image";
constexpr const char* kDimensionView = "scoreboard_image_dimension_staticText";

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A localised default with any ":" trimmed from both ends.
std::string localised(const char* key) {
    std::string text = ePatois::Lookup(key);
    const size_t first = text.find_first_not_of(':');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(':') - first + 1);
}

void add_item(zRecord& menu, const char* title, const std::string& command) {
    auto* item = new zRecord;
    item->SetCString(kTitle, title);
    item->SetCString(kCommand, command.c_str());
    menu.AddChild(item);
}

bool has_item(const zRecord& menu, const char* title) {
    char buffer[64];
    for (const zRecord* item : menu.ChildList())
        if (std::strcmp(item->AsCString(kTitle, "", &buffer), title) == 0) return true;
    return false;
}

// Pre-order: the first record with the variable.
const zRecord* first_with(const zRecord& record, const char* name) {
    if (record.ExistsName(name)) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* found = first_with(*child, name)) return found;
    return nullptr;
}

} // namespace

roScoreboardRenderersGlass::roScoreboardRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions,
                                                       const zRecord* templates, zRecord& settings)
    : eDynamicGlass(purse), m_settings(settings), m_functions(functions), m_templates(templates) {}

roScoreboardRenderersGlass::~roScoreboardRenderersGlass() = default;

void roScoreboardRenderersGlass::DefaultSettings(zRecord& settings) {
    settings.SetCString("title", localised("p_untitled_scoreboard").c_str());
    settings.SetCString("scoreboard_id", "noi-metal-4");
    settings.SetCString("group", kDefaultGroup);
    settings.SetCString("name", kDefaultName);
    settings.SetCString("v1", localised("p_home_").c_str());
    settings.SetCString("v2", "0");
    settings.SetCString("v3", localised("p_visitor_").c_str());
    settings.SetCString("v4", "0");
    for (int field = 1; field <= 4; ++field)
        settings.SetCString(("v" + std::to_string(field + 4)).c_str(),
                            localised(("p_field_" + std::to_string(field) + "_").c_str()).c_str());
    settings.SetBool("use_custom_image", false);
}

int roScoreboardRenderersGlass::sb_types(const char* title) {
    struct Type {
        const char* name;
        int type;
    };
    static const Type kTypes[] = {{"Metal Pipe", 1}, {"Thin Pipe Wide", 3}, {"Thin Pipe", 2},
                                  {"Shade", 4},      {"Corner", 5},         {"Wide", 6},
                                  {"Narrow", 7},     {"Blue Pipe", 8}};
    if (!title) return 0;
    for (const Type& entry : kTypes)
        if (starts_with(title, entry.name)) return entry.type;
    return 0;
}

int roScoreboardRenderersGlass::sb_kinds(int type, const char* title) {
    struct Kind {
        const char* name;
        int kind;
    };
    static const Kind kPipes[] = {{"Basic", 15}, {"Top", 31}, {"Bottom", 47}, {"Top and Bottom", 63}};
    static const Kind kWide[] = {
        {"Basic", 15}, {"Right Stats", 15}, {"Bottom", 47}, {"Right Stats and Bottom", 47}};
    if (type == 4) return 15;
    if (type == 5) return 3;
    const Kind* table = type == 2 || type == 3 ? kPipes : type == 6 || type == 7 ? kWide : nullptr;
    if (!table || !title) return 1;
    // Compared over the title's own length: the empty title matches the first name.
    const size_t length = std::strlen(title);
    for (int i = 0; i < 4; ++i)
        if (std::strncmp(title, table[i].name, length) == 0) return table[i].kind;
    return 1;
}

void roScoreboardRenderersGlass::buildGroupMenu(zRecord& menu) const {
    if (!m_templates) return;
    char buffer[64];
    for (const zRecord* entry : m_templates->ChildList()) {
        if (!entry->ExistsName("group")) continue;
        const std::string group = entry->AsCString("group", "", &buffer);
        if (!has_item(menu, group.c_str())) add_item(menu, group.c_str(), "cmd_sb_grp_" + group);
    }
}

void roScoreboardRenderersGlass::buildImageMenu(zRecord& menu, const char* group) const {
    if (!m_templates || !group) return;
    char a[64], b[64];
    for (const zRecord* entry : m_templates->ChildList()) {
        if (std::strcmp(entry->AsCString("group", "", &a), group) != 0 || !entry->ExistsName("name"))
            continue;
        const std::string name = entry->AsCString("name", "", &b);
        add_item(menu, name.c_str(), "cmd_sb_name_" + name);
    }
}

void roScoreboardRenderersGlass::commit() {
    if (m_functions) m_functions->CommitSettings();
}

void roScoreboardRenderersGlass::fill_image_popup(const char* group) {
    zRecord names;
    buildImageMenu(names, group);
    Init_Popup("sb_image", names);
}

void roScoreboardRenderersGlass::InstallHandlers() {
    using Handler = zObserverRouterFunctor<roScoreboardRenderersGlass>;
    for (const char* view : {"team_1_name", "team_1_score", "team_2_name", "team_2_score", "sb_field1",
                             "sb_field2", "sb_field3", "sb_field4"})
        AddViewHandler(new Handler(this, &roScoreboardRenderersGlass::handle_GenericChangeGUI), view, kText);
    m_groupPopupID = ViewIDByName("sb_group");
    m_imagePopupID = ViewIDByName("sb_image");
    LockWrite();
    zRecord groups;
    buildGroupMenu(groups);
    Init_Popup("sb_group", groups);
    char buffer[64];
    fill_image_popup(m_settings.AsCString("group", kDefaultGroup, &buffer));
    UnlockWrite();
    DataToScreen();
    toggleCustomImageRows(false);
}

void roScoreboardRenderersGlass::RemoveHandlers() {
    ScreenToData();
}

bool roScoreboardRenderersGlass::handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

bool roScoreboardRenderersGlass::HandleCommand(const char* command) {
    if (!command) return false;
    int n = 0;
    if (std::strcmp(command, "cmd_sb_reset_look") == 0) {
        m_settings.RemoveAndDeleteAllChildren();
        m_settings.SetBool("use_custom_image", false);
        DataToScreen();
        commit();
        toggleCustomImageRows(false);
        return true;
    }
    if (std::strcmp(command, "cmd_bg_color") == 0) {
        changeImageColor("background_color");
        return true;
    }
    if (starts_with(command, "cmd_text_Aa_")) {
        if (std::sscanf(command, "cmd_text_Aa_%d", &n) == 1) open_font_panel(n);
        return true;
    }
    if (starts_with(command, "cmd_text_color_")) {
        if (std::sscanf(command, "cmd_text_color_%d", &n) == 1) open_color_panel(n);
        return true;
    }
    struct Justification {
        const char* prefix;
        const char* text;
    };
    static const Justification kJustifications[] = {
        {"cmd_text_just_left_", "lv"}, {"cmd_text_just_center_", "hv"}, {"cmd_text_just_right_", "rv"}};
    for (const Justification& entry : kJustifications) {
        if (!starts_with(command, entry.prefix)) continue;
        if (std::sscanf(command + std::strlen(entry.prefix), "%d", &n) == 1) change_just(n, entry.text);
        return true;
    }
    if (std::strcmp(command, "cmd_bg_team_1") == 0 || std::strcmp(command, "cmd_bg_team_2") == 0) {
        changeImageColor(command[std::strlen(command) - 1] == '1' ? "rgb_team1" : "rgb_team2");
        return true;
    }
    if (starts_with(command, "cmd_sb_grp_")) {
        const char* group = command + std::strlen("cmd_sb_grp_");
        LockWrite();
        zRecord names;
        buildImageMenu(names, group);
        Init_Popup("sb_image", names);
        char buffer[64];
        if (names.ChildCount() > 0)
            DataToScreen_PopupTitle(m_imagePopupID, names.Child(0)->AsCString(kTitle, "", &buffer), false);
        UnlockWrite();
        ScreenToData();
        DataToScreen();
        if (m_functions && !m_functions->RefreshSelectedMediaOnShotEditorWindow())
            m_functions->ResetPosition();
        makeCustomImageFieldsEmpty();
        toggleCustomImageRows(false);
        return true;
    }
    if (starts_with(command, "cmd_sb_name_")) {
        ScreenToData();
        DataToScreen();
        toggleCustomImageRows(false);
        return true;
    }
    if (starts_with(command, "cmd_team_1+")) {
        if (std::sscanf(command, "cmd_team_1+%d", &n) == 1) addValue(command + 4, "v2", n);
        return true;
    }
    if (starts_with(command, "cmd_team_2+")) {
        if (std::sscanf(command, "cmd_team_2+%d", &n) == 1) addValue(command + 4, "v4", n);
        return true;
    }
    if (std::strcmp(command, "cmd_use_custom_image") == 0) {
        toggleCustomImageRows(true);
        return true;
    }
    if (starts_with(command, "cmd_choose_image_")) {
        chooseCustomImage(command);
        return true;
    }
    return false;
}

bool roScoreboardRenderersGlass::handle_Default(unsigned what, zRecord* record, zRecord* child0,
                                                zRecord* child1) {
    if (what == kImageAnswer && record && eFilePanelRecord::GetType(*record) == eFilePanelRecord::kOpen)
        populateCustomImageFilePathField(kFgImageView, kScoreboardCustomImageSlot, *record);
    else if (what == kFontAnswer && record)
        handle_font_change(*record);
    return eDynamicGlass::handle_Default(what, record, child0, child1);
}

void roScoreboardRenderersGlass::addValue(const char* buttonView, const char* key, int n) {
    m_settings.SetInt32(key, m_settings.AsInt32(key, 0) + n);
    commit();
    DataToScreen();
    LockWrite();
    if (eView* button = ViewFindByName(buttonView)) button->SetInt32(kValue, 0, 2);
    UnlockWrite();
}

void roScoreboardRenderersGlass::ScreenToData() {
    char buffer[64];
    LockRead();
    const std::string group = ScreenToData_PopupTitle(
        m_groupPopupID, m_settings.AsCString("group", kDefaultGroup, &buffer), kTitle, &buffer);
    const std::string name = ScreenToData_PopupTitle(
        m_imagePopupID, m_settings.AsCString("name", kDefaultName, &buffer), kTitle, &buffer);
    m_settings.SetCString("group", group.c_str());
    m_settings.SetCString("name", name.c_str());
    auto text = [&](const char* view, const char* key) {
        const int id = ViewIDByName(view);
        if (id == 0) return;
        char current[64];
        m_settings.SetCString(key, ScreenToData_Text(id, m_settings.AsCString(key, "", &current), &buffer));
    };
    text("sb_title", "title");
    const char* views[] = {"team_1_name", "team_1_score", "team_2_name", "team_2_score",
                           "sb_field1",   "sb_field2",    "sb_field3",   "sb_field4"};
    for (int i = 0; i < 8; ++i)
        text(views[i], ("v" + std::to_string(i + 1)).c_str());
    if (const zRecord* chosen = FindTemplate(m_templates, group.c_str(), name.c_str()))
        if (chosen->ExistsName("unique_id"))
            m_settings.SetCString("scoreboard_id", chosen->AsCString("unique_id", "", &buffer));
    UnlockRead();
    commit();
}

const zRecord* roScoreboardRenderersGlass::selected_template() const {
    char a[64], b[64];
    return FindTemplate(m_templates, m_settings.AsCString("group", kDefaultGroup, &a),
                        m_settings.AsCString("name", kDefaultName, &b));
}

void roScoreboardRenderersGlass::DataToScreen() {
    char buffer[64];
    LockWrite();
    DataToScreen_PopupTitle(m_groupPopupID, m_settings.AsCString("group", kDefaultGroup, &buffer), false);
    DataToScreen_PopupTitle(m_imagePopupID, m_settings.AsCString("name", kDefaultName, &buffer), false);

    auto text = [&](const char* view, const char* key, const std::string& fallback) {
        DataToScreen_Text(ViewIDByName(view), m_settings.AsCString(key, fallback.c_str(), &buffer));
    };
    text("sb_title", "title", localised("p_untitled_scoreboard"));
    text("team_1_name", "v1", localised("p_home_"));
    text("team_1_score", "v2", "0");
    text("team_2_name", "v3", localised("p_visitor_"));
    text("team_2_score", "v4", "0");
    for (int field = 1; field <= 4; ++field)
        text(("sb_field" + std::to_string(field)).c_str(), ("v" + std::to_string(field + 4)).c_str(),
             localised(("p_field_" + std::to_string(field) + "_").c_str()));

    zColor colour;
    struct Well {
        const char* view;
        const char* name;
    };
    const Well wells[] = {
        {"sb_bg_color", "background_color"}, {"sb_bg_team_1", "rgb_team1"}, {"sb_bg_team_2", "rgb_team2"}};
    for (const Well& well : wells) {
        const int id = ViewIDByName(well.view);
        DataToScreen_SetVisibility(id, findTemplateBackgroundColor(colour, well.name));
        if (getCurrentBackgroundColor(colour, well.name)) DataToScreen_Color(id, colour);
    }
    const int titleWell = ViewIDByName("sb_title_bg");
    const bool team1 = findTemplateBackgroundColor(colour, "rgb_team1");
    const bool team2 = findTemplateBackgroundColor(colour, "rgb_team2");
    DataToScreen_SetVisibility(titleWell, team1 || team2);
    if (getCurrentBackgroundColor(colour, team1 ? "rgb_team1" : "rgb_team2"))
        DataToScreen_Color(titleWell, colour);

    for (int slot = 1; slot <= 8; ++slot)
        DataToScreen_ScoreboardText(slot);

    if (m_settings.ExistsName("group") && m_settings.AsCString("group", "", &buffer)[0] == '\0') {
        zRecord names;
        buildImageMenu(names, kDefaultGroup);
        Init_Popup("sb_image", names);
        DataToScreen_PopupTitle(m_groupPopupID, kDefaultGroup, false);
        DataToScreen_PopupTitle(m_imagePopupID, kDefaultName, false);
    }
    DataToScreen_Checkbox(ViewIDByName("use_custom_image"), m_settings.AsBool("use_custom_image", false));
    UnlockWrite();
}

void roScoreboardRenderersGlass::DataToScreen_ScoreboardText(int slot) {
    char buffer[64];
    if (const zRecord* layer = getSettingsOrTemplateTextVeilText(slot, "justification")) {
        const char first = layer->AsCString("justification", "", &buffer)[0];
        DataToScreen_Popup(ViewIDByName(("sb_just_" + std::to_string(slot)).c_str()), first == 'r'   ? 2
                                                                                      : first == 'h' ? 1
                                                                                                     : 0);
    }
    if (const zRecord* layer = getSettingsOrTemplateTextVeilText(slot, "color"))
        DataToScreen_Color(ViewIDByName(("sb_field_color_" + std::to_string(slot)).c_str()),
                           layer->AsColor("color", zColor()));
}

zRecord& roScoreboardRenderersGlass::getColorsRecord() {
    if (zRecord* colours = FindChildByTag(m_settings, "colors")) return *colours;
    auto* colours = new zRecord("colors");
    m_settings.AddChild(colours);
    return *colours;
}

bool roScoreboardRenderersGlass::findTemplateBackgroundColor(zColor& out, const char* name) const {
    const zRecord* chosen = selected_template();
    const zRecord* element = chosen ? first_with(*chosen, name) : nullptr;
    if (!element) return false;
    out = element->AsColor(name, zColor());
    return true;
}

bool roScoreboardRenderersGlass::getCurrentBackgroundColor(zColor& out, const char* name) {
    if (const zRecord* colours = FindChildByTag(m_settings, "colors"))
        if (colours->ExistsName(name)) {
            out = colours->AsColor(name, zColor());
            return true;
        }
    return findTemplateBackgroundColor(out, name);
}

void roScoreboardRenderersGlass::changeImageColor(const char* name) {
    zColor initial;
    getCurrentBackgroundColor(initial, name);
    zColor chosen = initial;
    if (!Sash() || eChooseColor::AskUser(SashObserverID(), Sash()->Window(), chosen, &initial) != 0) return;
    getColorsRecord().SetColor(name, chosen);
    DataToScreen();
    commit();
}

zRecord& roScoreboardRenderersGlass::settings_text_layer(int slot) {
    if (zRecord* layer = FindTextLayer(m_settings, slot, false)) return *layer;
    auto* layer = new zRecord("text");
    layer->SetInt32(kTextID, slot);
    m_settings.AddChild(layer);
    return *layer;
}

const zRecord* roScoreboardRenderersGlass::getSettingsOrTemplateTextVeilText(int slot,
                                                                             const char* required) const {
    const zRecord* own = FindTextLayer(m_settings, slot, false);
    if (own && (!required || own->ExistsName(required))) return own;
    const zRecord* chosen = selected_template();
    const zRecord* layer = chosen ? FindTextLayer(*chosen, slot, false) : nullptr;
    if (layer && (!required || layer->ExistsName(required))) return layer;
    return nullptr;
}

void roScoreboardRenderersGlass::open_font_panel(int slot) {
    const zRecord* layer = getSettingsOrTemplateTextVeilText(slot, "font_family");
    if (!layer) layer = getSettingsOrTemplateTextVeilText(slot, "font_id");
    if (!layer || !Purse() || !Purse()->fontManager || !Sash()) return;
    zRecord request(*layer);
    request.SetUInt32(zRecord::kWhatID, kFontAnswer);
    request.SetInt32(kTextID, slot);
    eChooseFont::AskUser(*Purse()->fontManager, Sash()->Window(), request, SashObserverID());
}

void roScoreboardRenderersGlass::handle_font_change(const zRecord& record) {
    char buffer[64];
    const std::string family = record.AsCString(kFontFamily, "", &buffer);
    const int size = record.AsInt32(kFontSize, 0);
    if (family.empty() || size <= 0) return;
    zRecord& layer = settings_text_layer(record.AsInt32(kTextID, 0));
    layer.RemoveID(kFontID);
    layer.SetCString(kFontFamily, family.c_str());
    layer.SetCString(kFontStyle, record.AsCString(kFontStyle, "", &buffer));
    layer.SetInt32(kFontSize, size);
    commit();
}

void roScoreboardRenderersGlass::open_color_panel(int slot) {
    const zRecord* layer = getSettingsOrTemplateTextVeilText(slot, "color");
    zColor initial = layer ? layer->AsColor("color", zColor(255, 0, 0, 255)) : zColor(255, 0, 0, 255);
    zColor chosen = initial;
    if (!Sash() || eChooseColor::AskUser(SashObserverID(), Sash()->Window(), chosen, &initial) != 0) return;
    settings_text_layer(slot).SetColor("color", chosen);
    DataToScreen();
    commit();
}

void roScoreboardRenderersGlass::change_just(int slot, const char* text) {
    settings_text_layer(slot).SetCString("justification", text);
    commit();
}

void roScoreboardRenderersGlass::toggleCustomImageRows(bool fromScreen) {
    LockRead();
    const bool checked = ScreenToData_Checkbox(ViewIDByName("use_custom_image"), false);
    if (fromScreen) m_settings.SetBool("use_custom_image", checked);
    UnlockRead();
    setCustomImageFieldRowActivated(kFgImageView, kScoreboardCustomImageSlot, false);
    LockWrite();
    DataToScreen_Ghost(ViewIDByName(kDimensionView), true);
    UnlockWrite();
    if (checked) {
        char a[64], b[64];
        const int type = sb_types(ScreenToData_PopupTitle(m_groupPopupID, "", kTitle, &a));
        setProperCustomImageFieldRowsActivated(
            type, sb_kinds(type, ScreenToData_PopupTitle(m_imagePopupID, "", kTitle, &b)));
    } else {
        makeCustomImageFieldsEmpty();
    }
}

void roScoreboardRenderersGlass::setCustomImageFieldRowActivated(const char* view, int slot, bool on) {
    const std::string name(view);
    LockWrite();
    DataToScreen_Ghost(ViewIDByName((name + "_staticText").c_str()), !on);
    DataToScreen_Ghost(ViewIDByName((name + "_eflow").c_str()), !on);
    const zRecord* layer = FindTextLayer(m_settings, slot, false);
    char buffer[64];
    DataToScreen_Text(ViewIDByName(view), layer ? layer->AsCString(kText, "", &buffer) : "");
    UnlockWrite();
}

void roScoreboardRenderersGlass::setProperCustomImageFieldRowsActivated(int, int kind) {
    if (kind & 1) setCustomImageFieldRowActivated(kFgImageView, kScoreboardCustomImageSlot, true);
    const zRecord* chosen = selected_template();
    char text[96];
    std::snprintf(text, sizeof text, "( Use image with dimensions: %d x %d )",
                  chosen ? chosen->AsInt32("width", 0) - 1 : -1,
                  chosen ? chosen->AsInt32("height", 0) - 1 : -1);
    LockWrite();
    const int id = ViewIDByName(kDimensionView);
    DataToScreen_Ghost(id, false);
    DataToScreen_Title(id, text);
    UnlockWrite();
}

void roScoreboardRenderersGlass::makeCustomImageFieldsEmpty() {
    LockWrite();
    DataToScreen_Text(ViewIDByName(kFgImageView), "");
    DataToScreen_Title(ViewIDByName(kDimensionView), "");
    UnlockWrite();
    if (zRecord* layer = FindTextLayer(m_settings, kScoreboardCustomImageSlot, false)) {
        if (zRecord* parent = layer->Parent()) delete parent->RemoveChildPtr(layer);
        commit();
    }
}

void roScoreboardRenderersGlass::chooseCustomImage(const char* command) {
    const char* word = command + std::strlen("cmd_choose_image_");
    if (!Sash()) return;
    m_filePanel.reset(eFilePanel::Factory(SashObserverID(), nullptr));
    if (!m_filePanel) return;
    static const char* const kFilters[][2] = {{"p_file_panel_JPEG", "jpeg"}, {"p_file_panel_JPG", "jpg"},
                                              {"p_file_panel_PNG", "png"},   {"p_file_panel_GIF", "gif"},
                                              {"p_file_panel_TIFF", "tiff"}, {"p_file_panel_TIF", "tif"},
                                              {"p_file_panel_BMP", "bmp"}};
    for (const auto& filter : kFilters)
        m_filePanel->AddFilter(filter[0], filter[1]);
    zRecord request;
    if (std::strcmp(word, "fg") == 0) eFilePanelRecord::SetWhat(request, kImageAnswer);
    zString pictures;
    if (Resources()) Resources()->GetPicturesDirectory(pictures);
    m_filePanel->OpenFile(request, nullptr, nullptr, pictures.Str());
}

void roScoreboardRenderersGlass::populateCustomImageFilePathField(const char* view, int slot,
                                                                  const zRecord& result) {
    const char* path = eFilePanelRecord::GetFile(result, 0, nullptr);
    if (!path) return;
    const std::string chosen(path);
    LockWrite();
    DataToScreen_Text(ViewIDByName(view), chosen.c_str());
    UnlockWrite();
    settings_text_layer(slot).SetCString(kText, chosen.c_str());
    commit();
}
