#pragma once

#include "eDialog.h"

#include <memory>

class zRecord;

// Asks for the title, description, tags and privacy of a recording the
// Riverlet service made of a broadcast. Accepting needs a title with at least
// one letter, digit or other character that is not a blank or punctuation
// mark; closing without accepting means the recording is to be deleted and is
// confirmed first. The result has 'bttn' 1 and a copy of the metadata
// ("title", "description", "tags", "private") when accepted, else 'bttn' 2.
class RiverletRecordingMetaDataDialog : public eDialogGlass {
public:
    static constexpr int kRequestID = static_cast<int>(z4CC("savR"));
    static constexpr const char* kGuiFile = "riverlet_recording_meta_data_dialog.xml";

    RiverletRecordingMetaDataDialog(ePurse& purse, int replyObserverID, const zRecord& metadata);
    ~RiverletRecordingMetaDataDialog() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    void State_CloseRequest() override;
    zRecord* BuildResultRecord() override;

    // True when the title holds a character that is neither a blank nor one of the marks.
    static bool IsValidTitle(const char* title);
    bool Accepted() const { return fAccepted; }

protected:
    // The application-modal alert: the button pressed; a test replaces it.
    virtual int alert(eDialogOptions& options);

private:
    std::unique_ptr<zRecord> fMetadata;
    bool fAccepted = false;
};
