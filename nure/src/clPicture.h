#pragma once

#include "clPicture_cocoa.h"

// The picture type callers create.
class clPicture : public clPicture_cocoa {};
