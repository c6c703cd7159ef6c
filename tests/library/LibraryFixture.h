#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "viewer/windows/BookshelfHost.h"

class CLayoutRightDlg;
class CThumbnailView;
class CTransparentStatic;

namespace lkstest {

// A host that records what the bookshelf asks of the main window, over a library in memory
// with its folders (Thumb, Contents, Myebook) in a temporary folder.
class CRecordingHost : public lks::viewer::CBookshelfHost {
public:
    CRecordingHost();

    LibraryMap& Library() override;
    std::unique_lock<std::recursive_mutex> LockLibrary() override
    {
        return std::unique_lock<std::recursive_mutex>(m_csLibrary);
    }
    int ShownListIndex() const override { return m_nShownList; }
    int LibraryKind() const override { return m_nKind; }
    DownloadInfoMap ReadDownloadInfo() override;
    QByteArray DownloadInfoStamp() const override;
    lks::viewer::SBookViewState BookState(const QString& key) const override;
    QString ThumbDir() const override { return m_strRoot + QStringLiteral("/Thumb"); }
    QString ContentsDir() const override { return m_strRoot + QStringLiteral("/Contents"); }
    void SetSelectedBook(const QString& key, const QString& fileNo, const QString& url) override
    {
        m_strSelectedKey = key;
        m_strSelectedUrl = url;
    }
    void SetPageLabel(const QString& text, bool bShown) override
    {
        m_strPageLabel = bShown ? text : QString();
    }
    void SendCommand(int id) override { m_arrCommands.push_back(id); }
    void OpenBook(const QString& key) override { m_arrOpened.push_back(key); }
    void DownloadBook(const QString& key) override { m_arrDownloaded.push_back(key); }
    void DeleteBook(const QString& key) override { m_arrDeleted.push_back(key); }
    void SetNoOpenAfterDownload() override { m_bNoOpenAfterDownload = true; }
    QRect ShelfListScreenRect() const override { return m_rcShelf; }
    int ShelfCount() const override { return m_nShelfCount; }
    int ShelfTopIndex() const override { return m_nShelfTop; }
    void MarkDropRow(int row) override { m_nDropMark = row; }
    void FillReportRows(const std::vector<lks::viewer::SReportRow>& rows) override
    {
        m_arrRows = rows;
    }

    // count books "책 %04d" by "저자 %d" (every 7th by "Kim"), keys 1000+i _ 1.
    void MakeBooks(int count);
    // Records the books as downloaded in download.xml.
    void MarkDownloaded(const QStringList& keys);
    void WriteIpd(const QString& key, int pageno, int pagecount);
    void WriteCover(const QString& key, int w, int h, QColor color);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_strRoot;
    LibraryMap m_library;
    // The workers' lock over m_library; with m_bCheckLock every read of the lists without it
    // held is counted.
    std::recursive_mutex m_csLibrary;
    bool m_bCheckLock = false;
    int m_nUnlockedReads = 0;
    int m_nShownList = 0;
    int m_nKind = 0;
    std::map<QString, lks::viewer::SBookViewState> m_mapStates;
    QString m_strSelectedKey;
    QString m_strSelectedUrl;
    QString m_strPageLabel;
    std::vector<int> m_arrCommands;
    std::vector<QString> m_arrOpened, m_arrDownloaded, m_arrDeleted;
    bool m_bNoOpenAfterDownload = false;
    QRect m_rcShelf;
    int m_nShelfCount = 0;
    int m_nShelfTop = 0;
    int m_nDropMark = -1;
    std::vector<lks::viewer::SReportRow> m_arrRows;
};

// The right pane with its view, pager and a pool of 200 tiles, sized like a maximised window
// on a 1920 x 1080 screen (nine tiles a row).
struct SShelfRig {
    SShelfRig();
    ~SShelfRig();
    CThumbnailView* View() const;

    CRecordingHost host;
    CTransparentStatic* tiles = nullptr;
    CLayoutRightDlg* pane = nullptr;
};

}  // namespace lkstest
