// What screen readers, keyboard users and robots on the accessibility bus
// (AT-SPI) need beyond what Qt gives its own widgets.
//
// Linking this unit makes Qt describe our own widgets, from the moment the
// application object exists: the places panel as a list with one child per
// entry (named by its caption, with a press action that does what a left
// click does) and the results list as a table whose cells carry their texts,
// the first-column cells the check and a toggle action that changes it as a
// click does. Names are read from the captions when asked for, so they
// follow a change of language.
//
// Threading: main thread only.
#pragma once

namespace parvello::ui {

class ResultsView;

// The Menu key and Shift+F10 in `view`: the selected row's context menu.
// (The window sets the rest where it builds its layout: the tab order, F10
// for the menu bar and the status line's description.)
void AddContextMenuKeys(ResultsView& view);

}  // namespace parvello::ui
