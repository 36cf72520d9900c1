/*
 * Holds the found duplicates as one flat table, a row per file with the rows of a group side by
 * side, and keeps the count and bytes of the ticked rows up to date. SetRows() fills it from a
 * search result, OrderGroups() rearranges whole groups, and RemoveRows() takes rows out, after
 * which RenumberGroups() closes holes in the numbering. A row's `data` is its group's number as
 * shown and changes with the order, while `origin` keeps the number from the fill. Rows in
 * protected folders are kept unticked by all the methods that set ticks.
 */
#include "ui/results_model.h"

#include <QColor>
#include <algorithm>
#include <thread>

#include "deletion/keep_rules.h"
#include "localisation/phrases.h"
#include "platform/folder_path.h"
#include "platform/local_time.h"
#include "shell/text_forms.h"
#include "ui/phrase_text.h"
#include "ui/safe_removal.h"

namespace parvello::ui {
namespace {

const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
// The same hues dark enough for white text (12:1 and 9.5:1).
const QColor kDarkLime(0, 64, 0);
const QColor kDarkYellow(72, 72, 0);
// 200000 rows give 200000 / 65536 = 3 slices, or fewer if the machine has fewer hardware threads.
constexpr std::size_t kRowsPerFillThread = 65536;

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {
  // Indexed by column, like kKeys in sort(), so both tables must keep the order of the columns.
  static constexpr localisation::Phrase kCaptions[ColumnCount] = {
      localisation::phColumnName, localisation::phColumnDate, localisation::phColumnSize,
      localisation::phColumnCrc, localisation::phColumnLocation};
  for (int column = 0; column < ColumnCount; ++column)
    captions_[column] = PhraseText(kCaptions[column]);
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  // A cell has no children, so a valid parent has no rows. count_ is used because rows_ is longer
  // than the model's row count while RemoveRows() is at work.
  return parent.isValid() ? 0 : count_;
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count_) return {};
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case ColName:
          return FromBytes(FileName(row));
        case ColDate:
          return FromBytes(DateText(row));
        case ColSize:
          return FromBytes(SizeText(row));
        case ColCrc:
          return FromBytes(CrcText(row));
        case ColLocation:
          return FromBytes(Folder(row));
      }
      return {};
    case Qt::CheckStateRole:
      if (index.column() != ColName) return {};
      return Checked(row) ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      // Beside the check box that cannot be ticked, the places panel's lock.
      if (index.column() != ColName || !Protected(row)) return {};
      return LockIcon();
    case Qt::BackgroundRole:
      // Neighbouring groups differ in colour because their numbers are consecutive: odd ones are
      // lime, even ones yellow.
      if (dark_rows_) return (Data(row) & 1) ? kDarkLime : kDarkYellow;
      return (Data(row) & 1) ? kLime : kYellow;
    case Qt::ForegroundRole:
      return dark_rows_ ? QColor(Qt::white) : QColor(Qt::black);
    case Qt::ToolTipRole:
      // The columns most often too narrow for their text.
      if (index.column() == ColName || index.column() == ColLocation)
        return FromBytes(FullPath(row));
      return {};
    case GroupRole:
      return Data(row);
  }
  return {};
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ColName ||
      index.row() >= count_ || Protected(index.row()))
    return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == ColName && index.row() < count_ && !Protected(index.row()))
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
  if (role == Qt::ToolTipRole && section == ColCrc)
    return PhraseText(localisation::phOrderBySpaceToFree);
  if (role != Qt::DisplayRole) return {};
  return captions_[section];
}

