#include "gxOnlineServiceDestinations.h"

#include "gxRiverletDestinationGlass.h"
#include "gxRtmpPartnerDestinationGlass.h"
#include "gxTwitchTvDestinationGlass.h"
#include "gxVidmoorDestinationGlass.h"

void gxAddOnlineServiceDestinations(ePurse& purse, gxAppFunctions* app, std::vector<gxDestination*>& out) {
    out.push_back(new gxVidmoorDestinationGlass(purse, app));
    out.push_back(new gxRiverletDestinationGlass(purse));
    out.push_back(new gxTwitchTvDestinationGlass(purse));
    out.push_back(new gxBrightcoveDestinationGlass(purse));
    out.push_back(new gxLimelightDestinationGlass(purse));
    out.push_back(new gxSermonNetDestinationGlass(purse));
}
