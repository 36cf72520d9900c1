// How well two colours stand apart, by the WCAG 2 formulas: what the window
// checks its row and text colours with.
#pragma once

#include <QColor>

namespace parvello::ui {

// The relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on
// white; text wants 4.5 or more. The order of the two does not matter.
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace parvello::ui
