#pragma once

#include "bShot.h"

#include <memory>

class bAssetManager;
class bIconManager;
class bMediaIcons;
class bSceneList;
class bTheaterShow;
class eResources;
class zRecord;
class zString;
template <class T> class zList;

// The shot templates of "shot_templates.xml": ready-made arrangements of a
// shot's layers, each source of a template placing one layer, matched to the
// shot's layers by template tag so that sources already on tagged layers
// keep their assets. Virtual-set templates add decor pictures from the
// resource folder "VirtualSets" as private assets.
//
// Loaded once, then read-only. Template ids are handed out at load time and
// differ between runs: shots remember their template by uuid. Queries about
// ids or indexes that name no template answer 0, false or -1.
class bShotTemplateManager {
public:
    bShotTemplateManager();
    ~bShotTemplateManager();
    bShotTemplateManager(const bShotTemplateManager&) = delete;
    bShotTemplateManager& operator=(const bShotTemplateManager&) = delete;

    // Reads the template file through the resources, which are kept for the
    // decor pictures. A missing, unreadable or malformed file leaves no
    // templates; nothing is reported.
    void LoadTemplatesFromXML(eResources* resources);

    int CountTemplates() const;
    // The template id at the index, in file order; 0 out of range.
    int TemplateAt(int index) const;
    // False when the index is out of range or the attribute is missing.
    bool TemplateName(int index, zString& out) const;
    bool TemplateUUID(int index, zString& out) const;
    // The first template in file order with exactly that uuid; 0 when none.
    int TemplateForUUID(const char* uuid) const;
    // The uuid of the one-source full-screen layout, whether or not the
    // file holds it.
    static void FullScreenTemplateUUID(zString& out);
    static const char* FullScreenTemplateUUID();
    // A deep copy of the template record; -1 for an id that names none.
    int GetTemplate(int id, zRecord& out) const;
    int TemplateSourceCount(int id) const;
    bool TemplateIsVirtualSet(int id) const;

    // Rearranges the shot's layers to the template (below).
    void ApplyTemplateTo(int id, bShot& shot, bTheaterShow& show);
    // Under the timeline's write lock: the shot records the template's uuid;
    // each source takes the first remaining layer with its tag (tags above
    // 0), else a new layer, and gets the source's position, scene, z-order
    // and tag, its decor picture or, on an empty channel, the placeholder of
    // its tag. Tagged layers the template does not use and decor layers are
    // deleted; other layers stay.
    void apply_template(const zRecord& templateRecord, bShot& shot, bTheaterShow& show, int unused);
    // Puts the layer back where the template's source of that tag places it,
    // fitted to the channel's media; scene, z-order, tags and assets stay.
    void ApplyTemplateToLayerForTag(int id, int tag, bShot::Layer& layer, bTheaterShow& show);

    // The decor asset of a source with a "file", found by its unique id or
    // added as a private file asset; 0 when the picture cannot be found.
    int load_set_decor(bAssetManager& assets, const zRecord& source);
    // Loads the decor of the first template with the uuid: 0, or -1 when no
    // template has it.
    int load_virtual_set_decor_for_uuid(bAssetManager& assets, const char* uuid);
    // After a document was opened: loads the decor of every templated shot
    // and puts it back on the decor layers by the unique ids they keep.
    int ResolveAllVirtualSetDecorInShow(bTheaterShow& show);

    enum : int { kWantOthers = 2, kWantVirtualSets = 4 };
    // Private blank shots, one per wanted template, in the show the icons
    // are rendered in, with the template applied and a scene for its number
    // of sources; the shot asset ids and template ids are appended, at the
    // same positions. With an icon manager every shot's icon is then built
    // (now, when it is not cached) for the chooser to show.
    int GeneratePrivateShotsAndIconsForTemplates(int kinds, bTheaterShow& iconShow, bSceneList* scenes,
                                                 zList<int>& shotAssets, zList<int>& templateIDs,
                                                 bIconManager* icons = nullptr);
    void CleanUpPrivateShotsAndIconsForTemplates(bTheaterShow& iconShow, const zList<int>& shotAssets);
    // The same in the show of the document's icon service, whose icons are
    // built (now, when not cached) for every shot; -1 before the service is
    // set up.
    int GeneratePrivateShotsAndIconsForTemplates(int kinds, bMediaIcons& icons, bSceneList* scenes,
                                                 zList<int>& shotAssets, zList<int>& templateIDs);
    void CleanUpPrivateShotsAndIconsForTemplates(bMediaIcons& icons, const zList<int>& shotAssets);

private:
    struct _templates;

    const zRecord* template_for_id(int id) const;
    const zRecord* template_at(int index) const;

    std::unique_ptr<_templates> fTemplates;
    eResources* fResources = nullptr;
};
