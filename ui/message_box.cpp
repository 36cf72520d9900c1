#include "ui/message_box.h"

namespace parvello::ui {

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
  box.setTextFormat(Qt::PlainText);  // paths and phrases are never markup
  if (request.default_button != QMessageBox::NoButton) box.setDefaultButton(request.default_button);
  const int answer = box.exec();
  // Closing a Yes/No box with Escape or the title bar counts as No.
  if (box.clickedButton() == nullptr)
    return request.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
  return static_cast<QMessageBox::StandardButton>(answer);
}

}  // namespace parvello::ui
