#pragma once

class bAssetManager;
class eFilePanel;
class eView;
class gxDocument;
class gxSourcesManager;
class zRecord;

// What the glasses that pick a source or a media file share: the source
// popup, grouped as the sources manager groups its sources, and the open
// panels for videos, pictures and sound, starting in the folder the document
// remembers. Main thread only.
class gxGUIUtils {
public:
    // Kind mask bits of BuildSourcePopup.
    enum : unsigned {
        kAssetsOnly = 0x01,
        kNotAssetsOnly = 0x02,
        kWithAudio = 0x10,
        kWithVideo = 0x20,
        kWithoutVideo = 0x40,
    };

    // Fills the menu with the sources the mask lets through; each item's
    // command is the command format filled with its index in the source
    // list (twice), and the list gets a child with the source's unique id.
    // The number of items added, headers, spacers and separators included.
    static int BuildSourcePopup(zRecord& menu, zRecord& sourceList, gxSourcesManager* sources,
                                unsigned kindMask, bAssetManager* assets, const char* nameFormatKey,
                                const char* commandFormat, const char* newSourceCommandFormat,
                                const char* onlyGroup, const char* excludedGroup, bool settingsItem,
                                int checkedAsset, bool keepList);

    static void OpenVideoPanel(gxDocument& document, eFilePanel* panel, unsigned options, unsigned replyKind);
    static void OpenPicturePanel(gxDocument& document, eFilePanel* panel, unsigned options,
                                 unsigned replyKind);
    static void OpenMusicPanel(gxDocument& document, eFilePanel* panel, unsigned options, unsigned replyKind);

    // Pops the menu up at a popup view, nothing selected, and empties the
    // popup again once it closes; false when the view is no popup.
    static bool PopUpMenuAt(eView* view, const zRecord& menu);
};
