#include "eMacUtils.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appkit/akBundle.h"
#include "appkit/akMenu.h"
#include "appkit/akNotificationCenter.h"
#include "appkit/akScreen.h"
#include "appkit/akView.h"
#include "appkit/akWindow.h"
#include "appkit/akWorkspace.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "eIconGroups.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "ewIconButtonMenuActionProxy.h"
#include "graphics/grContext.h"
#include "graphics/grFont.h"
#include "graphics/grImage.h"
#include "graphics/grText.h"
#include "orimObjectWrapper.h"
#include "zRecord.h"

namespace {

constexpr unsigned kTitleID = z4CC("titl");
constexpr unsigned kCommandID = z4CC("cmd.");
constexpr unsigned kCheckedID = z4CC("chk.");
constexpr unsigned kDimmedID = z4CC("dim.");
constexpr unsigned kFontStyleID = z4CC("FSty");

const char* const kEllipsis = "\xE2\x80\xA6"; // "…"

// The command of one pop-up item, carried on the item.
class PopupItemInfo : public akObject {
public:
    explicit PopupItemInfo(const char* command) : fCommand(command ? command : "") {}
    zString fCommand;
};

// Menu titles are localisation keys; '&' is never a mnemonic in a title.
zString item_title(const zRecord& record) {
    const char* key = record.AsCString(kTitleID, "");
    const char* text = ePatois::Lookup(key);
    zString title(text ? text : key);
    title.ReplaceString("&", "");
    return title;
}

void build_menu(akMenu& menu, const zRecord& record, akMenuTarget* target) {
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(unsigned(i));
        if (!child) continue;
        if (zString(child->AsCString(kTitleID, "")) == "---") {
            menu.InsertSeparator(menu.ItemCount());
            continue;
        }
        zString title = item_title(*child);
        akMenuItem* item = menu.InsertItem(menu.ItemCount(), title.Str());
        item->SetRepresentedObject(std::make_shared<PopupItemInfo>(child->AsCString(kCommandID, "")));
        item->SetTarget(target);
        item->SetEnabled(!child->AsBool(kDimmedID, false));
        item->SetState(child->AsBool(kCheckedID, false));
        const char* style = child->AsCString(kFontStyleID, nullptr);
        if (style && std::strchr(style, 'b')) item->SetBold(true);
        if (child->HasChildren()) {
            auto* submenu = new akMenu(title.Str());
            build_menu(*submenu, *child, target);
            item->SetSubmenu(submenu);
        }
    }
}

akPoint popup_location(const zPoint& screenPoint) {
    // (32767, 32767) asks for the mouse position.
    if (screenPoint.x == 32767 && screenPoint.y == 32767) return akScreen::MouseLocation();
    return akPoint{double(screenPoint.x), double(screenPoint.y)};
}

int popup_result(const ewIconButtonMenuActionProxy& proxy) {
    if (proxy.selectedItem < 0) return -1;
    return int((unsigned(proxy.parentIndex) << 16) | (unsigned(proxy.selectedItem) & 0xFFFFu));
}

struct FontHolder {
    grFont* font;
    explicit FontHolder(const char* name, int size) {
        float points = float(size);
        font = name && *name ? grFontCreateWithName(name, points) : nullptr;
        if (!font) font = grFontCreateSystem(points);
    }
    ~FontHolder() { grFontRelease(font); }
    FontHolder(const FontHolder&) = delete;
    FontHolder& operator=(const FontHolder&) = delete;
};

void measure(const std::string& text, grFont* font, unsigned colour, float* width, float* height) {
    *width = 0;
    *height = 0;
    grTextAttributes attributes;
    attributes.font = font;
    attributes.colour = colour;
    grFramesetter* setter = grFramesetterCreate(text.c_str(), attributes);
    if (!setter) return;
    grFramesetterSuggestFrameSize(setter, 0, 0, width, height);
    grFramesetterRelease(setter);
}

// Takes the last UTF-8 character off (back to the last byte that does not continue one).
void remove_last_character(std::string& text) {
    while (!text.empty()) {
        unsigned char c = (unsigned char)text.back();
        text.pop_back();
        if (c < 0x80 || c > 0xBF) break;
    }
}

