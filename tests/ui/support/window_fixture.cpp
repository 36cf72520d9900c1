/*
 * Points a main window at a temporary folder tree and swaps its message boxes, folder picker, save
 * dialog and URL opener for callbacks that answer from the fixture's own members. A test queues
 * replies first, then drives the window, and the callbacks hand them out front first. Free
 * functions pump the event loop until a condition holds and turn the rows' check boxes into text
 * and back.
 */
#include "tests/ui/support/window_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace parvello::testing {

WindowFixture::WindowFixture()
    : program_folder(tree.MakeFolder("program")), state_folder(tree.MakeFolder("state")) {}

ui::MainWindowEnvironment WindowFixture::Environment() {
  ui::MainWindowEnvironment environment;
  environment.folders.data = program_folder;
  environment.folders.executable = program_folder;
  environment.folders.languages = {program_folder};
  environment.folders.state = state_folder;
  environment.locale = locale;
  environment.message_box = [this](QWidget*, const ui::MessageRequest& request) {
    messages.push_back(request);
    // Runs before the queue is read, so the hook can still push the answer for this very box.
    if (while_shown) while_shown(request);
    if (!answers.empty()) {
      const auto answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return request.default_button != QMessageBox::NoButton ? request.default_button
                                                           : QMessageBox::Ok;
  };
  environment.browse_for_folder = [this](QWidget*, const QString& title,
                                         const std::string& initial) {
    browse_calls.push_back({title, initial});
    if (picks.empty()) return std::string();
    std::string pick = picks.front();
    picks.pop_front();
    return pick;
  };
  environment.choose_list_file = [this](QWidget*) { return save_as; };
  environment.open_url = [this](const QUrl& url) {
    opened_urls.push_back(url);
    return launcher_starts;
  };
  return environment;
}

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;  // wakes the loop, so the time-out is seen with nothing else going on
  tick.start(5);
  while (!done()) {
    // Asks once more, so a condition met just as the time ran out still counts.
    if (clock.elapsed() > timeout_ms) return done();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void WindowFixture::AddPlaces(ui::MainWindow& window, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // The picker callback takes from the front, so an entry left in picks earlier would be handed
    // out before this folder.
    picks.push_back(folder);
    Find<QAction>(window, "add_place_action")->trigger();
  }
}

QString CheckStates(const ui::ResultsModel& model) {
  QString states;
  for (int row = 0; row < model.RowCount(); ++row) states += model.Checked(row) ? '1' : '0';
  return states;
}

void SetCheckStates(ui::ResultsModel& model, const QString& states) {
  std::vector<uint8_t> values;
  for (QChar c : states) values.push_back(c == '1');
  // "101" arrives here as {1, 0, 1}. A failed QVERIFY returns from this function only; the calling
  // test runs on.
  QVERIFY(model.SetChecks(values));
}

}  // namespace parvello::testing
