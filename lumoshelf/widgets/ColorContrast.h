#pragma once

#include <QColor>

// The relative luminance of a colour and the contrast ratio of two colours as accessibility
// guidelines define them: 1 for the same colour, 21 for black on white. Text wants 4.5 against
// its background, the parts of an icon that show what it is 3.
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& first, const QColor& second);
