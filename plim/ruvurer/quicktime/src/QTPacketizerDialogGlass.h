#pragma once

#include "eDialog.h"
#include "zRecord.h"

// Edits the RTP packetizer of one track: the packetizer (one choice per
// media kind) and the largest packet size.
class QTPacketizerDialogGlass : public eDialogGlass {
public:
    QTPacketizerDialogGlass(ePurse& purse, int replyObserverID, const zRecord& track, unsigned kind);

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;

    bool Cancelled() const { return fCancelled; }

private:
    unsigned fKind;
    zRecord fTrack;
    bool fCancelled = false;
};
