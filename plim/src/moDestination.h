#pragma once

#include "zObservable.h"
#include "zRecord.h"

class moOutputAccessor;
class zString;

// Base of the application's destination settings objects, which tell their
// observers when they change. The application's destinations implement the
// pure operations.
class moDestination : public zObservable {
public:
    // The message a change notification carries.
    static constexpr int kChangedWhat = static_cast<int>(z4CC("mdDC"));
    static constexpr const char* kMessageName = "moDestinationMsg";
    static constexpr int kSettingsChanged = static_cast<int>(z4CC("mdSC"));

    moDestination() = default;
    ~moDestination() override;

    virtual const char* DestinationName() = 0;
    virtual const char* DestinationBrand() = 0;
    virtual int DestinationType() = 0;
    virtual int FormatType() const = 0;
    virtual const char* AffiliateID() = 0;
    virtual const char* HelpPageSection() = 0;
    virtual void SetGlassSettings(const zRecord& output) = 0;
    virtual void GetGlassSettings(zRecord& output) = 0;
    virtual bool GenerateDestinationSummaryString(zString& out, const char* label,
                                                  const moOutputAccessor& output, const zRecord* settings,
                                                  bool flag) = 0;
    virtual bool GenerateGUIStatusLine(zString& out) = 0;
    // Tells every observer: 'what' = 'mdDC', "moDestinationMsg" = 'mdSC'.
    virtual void SendChangeNotification();
};
