// The desktop program: one main window until it closes. `parvello DIR...`
// searches those folders in this run in place of the saved places.
#include <unistd.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);  // takes out the arguments Qt knows
  parvello::ui::NameApplication();
  parvello::platform::ProgramFolder();  // decided once, first, on the main thread
  parvello::ui::MainWindowEnvironment environment = parvello::ui::MainWindowEnvironment::Default();
  std::string current_folder = "/";
  if (char* here = getcwd(nullptr, 0)) {
    current_folder = here;
    free(here);
    if (current_folder.back() != '/') current_folder += '/';
  }
  environment.places = parvello::ui::CommandLinePlaces(
      std::vector<std::string>(argv + 1, argv + argc), current_folder);
  parvello::ui::MainWindow window(std::move(environment));
  window.show();
  return QApplication::exec();
}
