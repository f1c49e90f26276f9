// The chooser windows inside the host's Qt application.

#include "GrabbetSelectionDialog.h"

void GrabbetInstallWindows() {}
void GrabbetRemoveWindows() {}
