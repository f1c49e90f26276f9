#pragma once

class clFontManager;
class eGridDrawCellManager;
class eIconGroups;
class eResourcePictures;
class eResources;
class eTrackingState;

// The shared resource objects that the application hands to every view,
// glass and draw cell. Every member belongs to the application object.
struct ePurse {
    eIconGroups* iconGroups = nullptr;
    eResources* resources = nullptr;
    eGridDrawCellManager* drawCells = nullptr;
    clFontManager* fontManager = nullptr;
    eTrackingState* trackingState = nullptr;
    eResourcePictures* resourcePictures = nullptr;

    eResourcePictures* ResourcePictures() const { return resourcePictures; }
    // Adds a search folder to the resource pictures.
    void AddPathToResourcePictures(const char* folder);
};
