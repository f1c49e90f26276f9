#pragma once

#include <vector>

class ePurse;
class gxAppFunctions;
class gxDestination;

// The built-in destinations of the online services (the video service,
// Riverlet, Twitch, Brightcove, Limelight and SermonNet), for the destination
// manager's online-services provider. The caller owns what is added.
void gxAddOnlineServiceDestinations(ePurse& purse, gxAppFunctions* app, std::vector<gxDestination*>& out);
