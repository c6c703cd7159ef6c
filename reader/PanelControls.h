#pragma once

#include <QIcon>
#include <QImage>
#include <QTreeWidget>
#include <QWidget>
#include <vector>

class QAbstractItemModel;
class QScrollBar;

namespace lks::kit {
class CSkinMenu;
}

namespace lks::reader {

// The record behind a row of the memo list.
struct ST_MEMO_ITEM {
    int page = 0;    // from 0
    int isNote = 0;  // 1 note, 0 highlight, 2 underline
    int memoKey = 0;
};

// The side panel's list: 40-pixel rows of a text and, below it, the page (and for the memo list
// the kind). Kind 0 bookmarks, 1 notes and highlights, 2 search results.
class CTransparentListBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    explicit CTransparentListBox(QWidget* parent = nullptr);

    // The row text's shadow, when on, is drawn first in its colour (white while the list is
    // disabled), moved by the offset right and down.
    void SetAppearance(const QString& face, QColor text, QColor selText, bool bShadow,
                       QColor shadow, int nShadowOffset);
    // Rows kept elsewhere: the model's text (Qt::DisplayRole) and item data (Qt::UserRole, none
    // while not known) are read for the rows drawn. AddItem and AddMemoItem are for lists
    // without one; ResetItems removes the model's rows.
    void SetModel(QAbstractItemModel* model);
    int AddItem(const QString& text, qint64 data);
    int AddMemoItem(const QString& text, const ST_MEMO_ITEM& record);
    void ResetItems(bool bRepaint);
    int GetCount() const;
    QString GetText(int row) const;
    qint64 GetItemData(int row) const;  // -1 when the model does not know it yet
    const ST_MEMO_ITEM* GetMemo(int row) const;
    int GetCurSel() const { return m_nSelected; }
    void SetCurSel(int row);
    int GetTopIndex() const { return m_nTop; }
    int RowAt(int y) const;  // -1 below the last row
    QRect RowRect(int row) const;
    // The row's second line: "%d 페이지", and for the memo list its kind.
    QString PageText(int row) const;
    QString KindText(int row) const;
    QString EmptyText() const;

    int m_nListKind = 0;
    bool m_bFreeze = false;
    QColor m_crText{99, 99, 99};
    QColor m_crSelText{40, 40, 40};
    bool m_bShadow = false;
    QColor m_crShadow{0, 0, 0};
    int m_nShadowOffset = 3;

signals:
    // A row was chosen by a click or the keyboard.
    void selChange(int row);
    // The context menu's "삭제" or the Delete key on the selected row (kinds 0 and 1).
    void deleteRequested(int row);
    // A double click on a row (the memo page edits a note with it).
    void rowActivated(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // Shows the menu at a screen point; the chosen command, 0 for none (tests replace it).
    virtual int ExecMenu(lks::kit::CSkinMenu& menu, const QPoint& global);

private:
    struct Item {
        QString text;
        qint64 data = 0;
        ST_MEMO_ITEM memo;
    };
    void Select(int row, bool bNotify);
    void OnRowsReset();
    void SetTop(int top);
    void SyncScrollBar();
    int VisibleRows() const;
    std::vector<Item> m_items;
    QAbstractItemModel* m_pModel = nullptr;
    int m_nSelected = -1;
    int m_nTop = 0;
    QString m_strFace = QStringLiteral("맑은 고딕");
    QScrollBar* m_pScroll = nullptr;
    QImage m_picture;  // what a frozen list keeps showing
};

// The contents tree: flat panel colours, box bitmaps for expandable items, 18-pixel rows.
class VividTree : public QTreeWidget {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, PageRole, TargetRole };

    explicit VividTree(QWidget* parent = nullptr);

    // The icon drawn 18 pixels left of the text of items without children (16 x 16).
    virtual void SetItemIcon(const QIcon& icon);
    virtual QIcon GetItemIcon(QTreeWidgetItem* item) const;
    // Background: 0 the bitmap (tiled, or stretched with m_bStretchBitmap; the solid fill while
    // there is none), 1 a horizontal gradient between the two colours, 2 a solid fill.
    void SetBackgroundBitmap(const QImage& bitmap) { m_bmpBackground = bitmap; }
    // The background as painted under the items, for a viewport of size.
    QImage PaintBackground(const QSize& size) const;

    int m_nBackgroundMode = 1;
    bool m_bStretchBitmap = false;
    QColor m_crGradientFrom{245, 245, 244};
    QColor m_crGradientTo{245, 245, 244};

signals:
    // A left button release on the tree (the panel then activates the main window).
    void released();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QIcon m_iconItem;  // for items without children; none by default
    QImage m_bmpBackground;
};

// One contents entry as the EPUB control gives it: the tree is built from entries in document
// order by their depth.
struct SContentsEntry {
    QString strTitle, strTarget;
    int nKind = 0;
    int nPage = 0;
    int nDepth = 0;
};
// Parent of each entry (-1 for a top-level one): an entry deeper than the one before it is a
// child of the entry inserted last, whatever the jump; a shallower one goes back to the
// nearest earlier entry above its depth.
std::vector<int> ContentsParents(const std::vector<SContentsEntry>& entries);

}  // namespace lks::reader
