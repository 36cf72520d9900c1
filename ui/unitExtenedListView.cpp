/*
 * Holds search results as a flat table and shows them with a check box per row, coloured by group.
 * SetRows fills the model; checks, removals and renumbering then change it in place. Rows of one
 * group lie next to each other and share a number, and the view's queries find groups by scanning
 * for runs of equal numbers. Each row stores an index into a shared folder list, and its date,
 * size and CRC texts are built on request. RemoveRows can leave holes in the numbering, which
 * RenumberGroups closes so that neighbouring groups differ in colour again.
 */
#include "ui/unitExtenedListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <thread>

#include "platform/local_time.h"
#include "shell/text_forms.h"
#include "ui/phrase_text.h"

namespace parvello::ui {
namespace {

const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 128, 0);
constexpr std::size_t kSeparatorLength = 106;
constexpr std::size_t kRowsPerFillThread = 65536;

// An empty folder becomes "/", and a folder that already ends in a slash, the root included, is
// returned as it is.
std::string WithSlash(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + '/';
}

}  // namespace

TResultsModel::TResultsModel(QObject* parent) : QAbstractTableModel(parent) {
  captions_[ColName] = QStringLiteral("Name");
  captions_[ColDate] = QStringLiteral("Date of last modification");
  captions_[ColSize] = QStringLiteral("Size");
  captions_[ColCrc] = QStringLiteral("CRC");
  captions_[ColLocation] = QStringLiteral("Location");
}

// Answers from count_, not rows_.size(), because the two differ while RemoveRows is at work. A
// valid parent has no children, as the table is flat.
int TResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

int TResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const {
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
    case Qt::BackgroundRole:
      // The lowest bit of the group number picks the colour: 1 and 3 are lime, 2 and 4 yellow.
      // Neighbouring groups contrast as long as their numbers are consecutive.
      return (Data(row) & 1) ? kLime : kYellow;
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

bool TResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != ColName ||
      index.row() >= count_)
    return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == ColName) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= ColumnCount)
    return {};
  return captions_[section];
}

