/*
 * Answers a Qt view's questions from two callbacks: the row count and the text of a cell are asked
 * for on each call and not stored, while the column count and the headers are kept here. After the
 * rows change, reload has to be called, since the view learns of it only through the model reset.
 */
#include "app/qt/VISSupportModeTableModel.h"

#include <utility>

VISSupportModeTableModel::VISSupportModeTableModel(int columnCount, RowCount rowCount,
                                                   CellText cellText, QObject* parent)
    : QAbstractTableModel(parent),
      columnCount_(columnCount),
      rowCount_(std::move(rowCount)),
      cellText_(std::move(cellText)) {}

int VISSupportModeTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a flat table have no children.
  if (parent.isValid()) return 0;
  return static_cast<int>(rowCount_());
}

int VISSupportModeTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columnCount_;
}

QVariant VISSupportModeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return QString::fromStdString(cellText_(static_cast<std::size_t>(index.row()), index.column()));
}

QVariant VISSupportModeTableModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= headers_.size()) return {};
  return headers_.at(section);
}

void VISSupportModeTableModel::setHeaders(const QStringList& headers) {
  headers_ = headers;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

void VISSupportModeTableModel::reload() {
  beginResetModel();
  endResetModel();
}