// The text that fits in `available` (narrower than available - 5), after at most 100 passes.
std::string fit_text(const char* text, grFont* font, double available) {
    std::string fitted = text ? text : "";
    bool removed = false;
    for (int pass = 0; pass < 100 && !fitted.empty(); ++pass) {
        float w, h;
        measure(pass == 0 ? fitted : fitted + kEllipsis, font, 0xFF000000, &w, &h);
        if (w < available - 5) {
            if (removed) fitted += kEllipsis;
            break;
        }
        remove_last_character(fitted);
        removed = true;
    }
    return fitted;
}

zRect bounds_as_zrect(akView* view) {
    zRect r;
    eMacUtils::ConvertRect(&r, view->Bounds());
    return r;
}

} // namespace

// ---- geometry ---------------------------------------------------------------

void eMacUtils::ConvertRect(Rect* out, const zRect& in) {
    if (!out) return;
    out->top = int16_t(in.top);
    out->left = int16_t(in.left);
    out->bottom = int16_t(in.bottom);
    out->right = int16_t(in.right);
}

void eMacUtils::ConvertRect(zRect* out, const Rect& in) {
    if (!out) return;
    out->Set(in.left, in.top, in.right, in.bottom);
}

void eMacUtils::ConvertRect(akRect* out, const zRect& in) {
    if (!out) return;
    *out = akRect{double(in.left), double(in.top), double(in.right + 1 - in.left),
                  double(in.bottom + 1 - in.top)};
}

void eMacUtils::ConvertRect(zRect* out, const akRect& in) {
    if (!out) return;
    int left = int(in.x);
    int top = int(in.y);
    out->Set(left, top, int(left + in.width), int(top + in.height));
}

void eMacUtils::ConvertRect(akRect* out, const zRect& in, float h) {
    if (!out) return;
    ConvertRect(out, in);
    if (h != 0) out->y = double(h) - (in.top + out->height);
}

void eMacUtils::ConvertRect(zRect* out, const akRect& in, float h) {
    if (!out) return;
    int left = int(in.x);
    int right = int(left + in.width);
    int top = int(double(h) - (in.y + in.height));
    int bottom = int(top + in.height);
    out->Set(left, top, right, bottom);
}

void eMacUtils::ConvertPoint(akPoint* out, const zPoint& in, float h) {
    if (!out) return;
    *out = akPoint{double(in.x), double(h) - in.y};
}

void eMacUtils::ConvertPoint(zPoint* out, const akPoint& in, float h) {
    if (!out) return;
    out->x = int(in.x);
    out->y = int(double(h) - in.y);
}

void eMacUtils::FlipRect(zRect* r) {
    if (!r) return;
    int top = r->top;
    r->top = r->bottom;
    r->bottom = top;
}

void eMacUtils::ConvertWindowRectToLocalRect(akRect* out, const zRect& r, akView* view) {
    if (!out) return;
    ConvertRect(out, r);
    if (!view) return;
    // The framework's window rectangles are the content's top-left
    // coordinates, which is what the view converts from.
    *out = view->ConvertRectFromWindow(*out);
}

void eMacUtils::ConvertLocalPointToScreenPoint(zPoint* out, const zPoint& p, akView* view) {
    if (!out || !view || akScreen::Count() == 0) return;
    akWindow* window = view->Window();
    if (!window) return;
    // The point in the content's top-left coordinates, then on the screen.
    akRect local = view->ConvertRectToWindow(akRect{double(p.x), double(p.y), 0, 0});
    akRect content = window->ContentRect();
    double screenX = content.x + local.x;
    double screenY = content.y + content.height - local.y;
    // Just below the view, where a pop-up goes.
    out->x = int(screenX);
    out->y = int(screenY - view->Frame().height - 4);
}

// ---- strings and paths ------------------------------------------------------

int eMacUtils::ConvertString(zString* out, const unsigned short* chars, int count) {
    if (!out || count < 0 || (!chars && count > 0)) return -1;
    fdStringRef s = fdStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(chars), count);
    if (!s) return -1;
    int result = ConvertString(out, s);
    fdRelease(s);
    return result;
}

