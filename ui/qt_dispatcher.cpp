#include "ui/qt_dispatcher.h"

#include <QMetaObject>

namespace parvello::ui {

void QtDispatcher::Wake(std::function<void()> fn) {
  // A call posted to a deleted object is dropped by Qt; the worker's mailbox
  // guards its own lifetime, so nothing dangles either way.
  QMetaObject::invokeMethod(
      this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace parvello::ui
