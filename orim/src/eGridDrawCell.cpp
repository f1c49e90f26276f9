#include "eGridDrawCell.h"

#include "appkit/akColor.h"
#include "appkit/akWindow.h"
#include "clFontManager.h"
#include "clMacFont.h"
#include "clPicture.h"
#include "eGridDataSource.h"
#include "eIconGroups.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "graphics/grText.h"
#include "zRecord.h"

namespace {

constexpr unsigned kSample = z4CC("samp");
constexpr unsigned kProportional = z4CC("prp%");
constexpr unsigned kIcon = z4CC("icon");
constexpr unsigned kGearMenu = z4CC("gear");
constexpr int kDefaultPictureSide = 16;
const zColor kNoTextBackground(1, 1, 1, 255);

grRect gr_rect(const zRect& r) {
    return grRect{float(r.left), float(r.top), float(r.right + 1 - r.left), float(r.bottom + 1 - r.top)};
}

zRect inset(const zRect& r, int d) {
    return zRect(r.left + d, r.top + d, r.right - d, r.bottom - d);
}

zRect empty_at(int x, int y) {
    return zRect(x, y, x - 1, y - 1);
}

bool is_empty(const zRect& r) {
    return r.right < r.left || r.bottom < r.top;
}

zRect grown(const zRect& r, int d) {
    return zRect(r.left - d, r.top - d, r.right + d, r.bottom + d);
}

bool focused_window(const eOSData& os) {
    return os.window && os.window->IsKeyWindow();
}

// A four-character code stored under the first name present, else the default.
unsigned code_of(const zRecord& config, const char* first, const char* second, unsigned def) {
    if (config.ExistsName(first)) return config.As4CCCC(first, def);
    return config.As4CCCC(second, def);
}

int cursor_row(eGridDataSource& source) {
    int row = 0, col = 0;
    source.Cursor_Get(row, col);
    return row;
}

// Draws the picture into the rectangle of the context, the way picture
// cells do: optional shadow and interpolation from the source's options.
void draw_picture(grContext* context, clPicture* picture, const zRect& rect, unsigned options, bool rubber,
                  bool decorate) {
    grContextSaveGState(context);
    grContextPushCurrent(context);
    if (decorate) {
        if (options & eGridDataSource::kOptionShadow)
            grContextSetShadow(context, 0.0f, 1.0f, 4.0f, 0xB3000000u);
        if (grImage* image = picture->GetImageRef()) {
            grImageSetShouldInterpolate(image, (options & eGridDataSource::kOptionHighQuality) != 0);
            grImageRelease(image);
        }
    }
    if (rubber)
        picture->DrawRubberImage(context, rect, rect, 'h', 'c', 1.0f);
    else
        picture->RenderToContext(context, rect);
    grContextPopCurrent();
    grContextRestoreGState(context);
}

// A resource picture by name, handed back with Return.
clPicture* resource_picture(ePurse& purse, const char* name) {
    return purse.resourcePictures ? purse.resourcePictures->GetByName(name) : nullptr;
}

} // namespace

// ---- backgrounds ----

eGridDrawBack_Plain::eGridDrawBack_Plain(const zRecord& config, ePurse& purse)
    : fPurse(purse), fHasBackground(config.ExistsName("background_color")),
      fBackground(config.AsColor("background_color", zColor())),
      fHasSelection(config.ExistsName("selection_color")),
      fSelection(config.AsColor("selection_color", zColor())) {
    const char* image = config.AsCString("selection_image", nullptr);
    fSelectionPicture = resource_picture(purse, image);
}

eGridDrawBack_Plain::~eGridDrawBack_Plain() {
    if (fSelectionPicture && fPurse.resourcePictures) fPurse.resourcePictures->Return(fSelectionPicture);
}

eGridDrawBack* eGridDrawBack_Plain::Factory(const zRecord& config, ePurse& purse) {
    return new eGridDrawBack_Plain(config, purse);
}