void ResultsModel::SetColumnCaption(int column, const QString& caption) {
  if (column < 0 || column >= ColumnCount || captions_[column] == caption) return;
  captions_[column] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultsModel::SetDarkRows(bool dark) {
  if (dark_rows_ == dark) return;
  dark_rows_ = dark;
  EmitAllChanged({Qt::BackgroundRole, Qt::ForegroundRole}, 0, ColumnCount - 1);
}

void ResultsModel::SetRows(const engine::SearchResult& result) {
  beginResetModel();
  // The old list is given up before the new one is allocated, so that two large lists need not be
  // in memory together; clear() alone would keep the capacity.
  rows_.clear();
  rows_.shrink_to_fit();
  folders_.clear();
  const std::vector<uint32_t>& shown = result.display.All();
  rows_.resize(shown.size());
  for (std::size_t g = 0, at = 0; g < result.display.GroupCount(); ++g)
    for (std::size_t k = 0; k < result.display.Of(g).size(); ++k, ++at) {
      // Groups of two and three files give `data` 1, 1, 2, 2, 2 and `origin` 0, 0, 1, 1, 1. `at`
      // runs in step with display.All(), which the filling below relies on.
      rows_[at].data = static_cast<int32_t>(g) + 1;
      rows_[at].origin = static_cast<uint32_t>(g);
    }

  // Reading the records is bound by memory latency (they lie scattered in
  // display order), so large lists are filled in slices on several threads.
  const std::size_t slices =
      shown.size() < kRowsPerFillThread
          ? 1
          : std::clamp<std::size_t>(shown.size() / kRowsPerFillThread, 1,
                                    std::max(1u, std::thread::hardware_concurrency()));
  const auto fill_slice = [&](std::size_t slice) {
    // The end of one slice is computed as the start of the next, so no row is left out or written
    // twice: 200000 rows in 3 slices split at 66666 and 133333. The threads share `result` for
    // reading and write separate rows, so they need no lock.
    for (std::size_t i = shown.size() * slice / slices; i < shown.size() * (slice + 1) / slices;
         ++i) {
      const engine::FileRecord& file = result.files[shown[i]];
      Row& row = rows_[i];
      row.name = file.name;
      row.folder = file.folder;
      row.crc = file.crc;
      row.identity = file.Identity();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t slice = 1; slice < slices; ++slice) helpers.emplace_back(fill_slice, slice);
  fill_slice(0);
  // The helpers use locals by reference, and the renumbering below reads the folders they write,
  // so they must have ended here.
  for (std::thread& helper : helpers) helper.join();

  // Only the folders that rows show are kept, numbered in the order met.
  constexpr uint32_t kUnseen = UINT32_MAX;
  // Maps a folder's index in the result to its index in folders_. Rows in folders 7, 2 and 7 come
  // out as 0, 1 and 0, with folders_ holding the old 7 and 2.
  std::vector<uint32_t> number(result.folders.size(), kUnseen);
  for (Row& row : rows_) {
    uint32_t& n = number[row.folder];
    if (n == kUnseen) {
      n = static_cast<uint32_t>(folders_.size());
      folders_.push_back(result.folders[row.folder]);
    }
    row.folder = n;
  }
  // Needs the finished folders_, and has to come before endResetModel(), when views start asking
  // for flags and locks.
  MarkProtectedFolders();
  count_ = static_cast<int>(rows_.size());
  checked_count_ = 0;
  checked_bytes_ = 0;
  gap_write_ = gap_read_ = 0;
  endResetModel();
}

void ResultsModel::sort(int column, Qt::SortOrder order) {
  // The checksum column orders by the space to free, as its header's tooltip says. A column out of
  // range, such as -1, brings back the order of the fill.
  static constexpr engine::GroupSortKey kKeys[ColumnCount] = {
      engine::GroupSortKey::kName, engine::GroupSortKey::kDate, engine::GroupSortKey::kSize,
      engine::GroupSortKey::kSpaceToFree, engine::GroupSortKey::kFolder};
  if (column < 0 || column >= ColumnCount)
    OrderGroups(std::nullopt, false);
  else
    OrderGroups(kKeys[column], order == Qt::DescendingOrder);
}

void ResultsModel::OrderGroups(std::optional<engine::GroupSortKey> key, bool descending) {
  if (count_ == 0) return;
  // The groups as GroupOrder sees them: in the order of the fill, each a
  // file per row (the names and folders of first members only), the items
  // the rows' present numbers.
  uint32_t origins = 0;
  for (const Row& row : rows_) origins = std::max(origins, row.origin + 1);
  // A counting sort by origin. Origins 0, 0, 2 give starts 0, 2, 2, 3: group g occupies starts[g]
  // up to starts[g + 1], and group 1, whose rows are gone, is empty.
  std::vector<uint32_t> starts(origins + 1, 0);
  for (const Row& row : rows_) ++starts[row.origin + 1];
  for (uint32_t g = 0; g < origins; ++g) starts[g + 1] += starts[g];
  // The rows in the order of the fill: by origin, in their order within it.
  std::vector<uint32_t> sequence(rows_.size());
  {
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    // Rows are taken in ascending order, so those of one group keep their order among themselves.
    // Each entry of `sequence` names the present row that goes to that position.
    for (uint32_t r = 0; r < rows_.size(); ++r) sequence[next[rows_[r].origin]++] = r;
  }
  if (key) {
    engine::SearchResult view;
    // The folders are copied just for the key that compares them.
    if (*key == engine::GroupSortKey::kFolder)
      view.folders.assign(folders_.begin(), folders_.end());
    view.files.resize(rows_.size());
    for (uint32_t g = 0; g < origins; ++g) {
      if (starts[g] == starts[g + 1]) continue;  // a group whose rows were all removed
      view.display.StartGroup();
      for (uint32_t k = starts[g]; k < starts[g + 1]; ++k) {
        const Row& row = rows_[sequence[k]];
        // Stored under the row's present number, so that the reordered list comes back as row
        // numbers and can replace `sequence` directly.
        engine::FileRecord& file = view.files[sequence[k]];
        file.size = row.identity.size;
        file.modified = row.identity.modified;
        if (k == starts[g]) {
          file.name = row.name;
          file.folder = row.folder;
        }
        view.display.Add(sequence[k]);
      }
    }
    sequence =
        engine::ReorderGroups(view.display, engine::GroupOrder(view, *key, descending)).All();
  }

  // Rows must not move before this signal, as views save their state on it. Ticks travel inside
  // the rows, so the totals need no recount.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> moved_to(rows_.size());
  std::vector<Row> reordered(rows_.size());
  int32_t ordinal = 0;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    Row& row = reordered[i] = std::move(rows_[sequence[i]]);
    // Groups are numbered anew by position, so the colours alternate in the new order as well.
    if (i == 0 || row.origin != reordered[i - 1].origin) ++ordinal;
    row.data = ordinal;
    // The inverse of `sequence`: for 2, 0, 1 it holds 1, 2, 0, the new position of each old row.
    moved_to[sequence[i]] = static_cast<int>(i);
  }
  rows_ = std::move(reordered);
  // Selections and the current cell are held as persistent indexes; without this mapping they
  // would stay at their row numbers and point to other files. Both lists must match entry by
  // entry, so invalid indexes are passed on too.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.push_back(index.isValid() ? this->index(moved_to[static_cast<std::size_t>(index.row())],
                                                  index.column())
                                    : index);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultsModel::Clear() { SetRows(engine::SearchResult()); }

