#pragma once

// The x264 of the fan-out encoder: built from Debian's source with the shared-lookahead hooks and
// with prefixed names, so that it never meets the system's shared libx264.
#include <cstdint>

#include "hvx264_names.h"
#include <x264.h>
