#include "gxseTextGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "eChooseFont.h"
#include "eSash.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxseInstanceData.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kFocus = z4CC("focu");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kLineID = z4CC("txID");
constexpr unsigned kJustify = z4CC("just");
constexpr unsigned kFamily = z4CC("FFam");
constexpr unsigned kStyle = z4CC("FSty");
constexpr unsigned kSize = z4CC("FSiz");
constexpr unsigned kFontID = z4CC("fnID");
constexpr char kQuiet = 2;
constexpr int kMediaTypeTitle = 7;

class Handler : public zObserverRouterBase {
public:
    using Call = void (*)(gxseTextGlass&, int, zRecord*);
    Handler(gxseTextGlass& glass, Call call, int line) : fGlass(glass), fCall(call), fLine(line) {}
    bool Execute(unsigned, zRecord* message, zRecord*, zRecord*) override {
        fCall(fGlass, fLine, message);
        return true;
    }

private:
    gxseTextGlass& fGlass;
    Call fCall;
    int fLine;
};

// Every record and every variable of a table.
constexpr int kEveryRecord = -1;
constexpr unsigned kEveryVariable = 0xFFFFFFFFu;

} // namespace

gxseTextGlass::~gxseTextGlass() {
    if (fObservedAssets && fObservedAssets == AssetManager()) {
        zTableAutoLockWrite lock(fObservedAssets);
        fObservedAssets->StopObserving(fObserverID, kEveryRecord, kEveryVariable);
    }
}

int gxseTextGlass::JustificationIndex(const char* code) {
    if (!code) return 0;
    return code[0] == 'r' ? 2 : code[0] == 'h' ? 1 : 0;
}

zRecord* gxseTextGlass::line_of(zRecord& veil, int line) {
    for (zRecord* child : veil.ChildList())
        if (child->AsInt32(kLineID, 0) == line) return child;
    return nullptr;
}

void gxseTextGlass::InstallHandlers() {
    char name[32];
    for (int line = 1; line <= kLines; ++line) {
        std::snprintf(name, sizeof(name), "gxse_veil_text_%d", line);
        AddViewHandler(new Handler(
                           *this,
                           [](gxseTextGlass& g, int n, zRecord*) {
                               eView* view = g.ViewByID(g.TextView(n));
                               g.TextChanged(n, view ? view->AsCString(kText, "") : "");
                           },
                           line),
                       name, kText);
        AddViewHandler(new Handler(
                           *this,
                           [](gxseTextGlass& g, int n, zRecord*) {
                               eView* view = g.ViewByID(g.TextView(n));
                               g.FocusChanged(n, view && view->AsInt32(kFocus, 0) != 0);
                           },
                           line),
                       name, kFocus);
    }
    AddViewHandler(new Handler(
                       *this,
                       [](gxseTextGlass& g, int, zRecord*) {
                           eView* view = g.ViewFindByName("gxse_veil_bg_alpha");
                           g.BackgroundAlpha(view ? view->AsFloat(kValue, 0.0f) : 0.0f);
                       },
                       0),
                   "gxse_veil_bg_alpha", kValue);
    // Changes of the document's assets (a title's template among them) reach
    // the editor window's sash, which lays the preview out again for them.
    bAssetManager* assets = AssetManager();
    const int observer = SashObserverID();
    if (assets && observer != 0 && !fObservedAssets) {
        zTableAutoLockWrite lock(assets);
        if (assets->Observe(observer, kEveryRecord, kEveryVariable) == 0) {
            fObservedAssets = assets;
            fObserverID = observer;
        }
    }
    LockWrite();
    for (int line = 1; line <= kLines; ++line) {
        std::snprintf(name, sizeof(name), "gxse_veil_text_%d", line);
        fText[line - 1] = ViewIDByName(name);
    }
    fAlpha = ViewIDByName("gxse_veil_bg_alpha");
    UnlockWrite();
}

