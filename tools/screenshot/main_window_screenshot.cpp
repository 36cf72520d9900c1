// Shows the main window on the display it is given (tools/screenshot.sh runs
// it under Xvfb), searches the places named on the command line (the last
// one protected), marks the surplus copies, orders the groups by size
// (largest first), shows the preview pane and saves a PNG of the window;
// beside it OUTPUT-options.png, the Search options dialog with an example
// scope. With PARVELLO_SCREENSHOT_PALETTE=dark, under a dark palette as a
// desktop's dark scheme sets it.
// Usage: main_window_screenshot OUTPUT.png PROGRAM_FOLDER PLACE...
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#include "tests/ui/support/main_window_access.h"
#include "tests/ui/support/rendered_contrast.h"
#include "ui/main_window.h"
#include "ui/search_options_dialog.h"

using namespace parvello;
using parvello::testing::Find;

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  testing::UseScreenshotPalette();
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.png PROGRAM_FOLDER PLACE...\n", argv[0]);
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  std::string program_folder = argv[2];
  if (program_folder.back() != '/') program_folder += '/';

  ui::MainWindowEnvironment environment = ui::MainWindowEnvironment::Default();
  environment.folders = {program_folder, program_folder, {program_folder}, program_folder};
  std::vector<std::string> places(argv + 3, argv + argc);
  environment.browse_for_folder = [&places](QWidget*, const QString&, const std::string&) {
    std::string next = places.empty() ? std::string() : places.front();
    if (!places.empty()) places.erase(places.begin());
    return next;
  };
  ui::MainWindow window(environment);
  for (int i = 3; i < argc; ++i) Find<QAction>(window, "add_place_action")->trigger();
  window.show();
  // The last place protected through its menu, as the user would.
  ui::PlacesPanel& panel = *Find<ui::PlacesPanel>(window, "places_panel");
  panel.Press(panel.Count() - 2);
  Find<QMenu>(window, "place_menu")->close();
  Find<QAction>(window, "protect_place_action")->trigger();

  Find<QPushButton>(window, "start_button")->click();
  QElapsedTimer clock;
  clock.start();
  while (!(ui::MainWindowTestAccess::SearchJob(window) &&
           ui::MainWindowTestAccess::SearchJob(window)->Finished()) &&
         clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!ui::MainWindowTestAccess::SearchJob(window) ||
      !ui::MainWindowTestAccess::SearchJob(window)->Finished()) {
    std::fprintf(stderr, "the search did not end\n");
    return 1;
  }
  Find<QAction>(window, "mark_duplicates_action")->trigger();
  QHeaderView* header = Find<ui::ResultsView>(window, "results_view")->header();
  header->setSortIndicator(ui::ResultsModel::ColSize, Qt::DescendingOrder);
  Find<QAction>(window, "preview_action")->trigger();
  Find<ui::ResultsView>(window, "results_view")->SelectRow(2);
  Find<ui::ResultsView>(window, "results_view")->setFocus();

  auto* options = Find<ui::SearchOptionsDialog>(window, "search_options_dialog");
  bool saved = false;
  QTimer::singleShot(300, [&] {
    saved = window.grab().save(output, "PNG");
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", argv[1]);
    options->SetScope(
        {{program_folder + "cache/", "/media/backup/old/"}, "*.tmp;~*;.git", "1K", "", true});
    options->show();
    QTimer::singleShot(300, [&] {
      QString options_output = output;
      options_output.replace(QRegularExpression(QStringLiteral("\\.png$")),
                             QStringLiteral("-options.png"));
      saved = options->grab().save(options_output, "PNG") && saved;
      std::fprintf(stderr, "saved %s\n", qPrintable(options_output));
      QCoreApplication::exit(saved ? 0 : 1);
    });
  });
  return QApplication::exec();
}
