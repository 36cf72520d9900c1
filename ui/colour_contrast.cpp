/*
 * Converts each colour to linear light, weighs its channels into one luminance and compares two
 * such values; alpha plays no part.
 */
#include "ui/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace parvello::ui {
namespace {

// An sRGB channel (0..1) back to linear light.
double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double first = RelativeLuminance(a), second = RelativeLuminance(b);
  // The added 0.05 keeps the divisor above zero when one colour is black.
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace parvello::ui
