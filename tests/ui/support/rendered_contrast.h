// What the tests of colours read off rendered pixels: the contrast of the
// most distinct pixel of an area to its background, and a dark palette as a
// desktop's dark scheme sets it (the screenshot programs show it too).
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include "ui/colour_contrast.h"

namespace parvello::testing {

// The highest contrast of any pixel of `image` inside `area` to `background`:
// for an area holding text, the contrast of the text's core to its ground.
inline double BestContrast(const QImage& image, const QRect& area, const QColor& background) {
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      best = qMax(best, ui::ContrastRatio(image.pixelColor(x, y), background));
  return best;
}

// Light text on dark grounds, as qt6ct's "darker" scheme has it.
inline QPalette DarkPalette() {
  const QColor window(0x35, 0x35, 0x35);
  return QPalette(/*windowText=*/QColor(0xf0, 0xf0, 0xf0), /*button=*/window,
                  /*light=*/window.lighter(150), /*dark=*/window.darker(200),
                  /*mid=*/window.darker(150), /*text=*/QColor(0xf0, 0xf0, 0xf0),
                  /*bright_text=*/Qt::white, /*base=*/QColor(0x2a, 0x2a, 0x2a), window);
}

// DarkPalette() for the whole program when $PARVELLO_SCREENSHOT_PALETTE is "dark".
inline void UseScreenshotPalette() {
  if (qgetenv("PARVELLO_SCREENSHOT_PALETTE") == "dark") QApplication::setPalette(DarkPalette());
}

}  // namespace parvello::testing
