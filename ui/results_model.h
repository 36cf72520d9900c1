// The rows of the results list: one row per file of a group of identical
// files, the rows of a group together, groups told apart by alternating
// colours (lime and yellow under black text; under a dark palette dark tints
// of the two under white text). Each row sets its text colour with its
// background, so no palette can put its own text colour on them.
//
// The rows live in a flat array (no object per row); the
// date, size and CRC texts are formed when a row is shown or read, so filling
// a million rows costs one pass over the records.
//
// Threading: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "deletion/deletion_job.h"
#include "engine/result_summary.h"
#include "engine/search_result.h"

namespace parvello::ui {

class ResultsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { ColName, ColDate, ColSize, ColCrc, ColLocation, ColumnCount };
  // The row's group ordinal, as an int.
  static constexpr int GroupRole = Qt::UserRole + 1;

  explicit ResultsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void SetColumnCaption(int column, const QString& caption);
  // Dark tints of the group colours, for a palette with light text on a dark
  // ground. One dataChanged when it changes.
  void SetDarkRows(bool dark);

  // A header click: the groups ordered by the column's key (the CRC column,
  // which has no order of its own, orders by the space to free); a column
  // out of range brings back the order of the fill.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The groups in the order of `key` (none: the order of the fill), ties in
  // the order of the fill, each group's rows together and in their order,
  // the ordinals 1, 2, 3 ... from the top again. One layout change that
  // keeps the selection and the marks; O(rows log rows).
  void OrderGroups(std::optional<engine::GroupSortKey> key, bool descending);

  // Replaces every row by the grouped files of `result`, in its display
  // order, all unchecked, each group's Data its ordinal (1, 2, 3 ... from the
  // top): one model reset. O(rows), large lists on several threads; folders
  // are stored once however many rows share them. `result` is only read
  // during the call.
  void SetRows(const engine::SearchResult& result);
  void Clear();

  int RowCount() const { return count_; }
  const std::string& FileName(int row) const { return At(row).name; }
  // The folder as the search gave it (ends with '/').
  const std::string& Folder(int row) const { return folders_[At(row).folder].path; }
  // Folder with a trailing '/' ensured, then the name.
  std::string FullPath(int row) const;
  std::string DateText(int row) const;
  std::string SizeText(int row) const;
  std::string CrcText(int row) const;
  // Four blanks, date, two blanks, size, two blanks, CRC.
  std::string DetailText(int row) const;
  int32_t Data(int row) const { return At(row).data; }
  bool Checked(int row) const { return At(row).checked != 0; }
  int CheckedCount() const { return checked_count_; }
  // The total size of the checked rows' files.
  int64_t CheckedBytes() const { return checked_bytes_; }
  // What the search saw of the file, for the deletion's check.
  deletion::FileIdentity Identity(int row) const;

  // The folders (each ending with '/') whose files may not be checked: their
  // rows are unchecked now and have no check box, and every change below
  // leaves them unchecked. Kept for the fills to come. O(folders x places).
  void SetProtectedPlaces(std::vector<std::string> places);
  bool Protected(int row) const { return folder_protected_[At(row).folder] != 0; }

  // Each change below emits one dataChanged for the whole range it touches.
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  void InvertChecks();
  // `states[i]` for row i (a protected row stays unchecked); false (and
  // nothing changes) unless there is one state per row.
  bool SetChecks(const std::vector<uint8_t>& states);
  std::vector<uint8_t> CheckStates() const;

  // Removes `rows` (ascending, no repeats, each below RowCount(); false and
  // nothing removed otherwise). One rowsRemoved per run of adjacent rows and
  // O(RowCount()) in all: the array is compacted in one pass while the runs
  // are announced, so the rows between runs stay readable throughout.
  bool RemoveRows(const std::vector<int>& rows);
  // Gives the groups, runs of rows with equal Data, the ordinals 1, 2, 3 ...
  // from the top again. O(rows), one dataChanged.
  void RenumberGroups();

 private:
  struct Row {
    std::string name;
    uint32_t folder = 0;  // index into folders_
    uint32_t crc = 0;
    int32_t data = 0;
    uint32_t origin = 0;  // the group's place in the order of the fill
    uint8_t checked = 0;
    platform::FileIdentity identity;  // what the search saw: size and times included
  };

  // Logical row -> stored row. Identity except inside RemoveRows, where the
  // rows kept so far stand at [0, gap_write_) and the rows not yet visited
  // from gap_read_ on.
  const Row& At(int row) const { return rows_[Stored(row)]; }
  Row& At(int row) { return rows_[Stored(row)]; }
  std::size_t Stored(int row) const {
    const auto r = static_cast<std::size_t>(row);
    return r < gap_write_ ? r : r - gap_write_ + gap_read_;
  }
  void EmitAllChanged(const QList<int>& roles, int first_column, int last_column);
  void MarkProtectedFolders();
  // Sets the checked count and bytes from the rows.
  void CountChecked();

  std::vector<Row> rows_;
  std::deque<engine::FolderRecord> folders_;  // a deque: references stay valid while it grows
  std::vector<std::string> protected_places_;
  std::vector<uint8_t> folder_protected_;  // per folder of folders_: under a protected place
  int count_ = 0;
  int checked_count_ = 0;
  int64_t checked_bytes_ = 0;
  bool dark_rows_ = false;
  std::size_t gap_write_ = 0;
  std::size_t gap_read_ = 0;
  QString captions_[ColumnCount];
};

}  // namespace parvello::ui
