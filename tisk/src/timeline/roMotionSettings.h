#pragma once

#include "roPositionSettings.h"
