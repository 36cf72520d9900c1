// What the window's safe removal works out from the results list: the marks
// a keep-rule gives, and the question asked before a run; and the lock that
// shows protection.
//
// Threading: main thread only.
#pragma once

#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "deletion/keep_rules.h"
#include "ui/results_model.h"

namespace parvello::ui {

// Per row of `model`: whether `rule` marks it. Groups are runs of rows of
// equal Data; a protected row is never marked, and a group holding one keeps
// its protected rows and marks the rest. One pass over the rows.
std::vector<uint8_t> KeepRuleMarks(const ResultsModel& model, deletion::KeepRule rule);

// The lock drawn on a protected place and beside a protected file: the
// theme's, else the program's own.
const QIcon& LockIcon();

// The question asked before `action` on the checked rows: their count and
// their total size as the Size column shows sizes.
std::string RemovalQuestion(const ResultsModel& model, deletion::RemovalAction action);

}  // namespace parvello::ui
