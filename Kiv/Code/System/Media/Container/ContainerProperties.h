#pragma once

// The keys of container properties, set and read through the containers' GetProperty
// and SetProperty: one definition of each, in the media library's key table.
#include "Media/PropertyKeys.h"