void TResultsModel::SetColumnCaption(int column, const QString& caption) {
  // An unchanged caption sends no signal, which spares the view a needless refit of its columns.
  if (column < 0 || column >= ColumnCount || captions_[column] == caption) return;
  captions_[column] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void TResultsModel::SetRows(const engine::SearchResult& result) {
  beginResetModel();
  // The old storage is given up before the new list is allocated, so that two large lists need not
  // be in memory together.
  rows_.clear();
  rows_.shrink_to_fit();
  folders_.clear();
  const std::vector<uint32_t>& shown = result.display.All();
  rows_.resize(shown.size());
  // Relies on All() listing the groups one after another in the order of Of(g). Groups of 2 and 3
  // files give the numbers 1, 1, 2, 2, 2.
  for (std::size_t g = 0, at = 0; g < result.display.GroupCount(); ++g)
    for (std::size_t k = 0; k < result.display.Of(g).size(); ++k)
      rows_[at++].data = static_cast<int32_t>(g) + 1;

  // Reading the records is bound by memory latency (they lie scattered in
  // display order), so large lists are filled in slices on several threads.
  const std::size_t slices =
      shown.size() < kRowsPerFillThread
          ? 1
          : std::clamp<std::size_t>(shown.size() / kRowsPerFillThread, 1,
                                    std::max(1u, std::thread::hardware_concurrency()));
  // The end of one slice is the start of the next, so no row is skipped or written twice, and the
  // threads need no lock. With 200,000 rows in 3 slices the bounds are 0, 66,666, 133,333 and
  // 200,000.
  const auto fill_slice = [&](std::size_t slice) {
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
  // The calling thread takes slice 0 itself. All helpers must be joined before the folder pass
  // below, which reads and overwrites the row.folder values they write.
  fill_slice(0);
  for (std::thread& helper : helpers) helper.join();

  // Only the folders that rows show are kept, numbered in the order met.
  constexpr uint32_t kUnseen = UINT32_MAX;
  // Maps an index in result.folders to one in folders_. Rows in folders 7, 2, 7 become 0, 1, 0,
  // and folders_ then holds just those two folders.
  std::vector<uint32_t> number(result.folders.size(), kUnseen);
  for (Row& row : rows_) {
    uint32_t& n = number[row.folder];
    if (n == kUnseen) {
      n = static_cast<uint32_t>(folders_.size());
      folders_.push_back(result.folders[row.folder]);
    }
    row.folder = n;
  }
  count_ = static_cast<int>(rows_.size());
  gap_write_ = gap_read_ = 0;
  endResetModel();
}

// Loading an empty result resets the rows, folders, count and gap together, and tells the view
// through the same model reset.
void TResultsModel::Clear() { SetRows(engine::SearchResult()); }

std::string TResultsModel::FullPath(int row) const {
  return WithSlash(Folder(row)) + FileName(row);
}

std::string TResultsModel::DateText(int row) const {
  return shell::FileTimeToText(platform::FileTimeTicks(At(row).identity.modified));
}

std::string TResultsModel::SizeText(int row) const {
  return shell::FormatSizeText(At(row).identity.size);
}

std::string TResultsModel::CrcText(int row) const { return shell::CrcText(At(row).crc); }

std::string TResultsModel::DetailText(int row) const {
  const Row& r = At(row);
  return shell::DetailText(platform::FileTimeTicks(r.identity.modified), r.identity.size, r.crc);
}

// Joins the folder's identity, stored once in folders_, with the one kept in the row.
deletion::FileIdentity TResultsModel::Identity(int row) const {
  const Row& r = At(row);
  return {folders_[r.folder].identity, r.identity};
}

// Sends one signal for the whole range, so bulk changes write to rows_ directly instead of calling
// SetChecked per row. An empty table has no last row to name, hence the early return.
void TResultsModel::EmitAllChanged(const QList<int>& roles, int first_column, int last_column) {
  if (count_ == 0) return;
  emit dataChanged(index(0, first_column), index(count_ - 1, last_column), roles);
}

void TResultsModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= count_) return;
  At(row).checked = checked;
  const QModelIndex cell = index(row, ColName);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void TResultsModel::SetAllChecked(bool checked) {
  for (Row& row : rows_) row.checked = checked;
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
}

void TResultsModel::InvertChecks() {
  for (Row& row : rows_) row.checked = !row.checked;
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
}

// Takes states by row position, as CheckStates returns them, so they fit only the same rows in the
// same order. A list of another length is refused and changes nothing.
bool TResultsModel::SetChecks(const std::vector<uint8_t>& states) {
  if (states.size() != rows_.size()) return false;
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].checked = states[i] != 0;
  EmitAllChanged({Qt::CheckStateRole}, ColName, ColName);
  return true;
}

std::vector<uint8_t> TResultsModel::CheckStates() const {
  std::vector<uint8_t> states(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) states[i] = rows_[i].checked;
  return states;
}

// Takes row numbers as they were before the call, strictly ascending and in range. The check runs
// first, so a refused list, one with duplicates for example, leaves the table untouched. Kept rows
// are shifted down in a single pass, each moved at most once, however many runs are removed.
bool TResultsModel::RemoveRows(const std::vector<int>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] < 0 || rows[i] >= count_ || (i > 0 && rows[i] <= rows[i - 1])) return false;
  int removed = 0;
  std::size_t i = 0;
  while (i < rows.size()) {
    // Neighbouring rows are joined into one run: 2, 3, 6 gives the runs 2 to 3 and 6 to 6.
    const int first = rows[i];
    int last = first;
    while (++i < rows.size() && rows[i] == last + 1) last = rows[i];
    // Close the gap up to this run, so the run starts right after the kept rows.
    for (std::size_t k = gap_read_; k < static_cast<std::size_t>(first); ++k, ++gap_write_)
      if (gap_write_ != k) rows_[gap_write_] = std::move(rows_[k]);
    // The live rows are now those below gap_write_ followed by those from gap_read_ on, and their
    // number equals count_. This must hold at both the begin and the end signal, since listeners
    // may read the model then.
    gap_read_ = static_cast<std::size_t>(first);
    // The view counts without the rows already removed. For 2, 3, 6 it is told 2 to 3, then 4 to
    // 4, because two rows are gone by then.
    beginRemoveRows(QModelIndex(), first - removed, last - removed);
    gap_read_ = static_cast<std::size_t>(last) + 1;
    removed += last - first + 1;
    count_ -= last - first + 1;
    endRemoveRows();
  }
  if (removed > 0) {
    // Moves the rows behind the last run down and cuts off the rest. With 10 rows and 2, 3, 6
    // removed, rows 7 to 9 land at 4 to 6 and 7 rows remain.
    for (std::size_t k = gap_read_; k < rows_.size(); ++k, ++gap_write_)
      rows_[gap_write_] = std::move(rows_[k]);
    rows_.resize(gap_write_);
  }
  gap_write_ = gap_read_ = 0;
  return true;
}