bool gxseTextGlass::ReadVeil(zRecord& veil) {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0 || !AssetManager()) return false;
    const int asset = channel.AssetID();
    zRecord record;
    if (asset == 0 || AssetManager()->GetAssetInformation(asset, record) != 0) return false;
    if (bAssetAccessorRO(&record).MediaType() != kMediaTypeTitle) return false;
    if (channel.GetVeilRecord(veil) == 0) return true;
    return AssetManager()->GetAssetSourceRecord(asset, veil, false, 0) == 0;
}

bool gxseTextGlass::write_veil(const zRecord& veil) {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0 || channel.SetVeilRecord(veil) != 0) return false;
    channel.IncrementTimestamp();
    // Put in again so that the title is drawn anew.
    SetAssetToChannel(channel.AssetID(), channel);
    return true;
}

void gxseTextGlass::TextChanged(int line, const char* text) {
    LockWrite();
    zRecord veil;
    if (ReadVeil(veil)) {
        if (fUndoPending) {
            fUndoPending = false;
            Undo_Mark();
        }
        if (zRecord* entry = line_of(veil, line)) {
            entry->SetCString(kText, text ? text : "");
            write_veil(veil);
        }
    }
    UnlockWrite();
    fTextChanged = true;
    Shot_SignalChange();
    fTextChanged = false;
}

void gxseTextGlass::FocusChanged(int line, bool gained) {
    fUndoPending = true;
    if (!font_panel_visible()) return;
    if (gained) {
        fHidePanel = false;
        font_panel(line);
    } else {
        fHidePanel = true;
        OneShot_Start(100);
    }
}

void gxseTextGlass::OneShot_Fire() {
    if (fHidePanel) hide_font_panel();
}

bool gxseTextGlass::font_panel_visible() {
    return eChooseFont::IsStarted() && eChooseFont::IsFontPanelVisible();
}

void gxseTextGlass::hide_font_panel() {
    if (eChooseFont::IsStarted()) eChooseFont::SetFontPanelVisibility(false);
}

void gxseTextGlass::ask_font(const zRecord& request) {
    // The panel posts each font the user picks to the sash, as a copy of the request.
    if (Sash()) Sash()->ChooseFont_AskUser(request);
}

zColor gxseTextGlass::ask_colour(const zColor& initial) {
    zColor chosen = initial;
    zColor start = initial;
    if (Sash()) Sash()->ChooseColor_AskUser(chosen, &start);
    chosen.alpha = 255;
    return chosen;
}

void gxseTextGlass::font_panel(int line) {
    zRecord veil;
    if (!ReadVeil(veil)) return;
    zRecord* entry = line_of(veil, line);
    if (!entry) return;
    zRecord request(*entry);
    request.SetInt32(zRecord::kWhatID, static_cast<int>(kFontReply));
    request.SetInt32("text_id", line);
    ask_font(request);
}

void gxseTextGlass::font_reply(const zRecord& reply) {
    Undo_Mark();
    zRecord veil;
    if (!ReadVeil(veil)) return;
    zRecord* entry = line_of(veil, reply.AsInt32("text_id", -1));
    const char* family = reply.AsCString(kFamily, nullptr);
    const int size = reply.AsInt32(kSize, 0);
    if (!entry || !family || !*family || size <= 0) return;
    entry->RemoveID(kFontID);
    entry->SetCString(kFamily, family);
    entry->SetCString(kStyle, reply.AsCString(kStyle, ""));
    entry->SetInt32(kSize, size);
    write_veil(veil);
}

void gxseTextGlass::text_colour(int line) {
    zRecord veil;
    const bool has = ReadVeil(veil);
    zRecord* entry = has ? line_of(veil, line) : nullptr;
    const zColor initial = entry ? entry->AsColor(kColour, zColor(0, 0, 0, 255)) : zColor(0, 0, 0, 255);
    const zColor chosen = ask_colour(initial);
    Undo_Mark();
    zRecord again;
    if (!ReadVeil(again)) return;
    if (zRecord* target = line_of(again, line)) {
        target->SetColor(kColour, zColor(chosen.red, chosen.green, chosen.blue, 255));
        write_veil(again);
    }
    Shot_SignalChange();
}

