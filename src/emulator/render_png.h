// A screen's text window as a picture: the PC's own glyphs and colours.
#pragma once

#include <string>

#include "console/console.h"

namespace mivo {

// Rows 1 to rows of an 80-column screen as an indexed PNG of 8 x 16 pixels a
// cell in the VGA palette; a blinking cell is drawn in its visible phase.
std::string WindowPng(const Screen& screen, int rows);

}  // namespace mivo
