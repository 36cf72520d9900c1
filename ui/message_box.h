// Every message box of the program goes through one function, so that tests
// can answer them instead of a user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace parvello::ui {

struct MessageRequest {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Shows the box modally over `parent` and returns the button pressed.
using MessageBoxFunction =
    std::function<QMessageBox::StandardButton(QWidget* parent, const MessageRequest& request)>;

// The real one: a QMessageBox with the request's buttons, default and icon.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const MessageRequest& request);

}  // namespace parvello::ui
