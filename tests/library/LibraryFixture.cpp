/*
 * Implements the test host and shelf rig. The host keeps a library map in memory and a temporary
 * root holding Thumb, Contents and Myebook folders; it records the bookshelf's calls and lets
 * tests seed books, download records, last-page files and covers. Library() can count reads made
 * without the library lock held. The rig hands the host and a tile pool to the pane's view before
 * CreateTiles and SetReady, and deletes the pane before the tiles.
 */
#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <thread>

#include "viewer/core/DownloadInfo.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

namespace lkstest {

CRecordingHost::CRecordingHost() : m_dir(std::make_unique<QTemporaryDir>())
{
    m_strRoot = m_dir->path();
    for (const char* sub : {"Thumb", "Contents", "Myebook"})
        QDir(m_strRoot).mkpath(QString::fromLatin1(sub));
}

LibraryMap& CRecordingHost::Library()
{
    // try_lock on a recursive mutex succeeds for a thread that already holds it, so the probe has
    // to run on another thread. There it fails while any thread, this one included, holds the
    // lock.
    if (m_bCheckLock) {
        // Free for another thread means this one does not hold it.
        bool bFree = false;
        std::thread probe([&] {
            if (m_csLibrary.try_lock()) {
                bFree = true;
                m_csLibrary.unlock();
            }
        });
        probe.join();
        // Each call made while the lock was free adds one.
        m_nUnlockedReads += bFree ? 1 : 0;
    }
    return m_library;
}

DownloadInfoMap CRecordingHost::ReadDownloadInfo()
{
    DownloadInfoMap map;
    lks::viewer::ReadDownloadInfoXml(
        lks::viewer::DownloadXmlPath(m_strRoot + QStringLiteral("/Myebook")), &map);
    return map;
}

QByteArray CRecordingHost::DownloadInfoStamp() const
{
    return lks::viewer::FileStamp(
        lks::viewer::DownloadXmlPath(m_strRoot + QStringLiteral("/Myebook")));
}

lks::viewer::SBookViewState CRecordingHost::BookState(const QString& key) const
{
    auto it = m_mapStates.find(key);
    // An unknown key gives a default-constructed state, not an error.
    return it == m_mapStates.end() ? lks::viewer::SBookViewState() : it->second;
}

void CRecordingHost::MakeBooks(int count)
{
    // Only list 0 is replaced. For example, i = 7 gives file number 1007, writer "Kim", type 3,
    // buy date "20240808" and EPUB, since 7 % 3 is 1.
    auto& all = m_library[0];
    all.clear();
    for (int i = 0; i < count; ++i) {
        ST_CONTENT_INFO b;
        b.ebFileNo = 1000 + i;
        b.stackNo = 1;
        b.prdNm = QString::asprintf("책 %04d", i);
        b.ebFileName = b.prdNm;
        b.writer = i % 7 == 0 ? QStringLiteral("Kim") : QString::asprintf("저자 %d", i % 5);
        b.ebPrdTp = i % 4;
        b.buyDts = QString::asprintf("2024%02d%02d", 1 + i % 12, 1 + i % 28);
        b.downloadUrl = QStringLiteral(" http://store/book/%1 ").arg(b.ebFileNo);
        b.fileType = i % 3 == 0 ? QStringLiteral("PDF") : QStringLiteral("EPUB");
        all.emplace(b.Key(), b);
    }
}

void CRecordingHost::MarkDownloaded(const QStringList& keys)
{
    // Read, merge and write back: existing records stay, and a key given again is overwritten with
    // the same fixed dates.
    DownloadInfoMap map = ReadDownloadInfo();
    for (const QString& k : keys)
        map[k] = {QStringLiteral("20250101120000"), QStringLiteral("20250102120000"), 0, {}};
    lks::viewer::WriteDownloadInfoXml(
        lks::viewer::DownloadXmlPath(m_strRoot + QStringLiteral("/Myebook")), map);
}

void CRecordingHost::WriteIpd(const QString& key, int pageno, int pagecount)
{
    QFile f(lks::viewer::IpdFilePath(ContentsDir(), key));
    // Truncate replaces any earlier last page written for this key.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QString::asprintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebookcontent>"
                              "<lastpage pageno=\"%d\" pagecount=\"%d\"/></ebookcontent>\n",
                              pageno, pagecount)
                .toUtf8());
}

void CRecordingHost::WriteCover(const QString& key, int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    // The cover is stored under ThumbDir as "<key>.jpg".
    img.save(ThumbDir() + QLatin1Char('/') + key + QStringLiteral(".jpg"), "JPG");
}

SShelfRig::SShelfRig()
{
    tiles = new CTransparentStatic[lks::viewer::kTilePoolSize];
    pane = new CLayoutRightDlg(nullptr);
    pane->resize(1712, 900);
    CThumbnailView* view = pane->m_pThumbnailView;
    view->SetHost(&host);
    view->SetTilePool(tiles, lks::viewer::kTilePoolSize);
    view->CreateTiles();
    view->SetReady(true);
    pane->show();
}

SShelfRig::~SShelfRig()
{
    delete pane;
    // The tiles go last, after the pane that was given them has been deleted.
    delete[] tiles;
}

CThumbnailView* SShelfRig::View() const
{
    return pane->m_pThumbnailView;
}

}  // namespace lkstest
