/*
 * Shows the results model as a flat, row-selecting tree and answers the questions that a deletion
 * or a list of files asks of it. The constructor joins model, delegate and header, and after that
 * the checks, group ordinals and order of rows are read from the model at each call, so no copy
 * can go stale. The queries clear their outputs first and make a forward pass in display order,
 * relying on the rows of a group being adjacent. Palette changes go to the model as a dark or
 * light choice, while mouse events reach the base class before any signal is sent.
 */
#include "ui/results_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "shell/text_forms.h"
#include "ui/colour_contrast.h"
#include "ui/phrase_text.h"

namespace parvello::ui {
namespace {

const QColor kGreen(0, 128, 0);
constexpr std::size_t kSeparatorLength = 106;

// Compares the two colours with each other, not with a fixed threshold, so any theme gets an
// answer. Equal luminance counts as a light palette.
bool LightTextOnDark(const QPalette& palette) {
  return RelativeLuminance(palette.color(QPalette::Base)) <
         RelativeLuminance(palette.color(QPalette::Text));
}

}  // namespace

void ResultsDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
  // The base call fills the option from the index, so it comes first and the lines below adjust
  // its result.
  QStyledItemDelegate::initStyleOption(option, index);
  option->state &= ~QStyle::State_HasFocus;
  // Fusion draws a check box's outline from the Window colour; taken from the
  // row's text colour, the box stands out of light and dark rows alike.
  if (const QVariant text = index.data(Qt::ForegroundRole); text.isValid())
    option->palette.setColor(QPalette::Window, text.value<QColor>());
  // The current row can differ from the selected one, so it is given the selected state here to be
  // painted green as well.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget))
    if (view->currentIndex().isValid() && view->currentIndex().row() == index.row())
      option->state |= QStyle::State_Selected;
}

// The view does not take ownership of a model or delegate set on it; both are members. The
// delegate also has the view as its parent, but members are destroyed before the base class
// deletes its children, so it is removed from that list in time and not deleted twice.
ResultsView::ResultsView(QWidget* parent) : QTreeView(parent), delegate_(this) {
  setModel(&model_);
  setItemDelegate(&delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // without it, a bulk check change of 1,000,000 rows takes minutes
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideMiddle);  // a path's last folders tell the most

  // In the order of ResultsModel::Column: name, date, size, CRC, location.
  static constexpr int kWidths[ResultsModel::ColumnCount] = {200, 140, 65, 65, 200};
  for (int column = 0; column < ResultsModel::ColumnCount; ++column)
    setColumnWidth(column, kWidths[column]);
  header()->setStretchLastSection(true);
  header()->setSectionsClickable(true);
  // A click orders the groups (ResultsModel::sort); none is ordered at first
  // nor after a new fill.
  header()->setSortIndicatorShown(true);
  // Must precede setSortingEnabled, which sorts at once by the section the indicator shows.
  // Section -1 is out of range for the model's sort and so keeps the order of the fill.
  header()->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
  connect(&model_, &QAbstractItemModel::modelReset, this,
          [this] { header()->setSortIndicator(-1, Qt::AscendingOrder); });
  FitColumns();
  // Captions set later can be wider than the columns fitted above, so each header change fits them
  // again.
  connect(&model_, &QAbstractItemModel::headerDataChanged, this, &ResultsView::FitColumns);

  QPalette colours = palette();
  // The disabled group keeps the colours of the theme.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Highlight, kGreen);
    colours.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  setPalette(colours);
  // Sets the starting state; later palette changes arrive through changeEvent.
  model_.SetDarkRows(LightTextOnDark(palette()));
}

bool ResultsView::SelectedFile(std::string& Folder, std::string& FileName) const {
  Folder.clear();
  FileName.clear();
  // -1 means no row found yet; the loop keeps the topmost selected row.
  int row = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    if (row < 0 || index.row() < row) row = index.row();
  if (row < 0 || row >= model_.RowCount()) return false;
  Folder = model_.Folder(row);
  FileName = model_.FileName(row);
  return true;
}

