#pragma once

#include <QAbstractListModel>
#include <functional>

namespace lks::reader {

// The rows of the search page: as many as the hits found so far, each read from where the
// engine keeps its hits only when the list draws it, so a list of many thousand hits costs
// what is on screen, and a page number the book's layout changed is read anew.
class CSearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row's text and its page (from 0, -1 while the book's pages are not counted yet).
    using RowReader = std::function<bool(int row, QString* text, int* page)>;

    // Which engine the rows are read from.
    enum Source { kNone, kPdf, kEpub };

    explicit CSearchResultModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Where the rows come from; the rows go.
    void SetReader(Source source, RowReader reader);
    Source GetSource() const { return m_source; }
    // Rows beyond the last are added; fewer rows start the list afresh; the same number
    // redraws them (their pages may have moved).
    void SetRowCount(int count);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the text; Qt::UserRole: the page, absent while not known.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only every row at once: the hits are kept in the order they were found.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    Source m_source = kNone;
    RowReader m_fnReader;
    int m_nCount = 0;
};

}  // namespace lks::reader
