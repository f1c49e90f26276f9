#pragma once

#include "roRenderer.h"

class clFontManager;
class clPictureProvider;
class clVeil;
class moMediaRecord;
class roBuffer;
class zRecord;

// Draws one title (a "veil_graphic" description) into the video buffers of
// the render engine. The title is built in the cue step, and only when
// something changed since the last build: its description, the title
// expressions of the session, the buffer or the requested sample. Title
// expressions ('name' replaced by 'valu') are applied to a copy for each
// build; the title's own description keeps the unreplaced texts.
//
// DescribeReference and ChangeReference run on the main or action thread,
// the cue step on the cue thread; all three hold the renderer's lock.
class bVeilRenderer : public roRenderer {
public:
    // The layer index that stands for the whole title.
    static constexpr int kWholeTitle = 255;

    // When the description's first child is a "veil_graphic" record, the
    // title is made from it. Neither the pictures nor the fonts are owned.
    bVeilRenderer(const zRecord& description, clPictureProvider* pictures, clFontManager* fonts);
    ~bVeilRenderer() override;
    bVeilRenderer(const bVeilRenderer&) = delete;
    bVeilRenderer& operator=(const bVeilRenderer&) = delete;

    // A title has no timeline of its own.
    long long Timescale() override { return 0; }
    long long Duration() override { return 0; }
    // A renderer over a "veil_template" description ('medt' 8) holding a copy
    // of the title's current description; null without a title.
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return true; }
    int OutputFormat(moMediaRecord& out, int index) override;
    int ClassID() override;
    // With expand the description's children are appended to out, else the
    // description is copied into out. False without a title.
    bool DescribeReference(zRecord& out, bool expand) override;
    // Sets (or, without a title, makes the title from) a title description.
    // Always true.
    int ChangeReference(const zRecord& description) override;

    bool HasTitle() const { return fVeil != nullptr; }
    // The title's description as it stands (no expressions applied): 0, -1
    // without a title.
    int GetTitleDescription(zRecord& out);

    // Replaces, in the texts 1 to 4 and in every image's 'url.' of a title
    // description, each occurrence of each expression's 'name' with its
    // 'valu', expression by expression in order. The number of replacements.
    static int ApplyExpressions(zRecord& description, const zRecord& expressions);

protected:
    int DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) override;

private:
    int cache_description();
    void title_changed();

    clVeil* fVeil = nullptr;
    clPictureProvider* fPictures;
    clFontManager* fFonts;
    long long fStart = 0;
    long long fEnd = 0;
    long long fLastSample = 0;
    long long fLastTimestamp = 0;
    unsigned char fLayer = kWholeTitle;
    int fChanges = 0;
    moMediaRecord* fFormat;
    roBuffer* fLastBuffer = nullptr;
    long long fExpressionStamp = 0;
    // The expressions last received, applied to every build; dropped when
    // the title changes, so that the session is asked again.
    zRecord* fExpressions = nullptr;
};