void* eGridDrawBack_Plain::SetupCanvas(eOSData& os, bool selected, int, bool focused, const zColor*) {
    if (!os.drawingContext) return nullptr;
    grContextSaveGState(os.drawingContext);
    fSelected = selected;
    // With a selection picture the row keeps its plain colour under it.
    const bool fillSelected = selected && !fSelectionPicture;
    if (fillSelected && focused && fHasSelection)
        fFill = fSelection.ARGB();
    else if (fillSelected)
        fFill = zColor(208, 208, 208, 255).ARGB();
    else if (fHasBackground)
        fFill = fBackground.ARGB();
    else
        fFill = eMacUtils::Color_List_B().ToARGB();
    return os.drawingContext;
}

void eGridDrawBack_Plain::RestoreCanvas(eOSData&, void* token) {
    if (token) grContextRestoreGState(static_cast<grContext*>(token));
}

int eGridDrawBack_Plain::Draw(eOSData&, void* token, const zRect& rect) {
    grContext* context = static_cast<grContext*>(token);
    if (!context) return 0;
    grContextFillRect(context, gr_rect(rect), fFill);
    if (fSelected && fSelectionPicture && fSelectionPicture->Width() * 2 < rect.bottom + 1 - rect.top)
        fSelectionPicture->DrawRubberImage(context, rect, rect, 'c', 'c', 1.0f);
    return 0;
}

eGridDrawBack* eGridDrawBack_Alternating::Factory(const zRecord&, ePurse&) {
    return new eGridDrawBack_Alternating;
}

void* eGridDrawBack_Alternating::SetupCanvas(eOSData& os, bool selected, int row, bool focused,
                                             const zColor*) {
    if (!os.drawingContext) return nullptr;
    grContextSaveGState(os.drawingContext);
    if (selected && focused)
        fFill = akColorSelectedHighlight().ToARGB();
    else if (selected)
        fFill = akColor{0.81568, 0.81568, 0.81568, 1.0}.ToARGB();
    else
        fFill = (row % 2 == 1 ? eMacUtils::Color_List_A() : eMacUtils::Color_List_B()).ToARGB();
    return os.drawingContext;
}

void eGridDrawBack_Alternating::RestoreCanvas(eOSData&, void* token) {
    if (token) grContextRestoreGState(static_cast<grContext*>(token));
}

int eGridDrawBack_Alternating::Draw(eOSData&, void* token, const zRect& rect) {
    if (token) grContextFillRect(static_cast<grContext*>(token), gr_rect(rect), fFill);
    return 0;
}

eGridDrawBack_Auto::eGridDrawBack_Auto(eGridDrawBack* back, eOSData& os, bool selected, int row, bool focused,
                                       const zColor* colour)
    : fBack(back), fOS(os), fToken(back ? back->SetupCanvas(os, selected, row, focused, colour) : nullptr) {}

eGridDrawBack_Auto::~eGridDrawBack_Auto() {
    if (fBack) fBack->RestoreCanvas(fOS, fToken);
}

int eGridDrawBack_Auto::Draw(const zRect& rect) {
    return fBack ? fBack->Draw(fOS, fToken, rect) : -1;
}

void eGridDrawBack_Auto::DEBUG_ChangeColorIDX(int index) {
    if (fBack) fBack->DEBUG_ChangeColorIDX(fOS, fToken, index);
}

// ---- eGridDrawCell ----

eGridDrawCell::eGridDrawCell(const zRecord& config) : fBorder(config.AsInt32(kBorder, 0)) {}

void eGridDrawCell::draw_row_background(eOSData& os, eGridDataSource& source, const zRect& cell) {
    if (!fBackground) return;
    const int row = cursor_row(source);
    eGridDrawBack_Auto back(fBackground, os, source.Select_IsRow(row), row % 2, focused_window(os), nullptr);
    back.Draw(cell);
}

// ---- eGridDrawCell_Pict ----

