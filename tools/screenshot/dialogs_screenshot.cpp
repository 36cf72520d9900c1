// Shows the About dialog, the Information dialog and the help window (F1)
// over the main window on the display it is given (tools/screenshot.sh runs
// it under Xvfb) and saves a PNG of each. The Information dialog lists
// failures as a deletion of the files named on the command line would report
// them; the help pages are those in PROGRAM_FOLDER. PARVELLO_SCREENSHOT_PALETTE
// as for main_window_screenshot.
// Usage: dialogs_screenshot ABOUT.png INFORMATION.png HELP.png PROGRAM_FOLDER FILE...
#include <errno.h>

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "platform/error_text.h"
#include "tests/ui/support/main_window_access.h"
#include "tests/ui/support/rendered_contrast.h"
#include "ui/about_dialog.h"
#include "ui/failed_deletions_dialog.h"
#include "ui/help_window.h"
#include "ui/main_window.h"

using namespace parvello;
using parvello::testing::Find;

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  testing::UseScreenshotPalette();
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s ABOUT.png INFORMATION.png HELP.png PROGRAM_FOLDER FILE...\n",
                 argv[0]);
    return 2;
  }
  std::string program_folder = argv[4];
  if (program_folder.back() != '/') program_folder += '/';
  ui::MainWindowEnvironment environment = ui::MainWindowEnvironment::Default();
  environment.folders = {program_folder, program_folder, {program_folder}, program_folder};
  ui::MainWindow window(environment);
  window.show();

  // The reasons a deletion gives, in turn: no write permission, changed since
  // the search, gone.
  const std::string reasons[] = {platform::ErrorText(EACCES), deletion::kChangedSinceSearch,
                                 platform::ErrorText(ENOENT)};
  std::vector<std::string> failures;
  for (int i = 5; i < argc; ++i)
    failures.push_back(std::string(argv[i]) + "  " + reasons[(i - 5) % std::size(reasons)]);

  Find<ui::AboutDialog>(window, "about_dialog")->open();
  int failed = 0;
  QTimer::singleShot(300, [&] {
    if (!Find<ui::AboutDialog>(window, "about_dialog")
             ->grab()
             .save(QString::fromLocal8Bit(argv[1]), "PNG"))
      ++failed;
    Find<ui::AboutDialog>(window, "about_dialog")->accept();
    Find<ui::FailedDeletionsDialog>(window, "failed_deletions_dialog")->SetLines(failures);
    Find<ui::FailedDeletionsDialog>(window, "failed_deletions_dialog")->ShowWithoutBlocking();
    QTimer::singleShot(300, [&] {
      if (!Find<ui::FailedDeletionsDialog>(window, "failed_deletions_dialog")
               ->grab()
               .save(QString::fromLocal8Bit(argv[2]), "PNG"))
        ++failed;
      Find<QAction>(window, "contents_action")->trigger();
      QTimer::singleShot(300, [&] {
        if (!Find<ui::HelpWindow>(window, "frmHelp")
                 ->grab()
                 .save(QString::fromLocal8Bit(argv[3]), "PNG"))
          ++failed;
        std::fprintf(stderr, "%s %s %s %s\n", failed ? "could not save" : "saved", argv[1], argv[2],
                     argv[3]);
        QCoreApplication::exit(failed ? 1 : 0);
      });
    });
  });
  return QApplication::exec();
}