void gxseTextGlass::justify(int line, const char* code) {
    zRecord veil;
    if (!ReadVeil(veil)) return;
    zRecord* entry = line_of(veil, line);
    if (!entry) return;
    const char* current = entry->AsCString(kJustify, nullptr);
    if (current && std::strcmp(current, code) == 0) return;
    Undo_Mark();
    entry->SetCString(kJustify, code);
    write_veil(veil);
}

void gxseTextGlass::BackgroundAlpha(float value) {
    zRecord veil;
    if (!ReadVeil(veil)) return;
    zColor colour = veil.AsColor(kColour, zColor());
    colour.alpha = static_cast<unsigned char>(static_cast<int>(value * 255.0f));
    veil.SetColor(kColour, colour);
    write_veil(veil);
}

bool gxseTextGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_gxse_veil_color_bg") == 0) {
        zRecord veil;
        if (ReadVeil(veil) && veil.ExistsID(kColour)) {
            const zColor current = veil.AsColor(kColour, zColor());
            const zColor chosen = ask_colour(current);
            veil.SetColor(kColour, zColor(chosen.red, chosen.green, chosen.blue, current.alpha));
            write_veil(veil);
        }
        return true;
    }
    int line = 0;
    char rest[32] = {};
    if (std::sscanf(command, "cmd_text_%d_%31s", &line, rest) != 2 || line < 1 || line > kLines) return false;
    if (std::strcmp(rest, "Aa") == 0) {
        font_panel(line);
    } else if (std::strcmp(rest, "color") == 0) {
        text_colour(line);
    } else if (std::strcmp(rest, "just_left") == 0) {
        justify(line, "lv");
    } else if (std::strcmp(rest, "just_center") == 0) {
        justify(line, "hv");
    } else if (std::strcmp(rest, "just_right") == 0) {
        justify(line, "rv");
    } else {
        return false;
    }
    return true;
}

bool gxseTextGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what == kFontReply && message) {
        font_reply(*message);
        return false;
    }
    if (what != kColourClosed) return false;
    // The colour panel closed over the document's window: draw it again at once.
    gxBasket& basket = InstanceData().Basket();
    if (gxAppFunctions* app = basket.AppFunctions()) app->ForceRedrawWindow(basket.WindowID());
    return true;
}

void gxseTextGlass::DataToScreen() {
    zRecord veil;
    const bool title = ReadVeil(veil);
    char name[32];
    LockWrite();
    for (int line = 1; line <= kLines; ++line) {
        std::snprintf(name, sizeof(name), "veil_just_%d", line);
        const int justify = ViewIDByName(name);
        if (!title) {
            if (eView* view = ViewByID(fText[line - 1])) view->SetCString(kText, "", kQuiet);
            if (eView* view = ViewByID(justify)) view->SetInt32(kSelected, 0, kQuiet);
            continue;
        }
        const zRecord* entry = line_of(veil, line);
        if (!entry) continue;
        if (eView* view = ViewByID(fText[line - 1]))
            view->SetCString(kText, entry->AsCString(kText, ""), kQuiet);
        if (eView* view = ViewByID(justify))
            view->SetInt32(kSelected, JustificationIndex(entry->AsCString(kJustify, nullptr)), kQuiet);
    }
    if (title) {
        const bool background = veil.ExistsID(kColour);
        eView* slider = ViewByID(fAlpha);
        if (background && slider) {
            const float alpha = static_cast<float>(veil.AsColor(kColour, zColor()).alpha) / 255.0f;
            if (slider->AsFloat(kValue, -1.0f) != alpha) slider->SetFloat(kValue, alpha);
        }
        if (slider && slider->Parent()) {
            slider->Parent()->SetVisibility(background);
            slider->Parent()->ForceReLayout(0, 0);
        }
    }
    DataToScreen_Ghost(ViewIDByName("gxse_chroma_container"), !title);
    DataToScreen_Ghost(ViewIDByName("header_btn_title"), !title);
    UnlockWrite();
}