// With Data 1, 1, 2, 2 and checks 1, 0, 1, 1, row 1 rules out the first group, row 2 starts a new
// candidate, and the loop ends with start at 2, so rows 2 and 3 are returned.
bool ResultsView::FirstFullyMarkedGroup(std::vector<std::string>& GroupFiles) const {
  GroupFiles.clear();
  const int count = model_.RowCount();
  // Ordinals start at 1, so -1 makes row 0 open a group.
  int32_t current = -1;
  bool candidate = false;
  int start = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t data = model_.Data(i);
    if (!candidate && data == current) continue;
    if (data != current) {
      // A new ordinal while the candidate still stands means the group before it was checked
      // throughout. Leaving before start and current are overwritten keeps them on that group.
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

bool ResultsView::MarkedFiles(std::vector<std::string>& Paths, std::vector<std::string>& Details,
                              bool AddSeparators) const {
  Paths.clear();
  Details.clear();
  const int count = model_.RowCount();
  for (int i = 0; i < count; ++i) {
    if (!model_.Checked(i)) continue;
    // Only the lowest bit counts: ordinals 1 and 2 give 3, whose low bit is set, while 2 and 2
    // give 0.
    const bool opens_group = i > 0 && ((model_.Data(i) ^ model_.Data(i - 1)) & 1) != 0;
    if (opens_group && AddSeparators) {
      Paths.emplace_back(kSeparatorLength, '-');
      // The empty detail keeps index i of both lists on the same entry.
      Details.emplace_back();
    }
    Paths.push_back(model_.FullPath(i));
    Details.push_back(model_.DetailText(i));
  }
  return !Paths.empty();
}

bool ResultsView::DeletionItems(std::vector<deletion::DeletionItem>& Items,
                                deletion::KeptCopies& Kept) const {
  Items.clear();
  Kept = {};
  const int count = model_.RowCount();
  for (int start = 0, end = 0; start < count; start = end) {
    bool any_checked = false;
    // The row at start equals itself, so end moves on by at least one and the outer loop cannot
    // stall. Data is compared in full here, not by parity.
    for (end = start; end < count && model_.Data(end) == model_.Data(start); ++end)
      any_checked = any_checked || model_.Checked(end);
    if (!any_checked) continue;
    // Groups without a checked row get no number, so Kept's numbering can differ from the ordinals
    // shown.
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

void ResultsView::FitColumns() {
  const QFontMetrics metrics(font());
  const int padding = 3 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
  // A date with two-digit day, month, hour and minute: as wide as dates get.
  const std::string widest_date = shell::FileTimeToText(
      (uint64_t{13'410'000'000} + 28 * 86'400 + 22 * 3'600 + 58 * 60) * 10'000'000);
  // A 0 leaves the heading alone to set the column's least width.
  const int contents[ResultsModel::ColumnCount] = {
      0, metrics.horizontalAdvance(FromBytes(widest_date)) + padding, 0,
      metrics.horizontalAdvance(QStringLiteral("DDDDDDDD")) + padding, 0};
  // The last column is left out because it stretches to fill the view.
  for (int column = 0; column + 1 < ResultsModel::ColumnCount; ++column) {
    const int needed = std::max(header()->sectionSizeHint(column), contents[column]);
    if (columnWidth(column) < needed) setColumnWidth(column, needed);
  }
}

void ResultsView::SelectRow(int row) {
  if (row < 0 || row >= model_.RowCount()) return;
  const QModelIndex index = model_.index(row, ResultsModel::ColName);
  // One call moves both the selection and the keyboard's current row, which the delegate would
  // otherwise paint as two green rows.
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void ResultsView::mousePressEvent(QMouseEvent* event) {
  QTreeView::mousePressEvent(event);
  if (!(event->buttons() & Qt::RightButton)) return;
  // Copies, so a receiver of the signal may change the model without affecting the texts it was
  // given.
  std::string folder, name;
  if (SelectedFile(folder, name))
    emit ContextMenuRequested(folder, name, event->globalPosition().toPoint());
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

void ResultsView::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current row's box whichever column holds the focus.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
      currentIndex().isValid()) {
    const int row = currentIndex().row();
    // The model leaves a protected row unchecked. Returning without the base call keeps the key
    // from being handled a second time.
    model_.SetChecked(row, !model_.Checked(row));
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ResultsView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) model_.SetDarkRows(LightTextOnDark(palette()));
  QTreeView::changeEvent(event);
}

}  // namespace parvello::ui
