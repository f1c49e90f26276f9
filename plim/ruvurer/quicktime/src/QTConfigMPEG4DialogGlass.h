#pragma once

// The MPEG-4 audio settings dialog: bit rate, sample rate and quality of an
// AAC track, with the rates the encoder cannot combine dimmed.
#include "QTUtils.h"
#include "eDialog.h"
#include "moMediaRecord.h"

class QT_EXPORT QTConfigMPEG4DialogGlass : public eDialogGlass {
public:
    QTConfigMPEG4DialogGlass(ePurse& purse, int replyObserverID, const moMediaRecord& format);

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

    void RebuildMenus();
    void DataToScreen();

    const moMediaRecord& Format() const { return fFormat; }
    bool Cancelled() const { return fCancelled != 0; }

private:
    moMediaRecord fFormat;
    unsigned char fCancelled = 0;
};
