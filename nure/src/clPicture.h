#pragma once

#include "clPicture_graphics.h"

// The picture type callers create.
class clPicture : public clPicture_cocoa {};
