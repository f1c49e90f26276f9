#include "eOrim.h"

#include "clNure.h"
#include "eChooseFont.h"
#include "eDialog.h"
#include "eEventProtection.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "ePopupWindow.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zZoza.h"

namespace {

struct Name {
    unsigned id;
    const char* name;
};

// Registered in this order; a name or id held by another pair is left alone.
const Name kVocabulary[] = {
    {z4CC("name"), "name"},
    {z4CC("fram"), "frame"},
    {z4CC("visi"), "visible"},
    {z4CC("gap."), "gap"},
    {z4CC("rGap"), "row_gap"},
    {z4CC("cGap"), "col_gap"},
    {z4CC("wght"), "weight"},
    {z4CC("bord"), "border"},
    {z4CC("pin."), "pin"},
    {z4CC("minW"), "min_width"},
    {z4CC("minH"), "min_height"},
    {z4CC("maxW"), "max_width"},
    {z4CC("maxH"), "max_height"},
    {z4CC("mima"), "min_max"},
    {z4CC("mnBa"), "menu_bar"},
    {z4CC("mnID"), "menu_id"},
    {z4CC("cmd."), "command"},
    {z4CC("sbcm"), "sub_command"},
    {z4CC("sltr"), "selector"},
    {z4CC("cmd#"), "cmd16ID"},
    {z4CC("chk."), "checked"},
    {z4CC("dim."), "dimmed"},
    {z4CC("clks"), "clicks"},
    {z4CC("rClk"), "right_click"},
    {z4CC("valu"), "value"},
    {z4CC("dBvl"), "value_decibel"},
    {z4CC("rgrp"), "radio_group"},
    {z4CC("dir."), "direction"},
    {z4CC("rTks"), "range_ticks"},
    {z4CC("rMin"), "range_min"},
    {z4CC("rMax"), "range_max"},
    {z4CC("tLim"), "text_limit"},
    {z4CC("numb"), "numeric"},
    {z4CC("pass"), "password"},
    {z4CC("wdth"), "width"},
    {z4CC("hght"), "height"},
    {z4CC("tnly"), "touch_only"},
    {z4CC("drop"), "drop"},
    {z4CC("sele"), "selected"},
    {z4CC("selN"), "select_by_name"},
    {z4CC("cont"), "content"},
    {z4CC("opts"), "options"},
    {z4CC("grow"), "grow"},
    {z4CC("just"), "justification"},
    {z4CC("selC"), "selection_changed"},
    {z4CC("wnID"), "window_id"},
    {z4CC("cTab"), "current_tab"},
    {z4CC("TMms"), "time_milliseconds"},
    {z4CC("clos"), "closed"},
    {z4CC("lang"), "language"},
    {z4CC("bttn"), "button"},
    {z4CC("ghst"), "ghosted"},
    {z4CC("prp%"), "proportional"},
    {z4CC("norm"), "normal"},
    {z4CC("over"), "over"},
    {z4CC("down"), "down"},
    {z4CC("dovr"), "down_over"},
    {z4CC("dsbl"), "disabled"},
    {z4CC("disA"), "disabled_alpha"},
    {z4CC("ntxC"), "normal_text_color"},
    {z4CC("otxC"), "over_text_color"},
    {z4CC("dtxC"), "down_text_color"},
    {z4CC("-brd"), "borderless"},
    {z4CC("noTb"), "tab_hidden"},
    {z4CC("icon"), "icon"},
    {z4CC("curr"), "current"},
    {z4CC("xpnd"), "expand_child"},
    {z4CC("msel"), "multiple_selection"},
    {z4CC("text"), "text"},
    {z4CC("scrl"), "scroll"},
    {z4CC("tggl"), "toggle"},
    {z4CC("clok"), "can_close"},
    {z4CC("osiz"), "open_size"},
    {z4CC("look"), "look"},
    {z4CC("dclk"), "double_click"},
    {z4CC("pclk"), "part_click"},
    {z4CC("cntr"), "center"},
    {z4CC("algn"), "align"},
    {z4CC("ttip"), "tip"},
    {z4CC("focu"), "focus"},
    {z4CC("dBtn"), "default_button"},
    {z4CC("tgCl"), "trigger_close"},
    {z4CC("rmOS"), "remove_for_os"},
    {z4CC("myOS"), "only_for_os"},
    {z4CC("eprf"), "preference"},
    {z4CC("trkB"), "track_begin"},
    {z4CC("trkP"), "track_point"},
    {z4CC("mods"), "modifiers"},
    {z4CC("trkE"), "track_end"},
    {z4CC("cclk"), "context_click"},
    {z4CC("tOrd"), "tab_order"},
    {z4CC("tGrp"), "tab_group"},
    {z4CC("eUnd"), "orim_does_undo"},
    {z4CC("svVa"), "save_value"},
    {z4CC("szby"), "resize_by"},
    {z4CC("snap"), "snapshot"},
    {z4CC("on.."), "on"},
    {z4CC("off."), "off"},
    {z4CC("No+-"), "no_resize"},
    {z4CC("rsid"), "source_id"},
    {z4CC("osWB"), "os_window_border"},
    {z4CC("mcMB"), "mac_menu_bar"},
    {z4CC("winC"), "window_class"},
    {z4CC("miCd"), "menu_item_sends_only_command"},
    {z4CC("atBg"), "alternating_row_colors"},
    {z4CC("dgId"), "dialog_id"},
    {z4CC("dgWh"), "dialog_what"},
    {z4CC("myAp"), "only_for_app"},
    {z4CC("RwHt"), "force_height_using_row_height"},
    {z4CC("SpBr"), "splitter_sets_bar_value"},
    {z4CC("wUid"), "window_info_unique_id"},
    {z4CC("img."), "image"},
    {z4CC("alt."), "alt"},
    {z4CC("aicn"), "alt_icon"},
    {z4CC("edit"), "editable"},
    {z4CC("Bkgd"), "background"},
    {z4CC("SImg"), "bar_image"},
    {z4CC("SSIg"), "bar_selection_image"},
    {z4CC("SHIg"), "head_image"},
    {z4CC("SMiH"), "min_handle_image"},
    {z4CC("SMaH"), "max_handle_image"},
    {z4CC("SMiN"), "min_value"},
    {z4CC("sMIN"), "selected_min_value"},
    {z4CC("SMaX"), "max_value"},
    {z4CC("sMAX"), "selected_max_value"},
    {z4CC("lSmm"), "lock_to_sel_min_max"},
    {z4CC("hTsM"), "head_tracks_sel_min_max"},
    {z4CC("sMMe"), "min_max_selection"},
    {z4CC("pOWn"), "popup_window"},
    {z4CC("GoDe"), "ghost_on_deactivate"},
    {z4CC("lMdN"), "left_mouse_down"},
    {z4CC("lMuP"), "left_mouse_up"},
    {z4CC("rMdN"), "right_mouse_down"},
    {z4CC("rMuP"), "right_mouse_up"},
    {z4CC("bQUd"), "bin_quadrant"},
    {z4CC("StYl"), "style"},
};

} // namespace

// Loading the library registers the module.
zBoot geOrim_Bootstrap(eOrim::boot_Startup, eOrim::boot_Shutdown, eOrim::kModuleID);

void eOrim::boot_Module() {}

void eOrim::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    zBoot::Depends(clNure::kModuleID, clNure::boot_Module);
    string_defines();
    ePatois::Startup();
    eChooseFont::Startup();
    eDialog::Startup();
    eEventProtection::Startup();
    eFilePanel::Startup();
    ePopupWindow::Startup();
}

void eOrim::boot_Shutdown() {
    eChooseFont::Shutdown();
    ePatois::Shutdown();
    eDialog::Shutdown();
    eEventProtection::Shutdown();
    eFilePanel::Shutdown();
    ePopupWindow::Shutdown();
}

void eOrim::string_defines() {
    zStringID* names = zStringID::Default();
    for (const Name& entry : kVocabulary)
        names->Add(static_cast<int>(entry.id), entry.name);
}
