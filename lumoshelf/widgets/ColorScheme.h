#pragma once

#include <QPalette>

// The dark palette lumoshelf uses where the desktop asks for dark windows but the platform
// theme (or the lack of one) gives a light palette: text, icons and selection legible on it.
QPalette darkPalette();

// The palette with a selection colour that keeps its text at 4.5 to 1 at least: darker or
// lighter, as the selected text needs; the palette as it is where it does already.
QPalette withLegibleSelection(const QPalette& palette);

// True when the palette draws dark text on light fields.
bool isLightPalette(const QPalette& palette);

// Whether the desktop prefers dark windows: the desktop portal's colour scheme, or a GTK theme
// variant named ":dark" in GTK_THEME.
bool desktopPrefersDark();

// Gives the application the dark palette when the desktop prefers dark windows and the platform
// theme left the palette light, and a legible selection colour; and again, to either side,
// whenever the desktop portal tells that the colour scheme changed.
void followDesktopColorScheme();
