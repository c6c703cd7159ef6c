#pragma once

#include "viewer/windows/BookshelfHost.h"

class COrvexBooksReaderDlg;

namespace lks::viewer {

// The main window and the application object as the bookshelf, its tiles and the pager see
// them: the book lists, download.xml and the download state, the selected book, the commands.
// GUI thread only.
class CMainDlgBookshelfHost : public CBookshelfHost {
public:
    explicit CMainDlgBookshelfHost(COrvexBooksReaderDlg* pDlg) : m_pDlg(pDlg) {}

    LibraryMap& Library() override;
    std::unique_lock<std::recursive_mutex> LockLibrary() override;
    int ShownListIndex() const override;
    int LibraryKind() const override;
    DownloadInfoMap ReadDownloadInfo() override;
    QByteArray DownloadInfoStamp() const override;
    SBookViewState BookState(const QString& key) const override;
    QString ThumbDir() const override;
    QString ContentsDir() const override;
    bool IsParked() const override;
    bool IsLibraryReady() const override;
    bool GetSelectedKey(QString* key) const override;
    void SetSelectedBook(const QString& key, const QString& fileNo, const QString& url) override;
    void SetPageLabel(const QString& text, bool bShown) override;
    void SaveScrollPos(int pos) override;
    void SendCommand(int id) override;
    void OpenBook(const QString& key) override;
    void DownloadBook(const QString& key) override;
    void DeleteBook(const QString& key) override;
    void SetNoOpenAfterDownload() override;
    void BringMainWindowToFront() override;
    void HideLeftPane(bool bHide) override;
    QRect ShelfListScreenRect() const override;
    int ShelfCount() const override;
    int ShelfTopIndex() const override;
    void MarkDropRow(int row) override;
    void FillReportRows(const std::vector<SReportRow>& rows) override;

private:
    COrvexBooksReaderDlg* m_pDlg;
};

}  // namespace lks::viewer