int eMacUtils::ConvertString(zString* out, fdStringRef string) {
    if (!out || !string) return -1;
    long length = fdStringGetLength(string);
    long size = fdStringGetMaximumSizeForEncoding(length + 1, fdEncodingUTF8);
    if (size <= 0) return -1;
    std::vector<unsigned char> buffer(size_t(size) + 1, 0);
    long used = 0;
    long converted = fdStringGetBytes(string, 0, length, fdEncodingUTF8, 0, buffer.data(), size, &used);
    if (converted != length || used < 0 || used > size) return -1;
    *out = zString(reinterpret_cast<const char*>(buffer.data()), unsigned(used));
    return 0;
}

int eMacUtils::ConvertSpecRef(FSSpec* out, const FSRef& ref) {
    if (!out) return -1;
    return FSGetCatalogInfoSpec(&ref, out) == noErr ? 0 : -1;
}

int eMacUtils::ConvertPath(zString* out, const FSRef& ref) {
    if (!out || ref.path.empty()) return -1;
    *out = ref.path.c_str();
    return 0;
}

int eMacUtils::ConvertPath(FSRef* out, const char* path) {
    if (!out) return -1;
    return FSPathMakeRef(path, out) == noErr ? 0 : -1;
}

// ---- colours ----------------------------------------------------------------

akColorSpace* eMacUtils::SRGBColorSpace() {
    return akColorSpaceCreateSRGB();
}

akColorRef eMacUtils::NewColorRef(const RGBColor& color) {
    double components[4] = {color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1.0};
    akColorSpace* space = SRGBColorSpace();
    akColorRef out = akColorCreate(space, components);
    akColorSpaceRelease(space);
    return out;
}

akColorRef eMacUtils::NewColorRef(const zColor& color) {
    return NewColorRef(color.red, color.green, color.blue, color.alpha);
}

