#include "ColourListModel.h"

#include <QSize>
#include <algorithm>

std::optional<PickedColour> ColourListModel::colourAt(int row) const
{
    if (row < 0 || row >= m_colours.size())
        return std::nullopt;
    return m_colours[row];
}

bool ColourListModel::contains(TraceColour colour) const
{
    return std::any_of(m_colours.cbegin(), m_colours.cend(),
                       [colour](const PickedColour &picked) { return picked.colour == colour; });
}

void ColourListModel::append(const PickedColour &colour)
{
    const int row = int(m_colours.size());
    beginInsertRows(QModelIndex(), row, row);
    m_colours.append(colour);
    endInsertRows();
}

void ColourListModel::setColours(const QList<PickedColour> &colours)
{
    beginResetModel();
    m_colours = colours;
    endResetModel();
}

void ColourListModel::setTolerance(int row, double tolerance)
{
    const auto picked = colourAt(row);
    if (!picked || picked->tolerance == tolerance)
        return;
    setData(index(row), QVariant::fromValue(PickedColour{picked->colour, tolerance}));
}

int ColourListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_colours.size());
}

QVariant ColourListModel::data(const QModelIndex &index, int role) const
{
    const auto picked = colourAt(index.row());
    if (!index.isValid() || !picked)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return picked->text();
    case colourRole:
        return QVariant::fromValue(*picked);
    case Qt::SizeHintRole:
        return QSize(1, 12); // rows as close as the list's small font allows
    default:
        return {};
    }
}

bool ColourListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_colours.size() || role != colourRole ||
        !value.canConvert<PickedColour>())
        return false;
    const PickedColour picked = value.value<PickedColour>();
    if (m_colours[index.row()] == picked)
        return true;
    m_colours[index.row()] = picked;
    emit dataChanged(index, index);
    return true;
}

bool ColourListModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_colours.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_colours.remove(row, count);
    endRemoveRows();
    return true;
}
