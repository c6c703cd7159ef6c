#pragma once

#include <QPoint>
#include <QStringList>
#include <map>
#include <vector>

#include "common/controls/HoverButton.h"
#include "common/controls/ThemeDialog.h"
#include "common/controls/ThemeListCtrl.h"
#include "viewer/core/ContentInfo.h"
#include "viewer/core/LibraryHost.h"
#include "viewer/windows/DragDropPictureDlg.h"
#include "viewer/windows/SingletonWindow.h"

namespace lks::viewer {
struct SReportRow;
class CBookshelfHost;
}  // namespace lks::viewer

// The list pane: one row per book of the shown page, eleven text columns and the book key in a
// hidden twelfth. A row acts like its tile: a click selects the book, a double click (or Enter)
// opens or downloads it, a right click shows its menu, a drag onto a shelf adds it there. Every
// action finds its book by the row's key, so a sorted list acts on the right book.
class CReportDlg : public lks::kit::CThemeDialog, public CSingletonWindow<CReportDlg> {
    Q_OBJECT
public:
    enum { IDD = 145, IDC_LIST = 1015, IDC_HIDE_LEFT = 1025, IDC_SHOW_LEFT = 1026 };
    // Height of the strip the pane paints above the list, in line with the list's header.
    static constexpr int kHeaderStrip = 26;
    enum { kKeyColumn = 11, kStatusColumn = 10 };

    explicit CReportDlg(QWidget* parent = nullptr);
    ~CReportDlg() override;

    // The relayout's rows for the shown page. A heading sort the user chose, the selected book
    // and, for the same books, the scroll position stay.
    void FillRows(const std::vector<lks::viewer::SReportRow>& rows);
    // The download column of one book, by key.
    void SetRowState(const QString& key, const lks::viewer::SBookViewState& state);
    int RowOfKey(const QString& key) const;
    QString KeyOfRow(int row) const;

    // The row notices of the list.
    void OnRowClicked(int row);
    void OnRowDoubleClicked(int row);
    void OnRowRightClicked(int row);
    void OnBeginDrag(int row);

    lks::kit::CThemeListCtrl* m_pList = nullptr;
    lks::kit::CHoverButton m_btnHideLeft;
    lks::kit::CHoverButton m_btnShowLeft;
    // The book record of each row, by the row's number (column 0) - 1.
    std::map<int, ST_CONTENT_INFO> m_mapRowRecord;
    int m_nCurRow = -1;
    bool m_bDragging = false;
    QPoint m_ptDragStart;  // screen
    SShelfDrag m_drag;
    bool m_bFilled = false;

signals:
    void rowsFilled();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void OnListNotify(const lks::kit::NMTHEMELIST& nm);
    void SetStatus(int row, const lks::viewer::SBookViewState& state);
    lks::viewer::CBookshelfHost* Host() const;
    void DragMove(const QPoint& global);
    void Drop(const QPoint& global);
    void EndDrag();

    QPoint m_ptPress;  // screen point of the last left press on the list
    QString m_strDragKey;
};

// The colours and fonts the list pane and the download-error list give their lists.
void SetListColors(lks::kit::CThemeListCtrl* list);

// The download-error list: the books a download of all books could not fetch, with the reason.
// One object for the whole run; each download of all books shows it again with new rows.
class CResultDlg : public lks::kit::CThemeDialog {
    Q_OBJECT
public:
    enum { IDD = 228, IDC_LIST = 1059, IDC_OK = 1058 };
    enum { kKeyColumn = 3 };

    explicit CResultDlg(QWidget* parent = nullptr);

    // Rows from the failures (book key -> text; "OK" entries are left out), titles by key.
    void SetErrors(const std::map<QString, QString>& errors,
                   const std::map<QString, QString>& titles);
    lks::kit::CThemeListCtrl* List() const { return m_pList; }
    QAbstractButton* OkButton() const { return m_pOk; }
    // The book key of a row.
    QString KeyOfRow(int row) const;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    lks::kit::CThemeListCtrl* m_pList = nullptr;
    QAbstractButton* m_pOk = nullptr;
};