eGridDrawCell_Pict::eGridDrawCell_Pict(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fPurse(purse), fPictureID(code_of(config, "pict_id", "data_id", z4CC("pict"))),
      fProportion(config.AsFloat(kProportional, 0.0f)),
      fTextBackground(config.AsColor("text_background_color", kNoTextBackground)) {}

eGridDrawCell* eGridDrawCell_Pict::Factory(const zRecord& config, ePurse& purse) {
    return new eGridDrawCell_Pict(config, purse);
}

int eGridDrawCell_Pict::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    if (fTextBackground.red == 1) draw_row_background(os, source, cell);
    void* token = nullptr;
    clPicture* picture = source.Cursor_GetPictureBegin(fPictureID, nullptr, &token);
    if (picture && os.drawingContext) {
        zRect media = inset(cell, fBorder);
        if (!fShouldBeScaled) {
            const int dx = (media.right + 1 - media.left - picture->Width()) / 2;
            const int dy = (media.bottom + 1 - media.top - picture->Height()) / 2;
            media = zRect(media.left + dx, media.top + dy, media.right - dx, media.bottom - dy);
        }
        draw_picture(os.drawingContext, picture, media, source.Options(), fRubber, true);
    }
    source.Cursor_GetPictureEnd(token);
    return 0;
}

