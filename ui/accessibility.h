// What screen readers, keyboard users and robots on the accessibility bus
// (AT-SPI) need beyond what Qt gives its own widgets.
//
// Threading: main thread only.
#pragma once

namespace parvello::ui {

class TMainForm;

// Makes Qt describe our own widgets: the places panel as a list with one
// child per entry (named by its caption, with a press action that does what
// a left click does) and the results list as a table whose first-column
// cells carry the check and a toggle action that changes it as a click
// does. Later calls do nothing.
void InstallAccessibleInterfaces();

// Sets up the window from outside: the accessible interfaces above, the
// description of the status line, the tab order (mask field, start button,
// places panel, results list, Delete files, Save to list), F10 for the menu
// bar, and the Menu key and Shift+F10 for the selected row's context menu.
// Names are taken from the captions when asked for, so they follow a change
// of language.
void SetUpAccessibility(TMainForm& form);

}  // namespace parvello::ui
