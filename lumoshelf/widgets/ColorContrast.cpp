/*
 * Computes the sRGB relative luminance of a colour and the contrast ratio of two colours.
 */
#include "widgets/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linearChannel(double encoded) {
    // Undoes the sRGB transfer curve: an encoded 0.5 becomes about 0.214.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Lighter over darker, so argument order does not matter: white and black give 1.05 / 0.05 =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