std::string ResultsModel::FullPath(int row) const {
  return platform::WithSlash(Folder(row)) + FileName(row);
}

std::string ResultsModel::DateText(int row) const {
  return shell::FileTimeToText(platform::FileTimeTicks(At(row).identity.modified));
}

std::string ResultsModel::SizeText(int row) const {
  return shell::FormatSizeText(At(row).identity.size);
}

std::string ResultsModel::CrcText(int row) const { return shell::CrcText(At(row).crc); }

std::string ResultsModel::DetailText(int row) const {
  const Row& r = At(row);
  return shell::DetailText(platform::FileTimeTicks(r.identity.modified), r.identity.size, r.crc);
}

deletion::FileIdentity ResultsModel::Identity(int row) const {
  const Row& r = At(row);
  // Pairs the folder's identity from the search result with the file's own.
  return {folders_[r.folder].identity, r.identity};
}

void ResultsModel::EmitAllChanged(const QList<int>& roles, int first_column, int last_column) {
  // An empty table has no first or last cell to name.
  if (count_ == 0) return;
  emit dataChanged(index(0, first_column), index(count_ - 1, last_column), roles);
}

void ResultsModel::SetProtectedPlaces(std::vector<std::string> places) {
  protected_places_ = std::move(places);
  MarkProtectedFolders();
  // Protecting a place unticks its rows; lifting the protection does not bring the ticks back.
  for (Row& row : rows_)
    if (folder_protected_[row.folder]) row.checked = 0;
  CountChecked();
  // The check boxes come and go with the flags, which views ask again on a
  // change; the locks with the decoration.
  EmitAllChanged({Qt::CheckStateRole, Qt::DecorationRole}, ColName, ColName);
}

// Works the answer out once per folder, so checking a row is a lookup and not a path comparison.
// Must run again whenever folders_ or protected_places_ changes.
void ResultsModel::MarkProtectedFolders() {
  folder_protected_.assign(folders_.size(), 0);
  for (std::size_t f = 0; f < folders_.size(); ++f)
    folder_protected_[f] =
        deletion::IsInProtectedPlace(platform::WithSlash(folders_[f].path), protected_places_);
}

void ResultsModel::CountChecked() {
  checked_count_ = 0;
  checked_bytes_ = 0;
  for (const Row& row : rows_)
    if (row.checked) {
      ++checked_count_;
      checked_bytes_ += row.identity.size;
    }
}

void ResultsModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= count_ || (checked && Protected(row))) return;
  // The difference from the old state is 1, 0 or -1, so ticking a ticked row changes nothing, and
  // unticking one of 500 bytes takes off 500. Both totals need the old state and are updated
  // before it is overwritten.
  checked_count_ += int{checked} - At(row).checked;
  checked_bytes_ += (int64_t{checked} - At(row).checked) * At(row).identity.size;
  At(row).checked = checked;
  const QModelIndex cell = index(row, ColName);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ResultsModel::SetAllChecked(bool checked) {
  for (Row& row : rows_) row.checked = checked && !folder_protected_[row.folder];
  CountChecked();
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
}

void ResultsModel::InvertChecks() {
  // A protected row is unticked before and stays so, as the second condition overrides the
  // inversion.
  for (Row& row : rows_) row.checked = !row.checked && !folder_protected_[row.folder];
  CountChecked();
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
}

// Takes one state per row in the present order, nonzero meaning ticked. A list of another length
// is refused with nothing changed; protected rows stay unticked whatever their state says.
bool ResultsModel::SetChecks(const std::vector<uint8_t>& states) {
  if (states.size() != rows_.size()) return false;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    rows_[i].checked = states[i] != 0 && !folder_protected_[rows_[i].folder];
  CountChecked();
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
  return true;
}

// Goes with the present row order. After a sort the length still fits SetChecks(), but the states
// would land on other rows.
std::vector<uint8_t> ResultsModel::CheckStates() const {
  std::vector<uint8_t> states(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) states[i] = rows_[i].checked;
  return states;
}

// Needs strictly ascending row numbers, checked in full before anything changes, so false leaves
// the model as it was. The kept rows slide down over a widening gap and each moves at most once,
// which keeps many scattered removals linear. Removing 2, 3 and 6 of ten rows announces rows 2 to
// 3, then row 4.
bool ResultsModel::RemoveRows(const std::vector<int>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] < 0 || rows[i] >= count_ || (i > 0 && rows[i] <= rows[i - 1])) return false;
  int removed = 0;
  std::size_t i = 0;
  while (i < rows.size()) {
    const int first = rows[i];
    int last = first;
    while (++i < rows.size() && rows[i] == last + 1) last = rows[i];
    // Close the gap up to this run, so the run starts right after the kept rows.
    for (std::size_t k = gap_read_; k < static_cast<std::size_t>(first); ++k, ++gap_write_)
      if (gap_write_ != k) rows_[gap_write_] = std::move(rows_[k]);
    gap_read_ = static_cast<std::size_t>(first);
    // Rows from gap_read_ on have not moved yet, so the caller's numbers still index rows_
    // directly.
    for (int k = first; k <= last; ++k) {
      const Row& gone = rows_[static_cast<std::size_t>(k)];
      checked_count_ -= gone.checked;
      checked_bytes_ -= gone.checked * gone.identity.size;
    }
    // Views count without the rows already removed, hence the shift: after 2 and 3 are gone, row 6
    // is their row 4.
    beginRemoveRows(QModelIndex(), first - removed, last - removed);
    // Between runs the model's rows are those below gap_write_ followed by those from gap_read_
    // on. This and count_ must be right before endRemoveRows(), when views read the model again.
    gap_read_ = static_cast<std::size_t>(last) + 1;
    removed += last - first + 1;
    count_ -= last - first + 1;
    endRemoveRows();
  }
  if (removed > 0) {
    // Moves the rows after the last run down and cuts off the leftover tail, so rows_ is as long
    // as count_ again.
    for (std::size_t k = gap_read_; k < rows_.size(); ++k, ++gap_write_)
      rows_[gap_write_] = std::move(rows_[k]);
    rows_.resize(gap_write_);
  }
  // Two zeros stand for no gap.
  gap_write_ = gap_read_ = 0;
  return true;
}

// After removals the numbers may have holes, and groups 1 and 3 would meet in the same colour: 1,
// 1, 3, 3, 4 becomes 1, 1, 2, 2, 3. `origin` stays, so the order of the fill can still be
// restored.
void ResultsModel::RenumberGroups() {
  int32_t ordinal = 0;
  int32_t previous = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i == 0 || rows_[i].data != previous) ++ordinal;
    // Keeps the old number, since the row's own is overwritten next and the following row has to
    // be compared with the old one.
    previous = rows_[i].data;
    rows_[i].data = ordinal;
  }
  EmitAllChanged({Qt::BackgroundRole, GroupRole}, ColName, ColLocation);
}

}  // namespace parvello::ui