int eGridDrawCell_Pict::picture_size(eGridDataSource& source, unsigned dataID, int* width, int* height) {
    void* token = nullptr;
    clPicture* picture = source.Cursor_GetPictureBegin(dataID, nullptr, &token);
    int w = kDefaultPictureSide, h = kDefaultPictureSide;
    if (picture) {
        w = picture->Width();
        h = picture->Height();
    }
    source.Cursor_GetPictureEnd(token);
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int eGridDrawCell_Pict::CellSize(eGridDataSource& source, int* width, int* height) {
    int w = 0, h = 0;
    picture_size(source, kSample, &w, &h);
    w += 2 * fBorder;
    h += 2 * fBorder;
    if (fProportion != 0.0f) h = static_cast<int>(static_cast<float>(w) / fProportion);
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int eGridDrawCell_Pict::ImageSize(eGridDataSource& source, int* width, int* height) {
    return picture_size(source, fPictureID, width, height);
}

void eGridDrawCell_Pict::GetMediaRect(const zRect& cell, zRect& media) {
    media = inset(cell, fBorder);
}

// ---- eGridDrawCell_Text ----

eGridDrawCell_Text::eGridDrawCell_Text(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fTextID(code_of(config, "text_id", "data_id", z4CC("text"))),
      fCenterVertically(config.AsBool("center_vertically", false)),
      fTextColor(config.AsColor("text_color", zColor(0, 0, 0, 255))),
      fSelectedTextColor(config.AsColor("selected_text_color", fTextColor)),
      fTextBackground(config.AsColor("text_background_color", kNoTextBackground)),
      fSelectedAsBold(config.AsBool("selected_text_as_bold", false)) {
    const char* empty = ePatois::Lookup(config.AsCString("empty_text", ""));
    fEmptyText = empty ? empty : "";
    const char* fontID = config.AsCString("font_id", nullptr);
    if (fontID && purse.fontManager) {
        fFont = purse.fontManager->MacFont_ByID(fontID);
        fBoldFont = purse.fontManager->MacFont_ByID("bold_default");
        if (fFont && !fFont->Font()) fFont = nullptr;
        if (fBoldFont && !fBoldFont->Font()) fBoldFont = nullptr;
        if (fFont) fFontHeight = fFont->FontPixelHeight();
        if (fBoldFont) fBoldFontHeight = fBoldFont->FontPixelHeight();
    }
}

eGridDrawCell* eGridDrawCell_Text::Factory(const zRecord& config, ePurse& purse) {
    return new eGridDrawCell_Text(config, purse);
}

bool eGridDrawCell_Text::selected_row(eGridDataSource& source) {
    return source.Select_IsRow(cursor_row(source));
}

int eGridDrawCell_Text::CellSize(eGridDataSource& source, int* width, int* height) {
    int h = 18;
    if (fFont) h = fFontHeight;
    if (fSelectedAsBold && fBoldFont && selected_row(source)) h = fBoldFontHeight;
    if (width) *width = 24;
    if (height) *height = h;
    return 0;
}

int eGridDrawCell_Text::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    if (fTextBackground.red == 1 || !os.drawingContext) {
        draw_row_background(os, source, cell);
    } else {
        grContextSaveGState(os.drawingContext);
        grContextFillRect(os.drawingContext, gr_rect(cell), fTextBackground.ARGB());
        grContextRestoreGState(os.drawingContext);
    }
    zRect r = cell;
    if (fCenterVertically) {
        int h = 0;
        CellSize(source, nullptr, &h);
        const int spare = (r.bottom + 1 - r.top) - h;
        if (spare > 0) r.top += spare / 2;
    }
    const bool selected = selected_row(source);
    zColor colour = source.Cursor_GetColor(fTextID, selected ? fSelectedTextColor : fTextColor);
    const char* value = source.Cursor_GetString(fTextID, "");
    zString text;
    if (!value || !*value) {
        text = fEmptyText;
        colour = selected ? zColor(200, 200, 200, 255) : zColor(155, 155, 155, 255);
    } else {
        text = value;
    }
    text.ReplaceString("\n", "  ");
    clMacFont* font = fSelectedAsBold && selected && fBoldFont ? fBoldFont : fFont;
    if (!font || !os.drawingContext || text.Length() == 0) return 0;

    grContext* context = os.drawingContext;
    grContextSaveGState(context);
    grContextPushCurrent(context);
    grContextClipToRect(context, grRect{float(r.left + 2), float(r.top), float(r.right + 1 - r.left - 6),
                                        float(r.bottom + 1 - r.top)});
    grTextAttributes attributes;
    attributes.font = font->Font();
    attributes.colour = colour.ARGB();
    if (grFramesetter* setter = grFramesetterCreate(text.Str(), attributes)) {
        grFramesetterDraw(setter, context, grRect{float(r.left + 2), float(r.top), 0.0f, 0.0f});
        grFramesetterRelease(setter);
    }
    grContextPopCurrent();
    grContextRestoreGState(context);
    return 0;
}

// ---- eGridDrawCell_Button ----

eGridDrawCell_Button::eGridDrawCell_Button(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fPurse(purse), fDataID(config.As4CCCC("data_id", z4CC("valu"))),
      fIcon(config.AsCString(kIcon, "")), fFeel(config.AsCString("feel", "")) {}

eGridDrawCell* eGridDrawCell_Button::Factory(const zRecord& config, ePurse& purse) {
    return new eGridDrawCell_Button(config, purse);
}

int eGridDrawCell_Button::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    draw_row_background(os, source, cell);
    clPicture* picture = nullptr;
    if (fFeel == "checkbox") {
        const int state = source.Cursor_GetInt32(fDataID, 0) != 0 ? 0 : 2;
        if (fPurse.iconGroups)
            picture = resource_picture(fPurse,
                                       fPurse.iconGroups->GetIconName(fIcon.Str(), unsigned(state), nullptr));
    } else {
        picture = resource_picture(fPurse, source.Cursor_GetString(fDataID, nullptr));
    }
    if (!picture) return 0;
    if (os.drawingContext) {
        zRect at(0, 0, picture->Width() - 1, picture->Height() - 1);
        at.CenterInParent(cell);
        draw_picture(os.drawingContext, picture, at, 0, false, false);
    }
    fPurse.resourcePictures->Return(picture);
    return 0;
}

int eGridDrawCell_Button::CellSize(eGridDataSource&, int* width, int* height) {
    int w = kDefaultPictureSide, h = kDefaultPictureSide;
    clPicture* picture =
        fPurse.iconGroups ? resource_picture(fPurse, fPurse.iconGroups->GetIconName(fIcon.Str(), 0, nullptr))
                          : nullptr;
    if (picture) {
        w = picture->Width();
        h = picture->Height();
        fPurse.resourcePictures->Return(picture);
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

// ---- eGridDrawCell_PictText ----

namespace {
eGridDrawCell_Pict* make_badge(const zRecord& config, ePurse& purse, const char* key) {
    if (!config.ExistsName(key)) return nullptr;
    eGridDrawCell_Pict* cell = new eGridDrawCell_Pict(config, purse);
    cell->ForcePictureDataID(static_cast<int>(config.As4CCCC(key, 0)));
    cell->ForceBorder(0);
    return cell;
}
} // namespace

eGridDrawCell_PictText::eGridDrawCell_PictText(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fPict(new eGridDrawCell_Pict(config, purse)),
      fText(new eGridDrawCell_Text(config, purse)) {
    fLed = make_badge(config, purse, "led_pict_id");
    fAudio = make_badge(config, purse, "audio_pict_id");
    fGear = make_badge(config, purse, "gear_pict_id");
    fBadge = make_badge(config, purse, "badge_pict_id");
    fFrame = make_badge(config, purse, "text_frame_image");
    if (fFrame) fFrame->SetRubberImage(true);
    if (fLed) {
        fPict->ForceBorder(0);
        fText->ForceBorder(0);
    }
}

eGridDrawCell_PictText::~eGridDrawCell_PictText() {
    delete fPict;
    delete fText;
    delete fLed;
    delete fAudio;
    delete fGear;
    delete fFrame;
    delete fBadge;
    delete fOverlay;
}

eGridDrawCell* eGridDrawCell_PictText::Factory(const zRecord& config, ePurse& purse) {
    return new eGridDrawCell_PictText(config, purse);
}

void eGridDrawCell_PictText::SetBackground(eGridDrawBack* back) {
    eGridDrawCell::SetBackground(back);
    fText->SetBackground(back);
    if (fLed) fLed->SetBackground(back);
    if (fGear) fGear->SetBackground(back);
    if (fAudio) fAudio->SetBackground(back);
}

bool eGridDrawCell_PictText::shown(eGridDrawCell_Pict* badge, eGridDataSource& source) {
    return badge && source.Cursor_GetInt32(badge->PictureDataID(), 0) != 0;
}

void eGridDrawCell_PictText::GetRects(eGridDataSource& source, const zRect& cell, Rects& out) {
    if (!fMeasured) {
        if (fLed) fLed->ImageSize(source, &fLedW, &fLedH);
        if (fAudio) fAudio->ImageSize(source, &fAudioW, &fAudioH);
        if (fGear) fGear->ImageSize(source, &fGearW, &fGearH);
        if (fFrame) fFrame->ImageSize(source, &fFrameW, &fFrameH);
        fMeasured = true;
    }
    int badgeW = 0, badgeH = 0;
    if (fBadge) fBadge->ImageSize(source, &badgeW, &badgeH);

    const zRect inner = inset(cell, fBorder);
    int textCellH = 0;
    fText->CellSize(source, nullptr, &textCellH);
    fLabelHeight = fFrame ? fFrameH : textCellH;

    out.label = inner;
    out.label.top = inner.bottom - fLabelHeight;
    out.picture = inner;
    out.picture.bottom -= fLabelHeight;

    const zRect t(out.label.left + 2, out.label.top, out.label.right - 2, out.label.bottom);
    out.text = zRect(t.left, t.top, t.right, t.top + textCellH - 1);
    out.text.CenterInParent(out.label);
    const int mid = out.text.top + (out.text.bottom + 1 - out.text.top) / 2;

    if (shown(fLed, source)) {
        const int top = mid - fLedH / 2;
        out.led = zRect(t.left, top, t.left + fLedW - 1, top + fLedH - 1);
        out.text.left = out.led.left + fLedW;
    } else {
        out.led = empty_at(t.left, t.top);
    }
    const bool gear = shown(fGear, source);
    if (gear) {
        const int top = mid - fGearH / 2;
        out.gear = zRect(out.text.right - 1 - fGearW, top, out.text.right - 2, top + fGearH - 1);
        out.text.right = out.gear.left - 1;
    } else {
        out.gear = empty_at(t.left, t.top);
    }
    if (shown(fAudio, source)) {
        // Beside the gear, or at the text's right end when there is no gear.
        const int edge = gear ? out.gear.left : out.text.right + 1;
        const int top = mid - fAudioH / 2;
        out.audio = zRect(edge - 1 - fAudioW, top, edge - 2, top + fAudioH - 1);
        out.text.right = out.audio.left - 1;
    } else {
        out.audio = empty_at(t.left, t.top);
    }
    if (shown(fBadge, source))
        out.badge = zRect(out.picture.left + 1, out.picture.top + 1, out.picture.left + badgeW,
                          out.picture.top + badgeH);
    else
        out.badge = empty_at(out.picture.left, out.picture.top);
}

int eGridDrawCell_PictText::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    const int row = cursor_row(source);
    if (fBackground) {
        eGridDrawBack_Auto back(fBackground, os, source.Select_IsRow(row), row % 2, true, nullptr);
        back.Draw(cell);
    }
    Rects r;
    GetRects(source, cell, r);
    fPict->Draw(os, source, r.picture);
    if (fFrame && !is_empty(r.label)) fFrame->Draw(os, source, r.label);
    if (fInDragRegion && fOverlay && r.label.Contains(fDragPoint) && os.drawingContext)
        fOverlay->RenderToContext(os.drawingContext, r.label);
    if (fLed && !is_empty(r.led)) fLed->Draw(os, source, r.led);
    if (!is_empty(r.text)) fText->Draw(os, source, r.text);
    if (fGear && !is_empty(r.gear)) fGear->Draw(os, source, r.gear);
    if (fAudio && !is_empty(r.audio)) fAudio->Draw(os, source, r.audio);
    if (fBadge && !is_empty(r.badge)) fBadge->Draw(os, source, r.badge);
    return 0;
}

int eGridDrawCell_PictText::CellSize(eGridDataSource& source, int* width, int* height) {
    int pw = 0, ph = 0, th = 0;
    fPict->CellSize(source, &pw, &ph);
    fText->CellSize(source, nullptr, &th);
    fLabelHeight = th;
    if (width) *width = pw;
    if (height) *height = ph + th + 2;
    return 0;
}

void eGridDrawCell_PictText::GetMediaRect(const zRect& cell, zRect& media) {
    fPict->GetMediaRect(cell, media);
    media.bottom -= fLabelHeight;
}

bool eGridDrawCell_PictText::GetClickCommandForPointInRect(eGridDataSource& source, const zRect& cell,
                                                           const zPoint& point, zString& command) {
    Rects r;
    GetRects(source, cell, r);
    if (!is_empty(r.led) && grown(r.led, 3).Contains(point)) {
        command = "cmd_bin_led_clicked";
        return true;
    }
    if (!is_empty(r.audio) && grown(r.audio, 3).Contains(point)) {
        command = "cmd_bin_audio_clicked";
        return true;
    }
    return false;
}

bool eGridDrawCell_PictText::GetContextMenuIDForPointInRect(eGridDataSource& source, const zRect& cell,
                                                            const zPoint& point, int& menuID) {
    Rects r;
    GetRects(source, cell, r);
    if (is_empty(r.gear) || !grown(r.gear, 3).Contains(point)) return false;
    menuID = static_cast<int>(kGearMenu);
    return true;
}

bool eGridDrawCell_PictText::GetClickDragRegionForPointInRect(eGridDataSource& source, const zRect& cell,
                                                              const zPoint& point) {
    Rects r;
    GetRects(source, cell, r);
    const int gearZone = is_empty(r.gear) ? r.label.left : r.gear.left - 2;
    const bool inside = r.label.Contains(point) && point.x < gearZone;
    if (!inside) {
        ResetDragRegionState();
        return false;
    }
    fInDragRegion = true;
    fDragPoint = point;
    if (!fOverlay) {
        const int w = r.label.right + 1 - r.label.left;
        const int h = r.label.bottom + 1 - r.label.top;
        clPicture* overlay = new clPicture;
        if (overlay->Create(w, h, 0, nullptr, 1.0f) == 0 &&
            overlay->DrawColor(zColor(0, 0, 0, 100), zRect(0, 0, w - 1, h - 1), false) == 0)
            fOverlay = overlay;
        else
            delete overlay;
    }
    return true;
}

void eGridDrawCell_PictText::ResetDragRegionState() {
    delete fOverlay;
    fOverlay = nullptr;
    fInDragRegion = false;
    fDragPoint = zPoint();
}
