#pragma once

#include "colour/PickedColour.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

Q_DECLARE_METATYPE(PickedColour)

// The colours picked as copper, in the order the matching rule takes them. The list view shows
// each as its text; the colours themselves are kept here, never read back from the text.
class ColourListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role that gives and takes a row's PickedColour.
    static constexpr int colourRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    const QList<PickedColour> &colours() const { return m_colours; }
    std::optional<PickedColour> colourAt(int row) const;
    bool contains(TraceColour colour) const;
    void append(const PickedColour &colour);
    void setColours(const QList<PickedColour> &colours);
    void setTolerance(int row, double tolerance);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = colourRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    QList<PickedColour> m_colours;
};