akColorRef eMacUtils::NewColorRef(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    double components[4] = {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    akColorSpace* space = SRGBColorSpace();
    akColorRef out = akColorCreate(space, components);
    akColorSpaceRelease(space);
    return out;
}

akColor eMacUtils::NewNSColorRef(const zColor& color) {
    return akColor{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

void eMacUtils::ConvertColor(akColor& out, const zColor& color) {
    out = NewNSColorRef(color);
}

akColor eMacUtils::NewNSColor(float r, float g, float b, float a) {
    return akColor{r, g, b, a};
}

void eMacUtils::ConvertColor(double* rgba, const RGBColor& color) {
    if (!rgba) return;
    rgba[0] = color.red / 65535.0;
    rgba[1] = color.green / 65535.0;
    rgba[2] = color.blue / 65535.0;
    rgba[3] = 1.0;
}

void eMacUtils::ConvertColor(double* rgba, const zColor& color) {
    if (!rgba) return;
    rgba[0] = color.red / 255.0;
    rgba[1] = color.green / 255.0;
    rgba[2] = color.blue / 255.0;
    rgba[3] = color.alpha / 255.0;
}

void eMacUtils::ConvertColor(RGBColor& out, const zColor& color) {
    out.red = uint16_t(color.red * 257);
    out.green = uint16_t(color.green * 257);
    out.blue = uint16_t(color.blue * 257);
}

akColor eMacUtils::Color_List_A() {
    return akColor{0, 0, 0, 1};
}

akColor eMacUtils::Color_List_B() {
    return akColor{0.94117, 0.95686, 1.0, 1.0};
}

// ---- pictures and images ----------------------------------------------------

clPicture* eMacUtils::CreatePictureByIconAndState(ePurse& purse, const char* group, int state) {
    if (!purse.iconGroups || !purse.resourcePictures || !group) return nullptr;
    const char* name = purse.iconGroups->GetIconName(group, unsigned(state), nullptr);
    if (!name || !*name) return nullptr;
    return purse.resourcePictures->GetByName(name);
}

grImage* eMacUtils::CreateImageByIconAndState(ePurse& purse, const char* group, int state) {
    clPicture* picture = CreatePictureByIconAndState(purse, group, state);
    if (!picture) return nullptr;
    grImage* image = picture->GetNSImageRef();
    purse.resourcePictures->Return(picture);
    return image;
}

grImage* eMacUtils::CreateNSImageByIconAndState(ePurse& purse, const char* group, int state) {
    return CreateImageByIconAndState(purse, group, state);
}

grImage* eMacUtils::ImageFromRsrc(clPictureProvider& provider, const char* name) {
    clPicture* picture = provider.GetByName(name);
    if (!picture) return nullptr;
    grImage* image = picture->GetImageRef();
    provider.Return(picture);
    return image;
}

clPicture* eMacUtils::clImageFromRsrc(clPictureProvider& provider, const char* name) {
    return provider.GetByName(name);
}

clPicture* eMacUtils::PNGFromBundle(const char* name) {
    std::string path = akBundle::PathForResource(name);
    if (path.empty()) return nullptr;
    auto* picture = new clPicture;
    if (picture->ReadFromFile(path.c_str()) != 0) {
        delete picture;
        return nullptr;
    }
    return picture;
}

grImage* eMacUtils::createFlipImage(grImage* image) {
    if (!image) return nullptr;
    int width = grImageGetWidth(image);
    int height = grImageGetHeight(image);
    grImage* out = grImageCreate(width, height);
    if (!out) return nullptr;
    float pw, ph;
    grImageGetSize(image, &pw, &ph);
    grImageSetSize(out, pw, ph);
    grContext* context = grContextCreateForImage(out);
    if (!context) {
        grImageRelease(out);
        return nullptr;
    }
    // Upside down: the image drawn through a mirrored transform.
    grContextTranslateCTM(context, 0, ph);
    grContextScaleCTM(context, 1, -1);
    grContextDrawImage(context, grRect{0, 0, pw, ph}, image);
    grContextRelease(context);
    return out;
}

// ---- drawing ----------------------------------------------------------------

void eMacUtils::RoundRectPath(QPainterPath* path, const akRect& rect, float ovalWidth, float ovalHeight) {
    if (!path) return;
    if (ovalWidth == 0 || ovalHeight == 0) {
        path->addRect(QRectF(rect.x, rect.y, rect.width, rect.height));
        return;
    }
    // In a space scaled by the oval size, four arcs of radius 1 join the
    // middles of the sides.
    double w = rect.width / ovalWidth;
    double h = rect.height / ovalHeight;
    QPainterPath shape;
    shape.moveTo(w, h / 2);
    shape.arcTo(QRectF(w - 2, h - 2, 2, 2), 0, -90);
    shape.arcTo(QRectF(0, h - 2, 2, 2), 270, -90);
    shape.arcTo(QRectF(0, 0, 2, 2), 180, -90);
    shape.arcTo(QRectF(w - 2, 0, 2, 2), 90, -90);
    shape.closeSubpath();
    QTransform scale;
    scale.translate(rect.x, rect.y);
    scale.scale(ovalWidth, ovalHeight);
    path->addPath(scale.map(shape));
}

void eMacUtils::DrawImageInView(akView* view, grImage* image, int state, bool scaleToFit) {
    grContext* context = grContextGetCurrent();
    if (!view || !image || !context) return;
    float fraction = 1.0f;
    grContextSaveGState(context);
    if (state == 2) grContextSetShadow(context, 0, 0, 5.0f, 0x55000000);
    if (state == 3) fraction = 0.5f;
    akRect frame = view->Frame();
    grRect destination;
    if (scaleToFit) {
        // The whole view (in its own coordinates).
        destination = grRect{0, 0, float(frame.width), float(frame.height)};
    } else {
        float w, h;
        grImageGetSize(image, &w, &h);
        destination = grRect{float((frame.width - w) * 0.5), float((frame.height - h) * 0.5), w, h};
        if (!view->IsFlipped()) destination.y = float(frame.height) - (destination.y + h);
    }
    grContextDrawImage(context, destination, image, nullptr, fraction);
    grContextRestoreGState(context);
}

zString eMacUtils::FitTextToWidth(const char* text, const char* fontName, int size, double width) {
    FontHolder font(fontName, size);
    return zString(fit_text(text, font.font, width).c_str());
}

void eMacUtils::DrawTextInView(akView* view, const char* text, const char* fontName, int size,
                               unsigned char flags, zColor color, zRect margins, float) {
    grContext* context = grContextGetCurrent();
    if (!view || !context) return;
    FontHolder font(fontName, size);
    akRect bounds = view->Bounds();
    double available = bounds.width - margins.left - margins.right;
    double availableHeight = bounds.height - margins.top - margins.bottom;
    std::string fitted = fit_text(text, font.font, available);
    if (fitted.empty()) return;
    grTextAttributes attributes;
    attributes.font = font.font;
    attributes.colour = color.ARGB();
    grFramesetter* setter = grFramesetterCreate(fitted.c_str(), attributes);
    if (!setter) return;
    float tw, th;
    grFramesetterSuggestFrameSize(setter, 0, 0, &tw, &th);
    double y = (availableHeight - th) * 0.5;
    double x;
    if (flags & 0x4)
        x = available - tw - margins.right;
    else if (flags & 0x1)
        x = margins.left;
    else
        x = (available - tw) * 0.5;
    if (!view->IsFlipped()) y = bounds.height - (y + th);
    grFramesetterDraw(setter, context, grRect{float(x), float(y), tw + 1, th + 1});
    grFramesetterRelease(setter);
}

void eMacUtils::DrawDragHilite(grContext* context, akView* view, const zRect& r) {
    if (!context || !view) return;
    zRect clipped = r;
    for (akView* v = view; v; v = v->Superview())
        clipped.Intersection(bounds_as_zrect(v));
    clipped.left += 1;
    clipped.top += 1;
    clipped.right -= 1;
    clipped.bottom -= 1;
    akColor highlight = akColorSelectedHighlight();
    QColor colour = QColor::fromRgba(highlight.ToARGB());
    akRect box;
    ConvertRect(&box, clipped);
    grContextSaveGState(context);
    grContextDraw(context, nullptr, [&](QPainter& painter) {
        QPen pen(colour);
        pen.setWidthF(2.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(box.x, box.y, box.width, box.height));
    });
    grContextRestoreGState(context);
}

void eMacUtils::DrawPopupArrow(akView* view, int) {
    grContext* context = grContextGetCurrent();
    if (!view || !context) return;
    akRect bounds = view->Bounds();
    // In the drawing context's top-left space, "down" is always +y.
    double x = bounds.width - 10;
    double y = bounds.height / 2 - 2;
    grContextSaveGState(context);
    grContextDraw(context, nullptr, [&](QPainter& painter) {
        QPainterPath triangle;
        triangle.moveTo(x, y);
        triangle.lineTo(x + 5, y);
        triangle.lineTo(x + 2.5, y + 5);
        triangle.closeSubpath();
        QPen pen(Qt::gray);
        pen.setWidthF(1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::gray);
        painter.drawPath(triangle);
    });
    grContextRestoreGState(context);
}

// ---- menus, URLs and events -------------------------------------------------

int eMacUtils::DoPopup1_cocoa(const zPoint& screenPoint, const zRecord& menu, int markedItem) {
    ewIconButtonMenuActionProxy proxy;
    akMenu popup;
    build_menu(popup, menu, &proxy);
    if (markedItem >= 0 && popup.ItemAt(markedItem)) popup.ItemAt(markedItem)->SetState(true);
    popup.PopUp(popup.ItemAt(0), popup_location(screenPoint));
    return popup_result(proxy);
}

int eMacUtils::DoPopup1(akView* view, const zRecord& menu, int markedItem) {
    if (!view) return -1;
    ewIconButtonMenuActionProxy proxy;
    akMenu popup;
    build_menu(popup, menu, &proxy);
    if (markedItem >= 0 && popup.ItemAt(markedItem)) popup.ItemAt(markedItem)->SetState(true);
    // At the view's left edge, 4 pixels below its bottom edge.
    akRect bounds = view->Bounds();
    akRect below{bounds.x, view->IsFlipped() ? bounds.y + bounds.height + 4 : bounds.y - 4, 0, 0};
    akPoint at{below.x, below.y};
    if (akWindow* window = view->Window()) {
        akRect inWindow = view->ConvertRectToWindow(akRect{below.x, view->IsFlipped() ? below.y : 0, 0, 0});
        if (!view->IsFlipped()) inWindow.y = view->ConvertRectToWindow(bounds).y + bounds.height + 4;
        akRect content = window->ContentRect();
        at = akPoint{content.x + inWindow.x, content.y + content.height - inWindow.y};
    }
    popup.PopUp(popup.ItemAt(0), at);
    return popup_result(proxy);
}

bool eMacUtils::DoPopupCmd_cocoa(zString& command, const zPoint& screenPoint, zRecord& menu, int markedItem) {
    if (!menu.HasChildren()) return false;
    ewIconButtonMenuActionProxy proxy;
    akMenu popup;
    build_menu(popup, menu, &proxy);
    if (markedItem != 0 && popup.ItemAt(markedItem)) popup.ItemAt(markedItem)->SetState(true);
    popup.PopUp(popup.ItemAt(0), popup_location(screenPoint));
    bool found = false;
    if (proxy.itemMenu && proxy.selectedItem >= 0) {
        akMenuItem* item = proxy.itemMenu->ItemAt(proxy.selectedItem);
        auto* info = item ? dynamic_cast<PopupItemInfo*>(item->RepresentedObject()) : nullptr;
        if (info) {
            command = info->fCommand;
            found = true;
        }
    }
    // The menu took the keyboard: the key window takes it back.
    if (akWindow* key = akWindow::KeyWindow()) key->MakeKeyAndOrderFront();
    return found;
}

void eMacUtils::OpenWebPageAtURL(const char* url) {
    akWorkspace::OpenURL(url);
}

void eMacUtils::PostMenuRebuildEventToApp() {
    akNotificationCenter::Default().Post("OrimCustomEvent", nullptr,
                                         {{"UserData", std::make_shared<orimObjectWrapper>(nullptr, 12)}});
}

// ---- holders ----------------------------------------------------------------

eMacUtils_String::eMacUtils_String(const char* text) : fString(fdStringCreateWithUTF8(text ? text : "")) {}

eMacUtils_String::~eMacUtils_String() {
    fdRelease(fString);
}

fdStringRef eMacUtils_String::Ref(const char* text) {
    if (text || !fString) {
        fdStringRef made = fdStringCreateWithUTF8(text ? text : "");
        fdRelease(fString);
        fString = made;
    }
    return fString;
}

eMacUtils_UniChar::eMacUtils_UniChar(const char* text) : fString(fdStringCreateWithUTF8(text ? text : "")) {
    fLength = fdStringGetLength(fString);
    fChars = fdStringGetCharactersPtr(fString);
}

eMacUtils_UniChar::eMacUtils_UniChar(fdStringRef string) : fString(string ? fdRetain(string) : nullptr) {
    fLength = fdStringGetLength(fString);
    fChars = fdStringGetCharactersPtr(fString);
}

eMacUtils_UniChar::~eMacUtils_UniChar() {
    delete[] fBuffer;
    fdRelease(fString);
}

uint16_t* eMacUtils_UniChar::MutableChars() {
    if (!fBuffer) {
        fBuffer = new uint16_t[size_t(fLength) + 1];
        fdStringGetCharacters(fString, 0, fLength, fBuffer);
        fBuffer[fLength] = 0;
        if (!fChars) fChars = fBuffer;
    }
    return fBuffer;
}

eMacUtils_clPictureHolder::eMacUtils_clPictureHolder(const char* const* names, int count) {
    for (int i = 0; names && i < count; ++i)
        fPictures.Append(eMacUtils::PNGFromBundle(names[i]));
}

eMacUtils_clPictureHolder::~eMacUtils_clPictureHolder() {
    for (clPicture* p : fPictures)
        delete p;
}

clPicture* eMacUtils_clPictureHolder::ImageByIndex(int index) const {
    if (index < 0 || unsigned(index) >= fPictures.Count()) return nullptr;
    return fPictures.Index(unsigned(index));
}
