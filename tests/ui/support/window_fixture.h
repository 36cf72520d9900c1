// What the window tests share: a program folder of their own in a temporary
// tree, message boxes answered by the test, a scripted folder picker, a
// recorded URL opener, and an event loop run until a condition holds.
#pragma once

#include <QMessageBox>
#include <QUrl>
#include <QtTest>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"
#include "tests/ui/support/main_window_access.h"
#include "ui/main_window.h"

namespace parvello::testing {

class WindowFixture {
 public:
  WindowFixture();

  TempTree tree;
  // Settings, language files and help pages live here; ends with '/'.
  std::string program_folder;
  // The deletion log's folder, apart from the settings as installed; ends with '/'.
  std::string state_folder;

  // Every box the window asked for, in order.
  std::vector<ui::MessageRequest> messages;
  // The answers to give, first first; when empty: the default button, else Ok.
  std::deque<QMessageBox::StandardButton> answers;
  // Runs while a box is "on screen", before it is answered.
  std::function<void(const ui::MessageRequest&)> while_shown;

  struct BrowseCall {
    QString title;
    std::string initial_folder;
  };
  std::vector<BrowseCall> browse_calls;
  // What the folder picker returns, first first; when empty: cancelled ("").
  std::deque<std::string> picks;

  std::vector<QUrl> opened_urls;
  // What the recorded opener answers: whether the desktop's launcher started.
  bool launcher_starts = true;
  // What the save dialog of Save to list returns; empty: cancelled.
  std::string save_as;
  // The desktop's locale variables the window sees; none set: English.
  localisation::LocaleEnvironment locale;

  // An environment pointing the window at all of the above; the fixture
  // must outlive the window.
  ui::MainWindowEnvironment Environment();
  // Adds `folders` as places of `window` through its Add place command.
  void AddPlaces(ui::MainWindow& window, const std::vector<std::string>& folders);
};

// The rows' check boxes, "1" or "0" per row.
QString CheckStates(const ui::ResultsModel& model);
// Sets them from such a text.
void SetCheckStates(ui::ResultsModel& model, const QString& states);

// Delivers the QEvent::LanguageChange a switch of language posted: the
// windows' captions are in the new language afterwards.
inline void DeliverLanguageChange() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Runs the event loop until `done()` holds; false when `timeout_ms` passed first.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace parvello::testing

// Readable values in QCOMPARE failures.
namespace QTest {
inline char* toString(const std::string& text) { return qstrdup(text.c_str()); }
inline char* toString(const std::vector<std::string>& lines) {
  std::string joined = "{";
  for (const std::string& line : lines) joined += "\"" + line + "\" ";
  return qstrdup((joined + "}").c_str());
}
}  // namespace QTest
