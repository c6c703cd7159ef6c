#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "common/controls/BusyProgressCtrl.h"
#include "common/controls/SkinEdit.h"
#include "viewer/core/ContentInfo.h"

class CThumbnailView;
class CTransparentBook;

// A book tile: the cover, the title and author lines and the reading-progress strip. The
// application keeps a pool of them; each gets its window later, as a hidden child of the
// bookshelf view, and shows position m_nPosition of the current page.
class CTransparentStatic : public QWidget {
    Q_OBJECT
public:
    enum { IDC_TITLE = 22003, IDC_WRITER = 22004 };

    explicit CTransparentStatic(QWidget* parent = nullptr);
    ~CTransparentStatic() override;

    // Makes the tile's window as a hidden 197 x 267 child of the view.
    bool Create(CThumbnailView* pView);
    bool HasWindow() const { return m_pView != nullptr; }
    // Takes the window down again (sign-out); Create makes it anew.
    void DestroyWindow();

    void SetBookInfo(const ST_CONTENT_INFO& book, int nPosition);
    // The tile's book becomes the main window's selected book.
    void SetCurrentBook();
    void Select();    // UM_MESSAGE_SELECT
    void Unselect();  // UM_MESSAGE_UNSELECT
    void SetReadingProgress(int value);
    int ReadingProgress() const { return m_nProgress; }

    QString BookKey() const { return MakeBookKey(m_nEbFileNo, m_nStackNo); }
    CThumbnailView* View() const { return m_pView; }
    CTransparentBook* Book() const { return m_pBook; }
    QString TitleText() const;
    QString WriterText() const;

    CTransparentBook* m_pBook = nullptr;
    QString m_strCoverPath;
    QString m_strWriter;
    QString m_strTitle;
    QFont m_font;
    lks::kit::CSkinEdit* m_pEditTitle = nullptr;
    lks::kit::CSkinEdit* m_pEditWriter = nullptr;
    lks::kit::CKCBusyProgressCtrl* m_pProgress = nullptr;
    int m_nPosition = 0;
    bool m_bSelected = false;
    int m_nEbFileNo = 0;
    int m_nStackNo = 0;
    QString m_strDownloadUrl;
    float m_fCharWidth = 0.f;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ApplySelectionLook();
    CThumbnailView* m_pView = nullptr;
    int m_nProgress = 0;
};
