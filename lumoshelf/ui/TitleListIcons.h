#pragma once

#include <QIcon>

// The two markers of the title list: a reader for a title that is on the Lumo eBook, a note for
// a title that has markups. They are drawn at whatever size and pixel density they are shown,
// in colours that stand out from the background they are drawn on, light or dark, selected or
// not.
const QIcon& onReaderIcon();
const QIcon& markupsIcon();
