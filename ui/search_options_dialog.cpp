/*
 * Edits the limits of a search, checks them and carries them into a search request. SetScope fills
 * the widgets from the settings and Scope reads them back, so the widgets hold the only working
 * copy while the dialog is open. Pressing OK runs ScopeUsable over that copy and closes the dialog
 * only if it passes. ApplyScope does not report bad sizes, so a scope should pass ScopeUsable
 * before it is applied.
 */
#include "ui/search_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "localisation/phrase_table.h"
#include "localisation/phrases.h"
#include "shell/text_forms.h"
#include "ui/desktop_services.h"
#include "ui/phrase_text.h"

namespace parvello::ui {

using namespace localisation;

// Adds to the request instead of replacing it: folders already excluded stay, and a size that
// cannot be parsed leaves the request's own bound as it was. Only leave_out_empty is overwritten
// in every case.
void ApplyScope(const settings::ScopeSettings& scope, engine::SearchRequest& request) {
  for (const std::string& folder : scope.excluded_folders)
    if (!folder.empty()) request.excluded_folders.push_back(folder);
  if (!scope.excluded_names.empty()) AddExclusion(scope.excluded_names, request);
  if (const std::optional<int64_t> min = shell::ParseSizeText(scope.min_size))
    request.min_size = *min;
  if (const std::optional<int64_t> max = shell::ParseSizeText(scope.max_size))
    request.max_size = *max;
  request.leave_out_empty = scope.leave_out_empty;
}

// Writes `error` only when it returns false, and stops at the first problem, the minimum being
// looked at before the maximum.
bool ScopeUsable(const settings::ScopeSettings& scope, std::string& error) {
  std::optional<int64_t> sizes[2];
  const std::string* texts[2] = {&scope.min_size, &scope.max_size};
  for (int i = 0; i < 2; ++i) {
    // An empty or blank text means no limit, so it is passed over and its entry stays without a
    // value.
    if (texts[i]->find_first_not_of(' ') == std::string::npos) continue;
    sizes[i] = shell::ParseSizeText(*texts[i]);
    if (!sizes[i]) {
      error = FillPhrase(phBadSize, {*texts[i]});
      return false;
    }
  }
  // Compared only when both limits are given. Equal limits pass and admit a single size; 2000 with
  // 1000 fails.
  if (sizes[0] && sizes[1] && *sizes[0] > *sizes[1]) {
    error = GetPhrase(phMinAboveMax);
    return false;
  }
  return true;
}

// `browse` is given a folder to start from and returns the chosen one, or an empty string for
// none. The widgets have Qt parents, which delete them with the dialog. Texts are set last, by
// Retranslate, which needs every widget to exist.
SearchOptionsDialog::SearchOptionsDialog(QWidget* parent,
                                         std::function<std::string(const std::string&)> browse)
    : QDialog(parent), browse_(std::move(browse)) {
  setObjectName(QStringLiteral("search_options_dialog"));
  auto* layout = new QVBoxLayout(this);

  folders_group_ = new QGroupBox(this);
  auto* folders = new QHBoxLayout(folders_group_);
  folders_list_ = new QListWidget(folders_group_);
  folders_list_->setObjectName(QStringLiteral("excluded_folders_list"));
  folders->addWidget(folders_list_, 1);
  auto* folder_buttons = new QVBoxLayout;
  add_folder_button_ = new QPushButton(folders_group_);
  add_folder_button_->setObjectName(QStringLiteral("add_excluded_folder_button"));
  remove_folder_button_ = new QPushButton(folders_group_);
  remove_folder_button_->setObjectName(QStringLiteral("remove_excluded_folder_button"));
  folder_buttons->addWidget(add_folder_button_);
  folder_buttons->addWidget(remove_folder_button_);
  folder_buttons->addStretch(1);
  folders->addLayout(folder_buttons);
  layout->addWidget(folders_group_, 1);
  connect(add_folder_button_, &QPushButton::clicked, this, &SearchOptionsDialog::AddFolder);
  connect(remove_folder_button_, &QPushButton::clicked, this, &SearchOptionsDialog::RemoveFolder);

  auto* form = new QFormLayout;
  // The label and edit are references to the member pointers, so each call fills two members. The
  // buddy link lets a shortcut letter in the label move the focus to its edit.
  const auto field = [this, form](QLabel*& label, QLineEdit*& edit, const char* name) {
    label = new QLabel(this);
    edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    label->setBuddy(edit);
    form->addRow(label, edit);
  };
  field(names_label_, names_edit_, "excluded_names_edit");
  field(min_label_, min_edit_, "min_size_edit");
  field(max_label_, max_edit_, "max_size_edit");
  layout->addLayout(form);
  empty_check_ = new QCheckBox(this);
  empty_check_->setObjectName(QStringLiteral("leave_out_empty_check"));
  layout->addWidget(empty_check_);

  error_label_ = new QLabel(this);
  error_label_->setObjectName(QStringLiteral("options_error_label"));
  error_label_->setWordWrap(true);
  // The message can quote what the user typed, which must be shown as it is and not read as
  // markup.
  error_label_->setTextFormat(Qt::PlainText);
  QPalette red = error_label_->palette();
  red.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
  error_label_->setPalette(red);
  error_label_->hide();
  layout->addWidget(error_label_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("options_buttons"));
  // Leads to the accept override below, so OK goes through the check before the dialog can close.
  connect(buttons_, &QDialogButtonBox::accepted, this, &SearchOptionsDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &SearchOptionsDialog::reject);
  layout->addWidget(buttons_);
  resize(480, 400);
  Retranslate();
}

// Replaces all that was entered, and hides an error left from an earlier use of the dialog.
void SearchOptionsDialog::SetScope(const settings::ScopeSettings& scope) {
  folders_list_->clear();
  for (const std::string& folder : scope.excluded_folders)
    folders_list_->addItem(FromBytes(folder));
  names_edit_->setText(FromBytes(scope.excluded_names));
  min_edit_->setText(FromBytes(scope.min_size));
  max_edit_->setText(FromBytes(scope.max_size));
  empty_check_->setChecked(scope.leave_out_empty);
  error_label_->hide();
}

// Sizes are trimmed, so a field of blanks comes back empty, meaning no limit; the names stay as
// typed. The scope is not checked here.
settings::ScopeSettings SearchOptionsDialog::Scope() const {
  settings::ScopeSettings scope;
  for (int i = 0; i < folders_list_->count(); ++i)
    scope.excluded_folders.push_back(folders_list_->item(i)->text().toStdString());
  scope.excluded_names = names_edit_->text().toStdString();
  scope.min_size = min_edit_->text().trimmed().toStdString();
  scope.max_size = max_edit_->text().trimmed().toStdString();
  scope.leave_out_empty = empty_check_->isChecked();
  return scope;
}

// On a bad scope the dialog stays open with the reason shown and the entries untouched, so the
// user can correct them and press OK again.
void SearchOptionsDialog::accept() {
  std::string error;
  if (!ScopeUsable(Scope(), error)) {
    error_label_->setText(FromBytes(error));
    error_label_->show();
    return;
  }
  error_label_->hide();
  QDialog::accept();
}

void SearchOptionsDialog::AddFolder() {
  // A dialog made without a browse function behaves as if the choice had been cancelled.
  const std::string chosen = browse_ ? browse_(HomeFolder()) : std::string();
  if (chosen.empty()) return;
  folders_list_->addItem(FromBytes(chosen));
  // The new folder becomes the current one, so Remove acts on it straight away.
  folders_list_->setCurrentRow(folders_list_->count() - 1);
}

void SearchOptionsDialog::RemoveFolder() {
  const int row = folders_list_->currentRow();
  // The row is -1 when no item is current. takeItem hands the item over to the caller, so it has
  // to be deleted here.
  if (row >= 0) delete folders_list_->takeItem(row);
}

void SearchOptionsDialog::changeEvent(QEvent* event) {
  // Phrases are copied into the widgets, so a change of language shows only once they are fetched
  // again.
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

// Sets captions only, so it can run at any time without losing entries. An error already on show
// keeps the language it was made in until the next OK.
void SearchOptionsDialog::Retranslate() {
  setWindowTitle(PhraseText(phSearchOptionsCaption));
  folders_group_->setTitle(PhraseText(phExcludeFolders));
  add_folder_button_->setText(PhraseText(phAddExclusion));
  remove_folder_button_->setText(PhraseText(phRemoveExclusion));
  names_label_->setText(PhraseText(phExcludeNames));
  min_label_->setText(PhraseText(phMinimumSize));
  max_label_->setText(PhraseText(phMaximumSize));
  empty_check_->setText(PhraseText(phLeaveOutEmpty));
  buttons_->button(QDialogButtonBox::Ok)->setText(PhraseText(phSearchOptionsOk));
  buttons_->button(QDialogButtonBox::Cancel)->setText(PhraseText(phSearchOptionsCancel));
  // A sample of the notation, the same in every language. Qt shows it only while the field is
  // empty, and Scope does not return it.
  names_edit_->setPlaceholderText(QStringLiteral("*.tmp;~*;.git"));
}

}  // namespace parvello::ui
