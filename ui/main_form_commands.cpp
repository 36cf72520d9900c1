// The marking, file, deletion, save-to-list, About and Information commands.
// This file belongs to the commands' side of the window, which replaces this
// placeholder with the handlers and their bindings; until then it only keeps
// the program linking. The double click in the list already triggers
// mnuLaunch, and the list's right button already opens the file's menu.
#include "ui/main_form.h"

namespace parvello::ui {

void TMainForm::ConnectCommands() {}

}  // namespace parvello::ui
