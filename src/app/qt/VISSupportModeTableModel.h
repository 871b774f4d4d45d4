#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>

// A read-only Qt table over one of the support-mode controllers: the controller keeps the rows,
// this model only shows them, so the table logic stays testable without Qt.
class VISSupportModeTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using RowCount = std::function<std::size_t()>;
  using CellText = std::function<std::string(std::size_t row, int column)>;

  VISSupportModeTableModel(int columnCount, RowCount rowCount, CellText cellText,
                           QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void setHeaders(const QStringList& headers);
  // The controller changed: every row is read again.
  void reload();

 private:
  int columnCount_;
  RowCount rowCount_;
  CellText cellText_;
  QStringList headers_;
};
