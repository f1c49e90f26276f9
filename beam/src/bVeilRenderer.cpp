#include "bVeilRenderer.h"

#include "bShowKeys.h"
#include "clVeil.h"
#include "clVeilRecord.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "roRendererFunctions.h"
#include "zAutoCritical.h"
#include "zColor.h"
#include "zList.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"

#include <climits>
#include <cstring>

namespace {

const char kTitleTag[] = "veil_graphic";
constexpr unsigned kTitleColour = z4CC("abgr");
constexpr unsigned kClassID = z4CC("Bvei");
// Title expressions: the text to replace and its replacement.
constexpr unsigned kExpressionName = z4CC("name");
constexpr unsigned kExpressionValue = z4CC("valu");
// The media type of a title template asset.
constexpr int kTitleTemplateMediaType = 8;
constexpr int kTextCount = 4;

bool is_title(const zRecord& record) {
    char buffer[64];
    const char* tag = record.AsCString(zRecord::kXMLTagID, nullptr, &buffer);
    return tag && std::strcmp(tag, kTitleTag) == 0;
}

const zRecord* title_child(const zRecord& event) {
    for (const zRecord* child : event.ChildList())
        if (is_title(*child)) return child;
    return nullptr;
}

// The number of pixels from one edge to the other, kept small enough that
// four bytes a pixel still fit an int.
int span(int from, int to) {
    const long long n = static_cast<long long>(to) - from + 1;
    if (n < 0) return 0;
    if (n > INT_MAX / 4) return INT_MAX / 4;
    return static_cast<int>(n);
}

// Every expression applied to one text, in order; the replacements made.
int replace_in(zString& text, const zRecord& expressions) {
    int count = 0;
    for (const zRecord* expression : expressions.ChildList()) {
        char nameBuffer[64];
        char valueBuffer[64];
        const char* name = expression->AsCString(kExpressionName, nullptr, &nameBuffer);
        const char* value = expression->AsCString(kExpressionValue, "", &valueBuffer);
        // An empty name matches nowhere (and would match everywhere).
        if (name && *name) count += text.ReplaceString(name, value);
    }
    return count;
}

} // namespace

bVeilRenderer::bVeilRenderer(const zRecord& description, clPictureProvider* pictures, clFontManager* fonts)
    : fPictures(pictures), fFonts(fonts), fFormat(new moMediaRecord(static_cast<int>(kMoVideo))) {
    fFormat->SetInt32(kMoColourSpace, static_cast<int>(kTitleColour));
    const zRecord* first = description.Child(0);
    if (first && is_title(*first)) {
        fVeil = new clVeil(fonts, *first);
        cache_description();
    }
}

bVeilRenderer::~bVeilRenderer() {
    delete fVeil;
    delete fFormat;
    delete fExpressions;
}

roRenderer* bVeilRenderer::Duplicate() {
    zRecord description;
    {
        zAutoCritical lock(m_lock);
        if (!fVeil) return nullptr;
        zRecord* title = new zRecord;
        fVeil->GetDescription(*title);
        description.SetInt32(kBeMediaType, kTitleTemplateMediaType);
        if (title->ExistsID(kRoUniqueID))
            description.VariablePutOne(*title, kRoUniqueID);
        else
            description.SetCString(kRoUniqueID, "");
        // The new renderer finds its title by the tag.
        title->SetCString(zRecord::kXMLTagID, kTitleTag);
        description.AddChild(title);
    }
    return new bVeilRenderer(description, fPictures, fFonts);
}

int bVeilRenderer::OutputFormat(moMediaRecord& out, int) {
    zAutoCritical lock(m_lock);
    out = *fFormat;
    return 0;
}

int bVeilRenderer::ClassID() {
    return static_cast<int>(kClassID);
}

bool bVeilRenderer::DescribeReference(zRecord& out, bool expand) {
    zAutoCritical lock(m_lock);
    if (!fVeil) return false;
    zRecord description;
    fVeil->GetDescription(description);
    if (expand) {
        for (const zRecord* child : description.ChildList()) {
            zRecord* copy = new zRecord;
            copy->Copy(*child, true, false);
            out.AddChild(copy);
        }
    } else {
        out.Copy(description, true, false);
    }
    return true;
}

int bVeilRenderer::ChangeReference(const zRecord& description) {
    zAutoCritical lock(m_lock);
    if (!fVeil) {
        fVeil = new clVeil(fFonts, description);
        title_changed();
    } else if (!fVeil->CompareDescription(description)) {
        fVeil->SetDescription(description);
        title_changed();
    }
    return true;
}

int bVeilRenderer::GetTitleDescription(zRecord& out) {
    zAutoCritical lock(m_lock);
    if (!fVeil) return -1;
    return fVeil->GetDescription(out);
}

