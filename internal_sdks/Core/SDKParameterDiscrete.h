#pragma once

#include "SDKParameter.h"

// A choice among titled options; an option's value is its position. A dynamic parameter gets its
// options from the plug-in at run time.
class SDKParameterDiscrete : public SDKParameter {
public:
    SDKParameterDiscrete();
    SDKParameterDiscrete(const SDKParameterDiscrete& other) = default;

    // "value" as the current index, without a bounds check (dynamic options may come later).
    int Read(const zRecord& record, unsigned int index) override;
    int Write(zRecord& record, bool asChild) override;
    // An int declaration: only "title" children (or none) make it dynamic; otherwise every other
    // child is an option with its titles. From the plug-in (an options reply) the options are
    // replaced.
    int ReadDescription(const zRecord& record, bool fromPlugin) override;
    // The language, then "EN", then the parameter's name.
    const char* GetTitle(const char* language) override;
    int Count() const override { return static_cast<int>(fOptions.size()); }
    SDKParameter* Clone() const override { return new SDKParameterDiscrete(*this); }

    virtual bool IsDynamic() const { return fDynamic; }
    // Takes an index below the option count; answers the option count.
    virtual int SetCurrentIndex(int index);
    virtual int GetCurrentIndex() const { return fCurrentIndex; }
    // An option's title: the language, then "EN", then an error text; none outside the options.
    virtual const char* GetTitle(int option, const char* language);

private:
    bool fDynamic = false;
    int fCurrentIndex = 0;
    std::vector<SDKTitleMap> fOptions;
    SDKTitleMap fTitles;
};
