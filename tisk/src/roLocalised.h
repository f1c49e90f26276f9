#pragma once

#include <string>

// The engine's names that users see (transition names) come from the
// program's localisation, which the program hands in at start-up.
using roLocaliseFunction = const char* (*)(const char* key);
void roSetLocaliser(roLocaliseFunction lookup);
// The localised text of the key, or the key itself.
std::string roLocalised(const char* key);