int bVeilRenderer::ApplyExpressions(zRecord& description, const zRecord& expressions) {
    if (!expressions.HasChildren()) return 0;
    int count = 0;
    clVeilRecord title(&description);
    for (int id = 1; id <= kTextCount; ++id) {
        clVeilRecord::Text text;
        if (title.GetText(text, id, false) != 0) continue;
        zString string(text.String(""));
        if (const int n = replace_in(string, expressions)) {
            text.SetString(string.Str());
            count += n;
        }
    }
    zList<zRecord*> images;
    title.GetImages(images);
    for (zRecord* image : images) {
        char buffer[64];
        const char* url = image->AsCString(kBeURL, nullptr, &buffer);
        if (!url) continue;
        zString string(url);
        if (const int n = replace_in(string, expressions)) {
            image->SetCString(kBeURL, string.Str());
            count += n;
        }
    }
    return count;
}

void bVeilRenderer::title_changed() {
    // The session's expressions are asked for afresh; none may be left.
    fExpressionStamp = 0;
    delete fExpressions;
    fExpressions = nullptr;
    cache_description();
    ++fChanges;
}

int bVeilRenderer::cache_description() {
    fFormat->SetInt32(kMoType, static_cast<int>(kMoVideo));
    fFormat->SetInt32(kMoColourSpace, static_cast<int>(kTitleColour));
    if (!fVeil) return -1;
    zRect rect;
    const int result = fVeil->LayerInfo(&rect, fLayer, &fStart, &fEnd);
    if (result != 0) {
        rect.right = rect.left;
        rect.bottom = rect.top;
    }
    const int width = span(rect.left, rect.right);
    fFormat->SetInt32(kMoWidth, width);
    fFormat->SetInt32(kMoHeight, span(rect.top, rect.bottom));
    fFormat->SetInt32(kMoBytesPerRow, 4 * width);
    fFormat->SetRect(kMoDisplayRect, rect);
    return result;
}

int bVeilRenderer::DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) {
    if (!fVeil) return -1;
    if (!outputs || count < 1) return -1;
    ro_render_plug& plug = outputs[0];

    // The event may carry a newer edit of the title.
    if (plug.record) {
        const long long stamp = plug.record->AsInt64(kRoTimestamp, 0);
        if (stamp != fLastTimestamp) {
            fLastTimestamp = stamp;
            const zRecord* title = title_child(*plug.record);
            if (title && !fVeil->CompareDescription(*title)) {
                fVeil->SetDescription(*title);
                title_changed();
            }
        }
    }

    if (settings.session) {
        zRecord fresh;
        long long stamp = fExpressionStamp;
        if (settings.session->GetTitleExpressions(stamp, fresh)) {
            fExpressionStamp = stamp;
            if (!fExpressions) fExpressions = new zRecord;
            fExpressions->Copy(fresh, true, false);
            ++fChanges;
            cache_description();
        }
    }

    roBuffer* buffer = plug.buffer;
    const long long sample = settings.renderTime;
    if (fChanges == 0 && buffer && buffer == fLastBuffer && buffer->m_lastUser == RendererID() &&
        buffer->m_sampleNumber == sample)
        return 0;

    unsigned char* pixels = buffer ? buffer->Lock() : nullptr;
    if (!pixels) return -1;
    const int width = buffer->Width();
    const int height = buffer->Height();
    long long rowBytes = buffer->BytesPerRow();
    if (rowBytes <= 0) rowBytes = 4LL * width;
    if (plug.format && rowBytes <= INT_MAX) plug.format->SetInt32(kMoBytesPerRow, static_cast<int>(rowBytes));

    int result = 0;
    // Rows shorter than the title would run the drawing past the buffer.
    if (width > 0 && width == fFormat->Width() && height == fFormat->Height() && rowBytes >= 4LL * width &&
        rowBytes <= INT_MAX) {
        // The expressions go into a copy for this build only; the title
        // keeps its own texts.
        zRecord held;
        bool applied = false;
        if (fExpressions && fExpressions->HasChildren()) {
            fVeil->GetDescription(held);
            zRecord replaced(held);
            if (ApplyExpressions(replaced, *fExpressions) > 0) {
                fVeil->SetDescription(replaced);
                applied = true;
            }
        }
        // The title's pixels come out premultiplied, which is what an
        // 'RGBA' buffer holds: nothing more to do for one.
        const zColor transparent(0, 0, 0, 0);
        result = fVeil->BuildToBuffer(pixels, fFormat->AsRect(kMoDisplayRect, zRect()),
                                      static_cast<int>(rowBytes), fPictures, fLayer, sample, &transparent, 1);
        if (applied) fVeil->SetDescription(held);
        fChanges = 0;
    }

    buffer->Unlock();
    buffer->SetSampleNumber(sample);
    fLastSample = sample;
    fLastBuffer = buffer;
    return result;
}
