// The Qt side of the worker threads' dispatcher: hand-overs run in the GUI
// thread's event loop.
#pragma once

#include <QObject>

#include "platform/worker_thread.h"

namespace parvello::ui {

// Create on the main thread and keep it alive longer than every worker that
// reports through it. Wake() may be called from any thread; it posts a queued
// call to this object and returns at once.
class QtDispatcher final : public QObject, public platform::Dispatcher {
  Q_OBJECT

 public:
  explicit QtDispatcher(QObject* parent = nullptr) : QObject(parent) {}
  void Wake(std::function<void()> fn) override;
};

}  // namespace parvello::ui
