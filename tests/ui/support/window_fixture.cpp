#include "tests/ui/support/window_fixture.h"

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
    if (clock.elapsed() > timeout_ms) return done();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace parvello::testing
