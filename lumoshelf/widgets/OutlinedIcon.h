#pragma once

#include <QIcon>

// The icon with an outline in the colour of the window's text around its shape, so that it
// stands out on a light window and a dark one alike; a grey icon has its light and dark swapped
// where that makes it stand out more (the widget style's are drawn for light windows). Made at
// the pixel size it is shown at, for the palette of the moment.
QIcon outlinedIcon(const QIcon& icon);
