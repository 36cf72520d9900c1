// The Search options dialog: the folders and names a search passes over, the
// size limits and whether empty files are left out. It edits a copy of the
// scope; OK is refused while a size does not parse or the minimum is above
// the maximum, and the reason is shown in the dialog.
//
// Threading: main thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "engine/search_request.h"
#include "settings/scope_settings.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace parvello::ui {

// Puts `scope` into `request`: the excluded folders and names, the sizes
// (an empty or unreadable size sets no limit; the dialog lets none through)
// and the empty files.
void ApplyScope(const settings::ScopeSettings& scope, engine::SearchRequest& request);

// Whether `scope`'s sizes can be used; when not, `error` tells why in the
// interface language.
bool ScopeUsable(const settings::ScopeSettings& scope, std::string& error);

class SearchOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  // `browse`: the folder picker, given the initial folder; the chosen
  // folder with '/', or empty.
  SearchOptionsDialog(QWidget* parent, std::function<std::string(const std::string&)> browse);

  void SetScope(const settings::ScopeSettings& scope);
  // What the fields hold now.
  settings::ScopeSettings Scope() const;

  void accept() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  void AddFolder();
  void RemoveFolder();

  std::function<std::string(const std::string&)> browse_;
  QGroupBox* folders_group_ = nullptr;
  QListWidget* folders_list_ = nullptr;
  QPushButton* add_folder_button_ = nullptr;
  QPushButton* remove_folder_button_ = nullptr;
  QLabel* names_label_ = nullptr;
  QLineEdit* names_edit_ = nullptr;
  QLabel* min_label_ = nullptr;
  QLineEdit* min_edit_ = nullptr;
  QLabel* max_label_ = nullptr;
  QLineEdit* max_edit_ = nullptr;
  QCheckBox* empty_check_ = nullptr;
  QLabel* error_label_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace parvello::ui
