// The desktop program: one main window until it closes.
#include <QApplication>

#include "platform/program_folder.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  parvello::ui::NameApplication();
  parvello::platform::ProgramFolder();  // decided once, first, on the main thread
  parvello::ui::MainWindow window;
  window.show();
  return QApplication::exec();
}
