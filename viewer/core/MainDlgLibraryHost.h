#pragma once

#include <QString>
#include <QStringList>
#include <map>

#include "viewer/core/LibraryHost.h"

class COrvexBooksReaderDlg;

namespace lks::viewer {

// The main window and the application object as the download, open and delete code sees them:
// the tables and folders of the window, the book lists of the application (under its library
// lock) and the windows, reached through the GUI bridge.
class CMainDlgLibraryHost : public CLibraryHost {
public:
    explicit CMainDlgLibraryHost(COrvexBooksReaderDlg* pDlg) : m_pDlg(pDlg) {}

    QString InterfaceUrl(const QString& code) const override;
    QString Puid() const override;
    QString MemberNo() const override;
    QString ContentsDir() const override;
    QString MyebookDir() const override;
    QString ErrorText(const QString& code) const override;
    QStringList LibraryKeys() const override;
    bool GetBook(const QString& key, SBookFacts* book) const override;
    void SetBookDates(const QString& key, const QString* firstDate,
                      const QString* lastDate) override;
    void SetBookDownloaded(const QString& key, bool bDownloaded) override;
    void SetBooksDownloaded(const QStringList& keys, const DownloadInfoMap& downloads) override;
    int LibraryKind() const override;
    int ReadReadingProgress(const QString& key, const QString& ipdPath) override;
    void BookStateChanged(const QString& key) override;
    void LibraryChanged() override;
    void RelayoutView() override;
    void DownloadAllBookEnded(const QString& key) override;
    void RefreshLibrary() override;
    void ShowDownloadErrors(const std::map<QString, QString>& errors) override;
    void RemoveFromShelf(const QString& key) override;
    void ShowBusy(bool bShow) override;
    void WriteLog(const QString& line) override;
    bool ApplyShelves(const QString& xml) override;

private:
    COrvexBooksReaderDlg* m_pDlg;
};

}  // namespace lks::viewer
