#pragma once

#include "eDialog.h"

#include <vector>

class bShotTemplateManager;
class eGridFlow_pi;
class gxBasket;
class gxTemplateGlassSrc;
class gxseInstanceData;

// The shot editor's template chooser: the shot templates and the virtual
// sets as icons of private preview shots, built when the dialog opens (the
// virtual sets at the first visit of their tab) and deleted when it goes.
// Applying a template restructures the edited shot's layers.
class gxTemplateGlass : public eDialogGlass {
public:
    enum Category { kShotTemplates, kVirtualSets };

    gxTemplateGlass(gxBasket& basket, int replyObserverID, gxseInstanceData& data);
    ~gxTemplateGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;

    // The tab control moved to a category.
    void TabChanged(int tab);
    const std::vector<int>& PreviewShots(int category) const { return fShots[category]; }
    const std::vector<int>& TemplateIDs(int category) const { return fTemplates[category]; }
    gxTemplateGlassSrc* Source(int category) const { return fSources[category]; }

protected:
    // The application's template manager.
    virtual bShotTemplateManager* templates();

private:
    void generate(int category);
    void apply();
    void attach(int category, const char* view);

    gxBasket& fBasket;
    gxseInstanceData& fData;
    std::vector<int> fShots[2];
    std::vector<int> fTemplates[2];
    gxTemplateGlassSrc* fSources[2] = {};
    eGridFlow_pi* fGrids[2] = {};
    bShotTemplateManager* fManager = nullptr;
};