// Numbers the runs of equal values 1, 2, 3 and so on: 1, 1, 3, 3, 4 becomes 1, 1, 2, 2, 3.
void TResultsModel::RenumberGroups() {
  int32_t ordinal = 0;
  int32_t previous = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i == 0 || rows_[i].data != previous) ++ordinal;
    // The old number has to be saved before it is overwritten, because the next row still carries
    // an old number and is compared with it.
    previous = rows_[i].data;
    rows_[i].data = ordinal;
  }
  EmitAllChanged({Qt::BackgroundRole, GroupRole}, ColName, ColLocation);
}

// Draws the current row as selected in every column and drops the focus frame from the single
// cell. Without an item view as the option's widget, just the frame is dropped.
void TResultsDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->state &= ~QStyle::State_HasFocus;
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget))
    if (view->currentIndex().isValid() && view->currentIndex().row() == index.row())
      option->state |= QStyle::State_Selected;
}

TExtendedListView::TExtendedListView(QWidget* parent) : QTreeView(parent), delegate_(this) {
  // The model has to be set before the column widths, as the header has no sections until then.
  setModel(&model_);
  setItemDelegate(&delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // without it, a bulk check change of 1,000,000 rows takes minutes
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setTextElideMode(Qt::ElideMiddle);  // a path's last folders tell the most

  static constexpr int kWidths[TResultsModel::ColumnCount] = {200, 140, 65, 65, 200};
  for (int column = 0; column < TResultsModel::ColumnCount; ++column)
    setColumnWidth(column, kWidths[column]);
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(true);
  FitColumns();
  // A new caption, after a language change for instance, may need more room than the old one.
  connect(&model_, &QAbstractItemModel::headerDataChanged, this, &TExtendedListView::FitColumns);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  // Both states get the same colours, so the selected row stays green when the window is not
  // active.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, kGreen);
    colours.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  setPalette(colours);
}

// Reports the topmost selected row. When nothing is selected both strings are left empty and the
// result is false.
bool TExtendedListView::GetSelectedFile(std::string& Folder, std::string& FileName) const {
  Folder.clear();
  FileName.clear();
  int row = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (row < 0 || index.row() < row) row = index.row();
  if (row < 0 || row >= model_.RowCount()) return false;
  Folder = model_.Folder(row);
  FileName = model_.FileName(row);
  return true;
}

// Finds the first group whose rows are all checked and returns its paths. While candidate is true,
// every row of the current group seen so far was checked. Group numbers start at 1, so -1 matches
// no group at the first row.
bool TExtendedListView::GetFullyCheckedGroup(std::vector<std::string>& GroupFiles) const {
  GroupFiles.clear();
  const int count = model_.RowCount();
  int32_t current = -1;
  bool candidate = false;
  int start = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t data = model_.Data(i);
    if (!candidate && data == current) continue;
    if (data != current) {
      // A new group begins while the previous one is still a candidate, so that one is complete.
      // If group 1 has an unchecked row and rows 2 and 3 form a checked group 2, the scan stops at
      // row 4 with start at 2. A last group has no row after it and is settled when the loop ends.
      if (candidate) break;
      start = i;
      current = data;
      candidate = true;
    }
    if (!model_.Checked(i)) candidate = false;
  }
  if (candidate)
    for (int i = start; i < count && model_.Data(i) == current; ++i)
      GroupFiles.push_back(model_.FullPath(i));
  return !GroupFiles.empty();
}

