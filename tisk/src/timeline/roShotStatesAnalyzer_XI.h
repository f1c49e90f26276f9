#pragma once

#include "xIUnknown.h"

#include <map>
#include <string>

class roRenderSession;

// Told, after each prepared pass, the on-air state of every plug-in source in
// the session's render (by source unique id), and when the session goes away.
class roShotStatesAnalyzer_XI : public xIUnknown {
public:
    virtual void ShotStatesUpdated(roRenderSession* session, std::map<std::string, unsigned>& states) = 0;
    virtual void ShotStatesEnd(roRenderSession* session) = 0;
};
