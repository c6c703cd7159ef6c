/*
 * The model is just a row count and a row-reading callback: each data() call fetches its row
 * through the callback, and the count can only grow, reset or trigger a redraw.
 */
#include "reader/SearchResultModel.h"

namespace lks::reader {

void CSearchResultModel::SetReader(Source source, RowReader reader)
{
    beginResetModel();
    m_source = source;
    m_fnReader = std::move(reader);
    m_nCount = 0;
    endResetModel();
}

void CSearchResultModel::SetRowCount(int count)
{
    count = std::max(0, count);
    if (count > m_nCount) {
        // Growing from 3 to 5 announces only rows 3 and 4, so the rows already shown stay in
        // place.
        beginInsertRows(QModelIndex(), m_nCount, count - 1);
        m_nCount = count;
        endInsertRows();
    } else if (count < m_nCount) {
        beginResetModel();
        m_nCount = count;
        endResetModel();
    } else if (count > 0) {
        // With an equal, nonzero count, every row is marked changed, so the view calls data()
        // again and picks up pages that moved.
        emit dataChanged(index(0), index(count - 1));
    }
}

int CSearchResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nCount;
}

QVariant CSearchResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nCount || !m_fnReader ||
        (role != Qt::DisplayRole && role != Qt::UserRole))
        return QVariant();
    QString text;
    int page = -1;
    if (!m_fnReader(index.row(), &text, &page))
        return QVariant();
    if (role == Qt::DisplayRole)
        return text;
    // A page of -1 from the reader gives an empty QVariant, the same as a failed read.
    return page >= 0 ? QVariant(page) : QVariant();
}

bool CSearchResultModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row != 0 || count != m_nCount)
        return false;
    SetRowCount(0);
    return true;
}

}  // namespace lks::reader