bool TExtendedListView::GetCheckedFiles(std::vector<std::string>& Paths,
                                        std::vector<std::string>& Details,
                                        bool AddSeparators) const {
  Paths.clear();
  Details.clear();
  const int count = model_.RowCount();
  for (int i = 0; i < count; ++i) {
    if (!model_.Checked(i)) continue;
    const bool opens_group = i > 0 && ((model_.Data(i) ^ model_.Data(i - 1)) & 1) != 0;
    if (opens_group && AddSeparators) {
      Paths.emplace_back(kSeparatorLength, '-');
      // An empty detail accompanies the separator, so an index means the same entry in both lists.
      Details.emplace_back();
    }
    Paths.push_back(model_.FullPath(i));
    Details.push_back(model_.DetailText(i));
  }
  return !Paths.empty();
}

// Splits each group that has a checked row: checked files go to Items, unchecked ones to Kept as
// the copies that stay. A group of three with one box checked gives one item and two kept copies;
// a group without checks is left out of both.
bool TExtendedListView::GetDeletionItems(std::vector<deletion::DeletionItem>& Items,
                                         deletion::KeptCopies& Kept) const {
  Items.clear();
  Kept = {};
  const int count = model_.RowCount();
  for (int start = 0, end = 0; start < count; start = end) {
    bool any_checked = false;
    for (end = start; end < count && model_.Data(end) == model_.Data(start); ++end)
      any_checked = any_checked || model_.Checked(end);
    if (!any_checked) continue;
    // Has to come before the Kept.Add calls, which pass no group number. The items carry the
    // returned number, which ties them to their group's kept copies.
    const uint32_t group = Kept.StartGroup();
    for (int i = start; i < end; ++i) {
      if (model_.Checked(i))
        Items.push_back({model_.FullPath(i), model_.DetailText(i), model_.Identity(i), group});
      else
        Kept.Add({model_.FullPath(i), model_.Identity(i)});
    }
  }
  return !Items.empty();
}

// Widens columns that are too narrow for their header or measured contents. It does not shrink
// any, so a wider column set by the user stays.
void TExtendedListView::FitColumns() {
  const QFontMetrics metrics(font());
  const int padding = 3 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
  // A date with two-digit day, month, hour and minute: as wide as dates get.
  const std::string widest_date = shell::FileTimeToText(
      (uint64_t{13'410'000'000} + 28 * 86'400 + 22 * 3'600 + 58 * 60) * 10'000'000);
  // Zero means the contents are not measured and the header alone sets the minimum.
  const int contents[TResultsModel::ColumnCount] = {
      0, metrics.horizontalAdvance(FromBytes(widest_date)) + padding, 0,
      metrics.horizontalAdvance(QStringLiteral("DDDDDDDD")) + padding, 0};
  // The last column is left out because it stretches to fill the view.
  for (int column = 0; column + 1 < TResultsModel::ColumnCount; ++column) {
    const int needed = std::max(header()->sectionSizeHint(column), contents[column]);
    if (columnWidth(column) < needed) setColumnWidth(column, needed);
  }
}

void TExtendedListView::SelectRow(int row) {
  if (row < 0 || row >= model_.RowCount()) return;
  const QModelIndex index = model_.index(row, TResultsModel::ColName);
  // Moves the current index and the selection together: the delegate highlights the current row,
  // while GetSelectedFile reads the selection.
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void TExtendedListView::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so that the selection reflects this press before it is read for the
  // menu.
  QTreeView::mousePressEvent(event);
  if (!(event->buttons() & Qt::RightButton)) return;
  std::string folder, name;
  if (GetSelectedFile(folder, name))
    emit ContextMenuRequested(folder, name, event->globalPosition().toPoint());
}

void TExtendedListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // Sent wherever the double click lands, even off the rows, and carries no row.
  emit DblClick();
}

void TExtendedListView::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current row's box whichever column holds the focus.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
      currentIndex().isValid()) {
    const int row = currentIndex().row();
    model_.SetChecked(row, !model_.Checked(row));
    event->accept();
    // Returning here keeps the base class from handling Space too, which would toggle the box a
    // second time when the name column is current.
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace parvello::ui
