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

class MainWindow;

// The rest, set up on the window from outside: the description of the
// status line, the tab order (mask field, start button, places panel,
// results list, Delete files, Save to list), F10 for the menu bar, and the
// Menu key and Shift+F10 for the selected row's context menu.
void SetUpAccessibility(MainWindow& form);

}  // namespace parvello::ui
