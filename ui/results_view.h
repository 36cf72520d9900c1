// The results list: the rows of ResultsModel, a check box per file, the
// selected row green. The rows take dark tints under a dark palette (light
// text on a dark base); the rest of the list follows the palette.
//
// Threading: main thread only.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "ui/results_model.h"

namespace parvello::ui {

// Paints the selected row, and the row holding the keyboard focus, green and
// without the focus frame (which would shift the green).
class ResultsDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class ResultsView final : public QTreeView {
  Q_OBJECT

 public:
  explicit ResultsView(QWidget* parent = nullptr);

  ResultsModel& Model() { return model_; }
  const ResultsModel& Model() const { return model_; }

  // The selected row's folder and name; false and both empty when no row is
  // selected.
  bool SelectedFile(std::string& Folder, std::string& FileName) const;
  // The full paths of the first group, from the top, whose rows are all
  // checked; false when there is none.
  bool FirstFullyMarkedGroup(std::vector<std::string>& GroupFiles) const;
  // Every checked row in display order: its full path and its detail text.
  // With `AddSeparators`, a checked row that opens a group (its Data's
  // parity differs from the row above; never row 0) is preceded by a line of
  // 106 '-' in Paths and an empty line in Details. The lists always have
  // equal lengths. False when nothing is checked.
  bool MarkedFiles(std::vector<std::string>& Paths, std::vector<std::string>& Details,
                   bool AddSeparators) const;
  // What the deletion of the checked rows needs, in one pass over the rows:
  // per checked row, in display order, an item (full path, detail text, what
  // the search saw of it, its group's number in `Kept`), and per group with
  // a checked row its unchecked rows (the copies being kept; none when the
  // group is checked whole). A group is a run of rows of equal Data. False
  // when nothing is checked.
  bool DeletionItems(std::vector<deletion::DeletionItem>& Items, deletion::KeptCopies& Kept) const;

  // Makes `row` the selected and current row.
  void SelectRow(int row);
  // Widens a column that is too narrow for its heading or for the longest
  // date or CRC text in the list's font (the designed widths assume a
  // smaller font); wider columns are left as they are.
  void FitColumns();

 signals:
  // A right button press while a row is selected (the press selects the row
  // under the pointer first); `global_position` in screen coordinates.
  void ContextMenuRequested(const std::string& folder, const std::string& file_name,
                            const QPoint& global_position);
  // A double click anywhere in the list, on a row or not.
  void DoubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ResultsModel model_;
  ResultsDelegate delegate_;
};

}  // namespace parvello::ui
