// refresh-bench [books] [new]: a library refresh of a large library. The reply in memory is
// parsed and compared with list 0 off the GUI thread; the GUI thread then merges the new books,
// refills the shelf lists and rebuilds the shown page. Both parts are timed over several rounds,
// beside a plain rebuild of the same page (what a sort or search costs) for scale: that does
// less than the refresh, so it is no floor and no ratio is taken.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/refresh-bench
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/viewer/ShelfPane.h"
#include "common/text/Cp949.h"
#include "viewer/core/PurchaseList.h"
#include "viewer/core/Refresh.h"
#include "viewer/core/Shelves.h"
#include "viewer/core/ViewerIds.h"
#include "viewer/windows/BookshelfHost.h"
#include "viewer/windows/LayoutRightDlg.h"
#include "viewer/windows/LibraryLayout.h"
#include "viewer/windows/ThumbnailView.h"
#include "viewer/windows/TransparentStatic.h"

using namespace lks::viewer;

namespace {

class CBenchHost : public CBookshelfHost {
public:
    LibraryMap& Library() override { return m_library; }
    QString ThumbDir() const override { return m_strRoot + QStringLiteral("/Thumb"); }
    QString ContentsDir() const override { return m_strRoot + QStringLiteral("/Contents"); }
    DownloadInfoMap ReadDownloadInfo() override { return m_info; }
    QByteArray DownloadInfoStamp() const override { return "fixed"; }
    LibraryMap m_library;
    DownloadInfoMap m_info;
    QString m_strRoot;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The purchase-list reply as the store sends it: compact, CP949.
QByteArray Reply(int books)
{
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"euc-kr\"?><ebook-response><result><resultCode>200"
        "</resultCode></result><myContents>");
    for (int i = 0; i < books; ++i) {
        x += QStringLiteral("<content><prdNo>%1</prdNo><ebFileNo>%2</ebFileNo><stackNo>%3</stackNo>")
                 .arg(i)
                 .arg(100000 + i)
                 .arg(1 + i % 3);
        x += QStringLiteral("<prdNm>%1 제목 %2</prdNm><ebFileName>%1 제목 %2</ebFileName>")
                 .arg(QChar(0xAC00 + (i * 7919) % 11172))
                 .arg(i);
        x += QStringLiteral("<writer>저자 %1</writer><buyDts>2023%2</buyDts><fileType>EPUB"
                            "</fileType><ebImgUrl>http://127.0.0.1/img/%3.jpg</ebImgUrl>"
                            "<downloadUrl>http://127.0.0.1/ebook/download.do?ebFileNo=%3"
                            "</downloadUrl><fileVer>1.0</fileVer></content>")
                 .arg(i % 97)
                 .arg(QString::number(1010 + i % 300))
                 .arg(100000 + i);
    }
    x += QStringLiteral("</myContents></ebook-response>");
    return lks::text::ToCp949(x);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int books = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int added = argc > 2 ? std::max(0, atoi(argv[2])) : 100;
    const int rounds = 9;

    QTemporaryDir dir;
    CBenchHost host;
    host.m_strRoot = dir.path();
    for (const char* sub : {"Thumb", "Contents", "Myebook"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));

    // The library before the refresh: the first `books` of the reply, a third downloaded.
    const QByteArray reply = Reply(books + added);
    SContentsReply parsed;
    ParseContentsReply(Reply(books), &parsed);
    const ContentMap before = parsed.contents;
    for (const auto& [key, b] : before)
        if (b.ebFileNo % 3 == 0)
            host.m_info[key] = {"20240101120000", "20250101120000", 1, "1.0"};
    // Twenty shelves of fifty books.
    CShelves shelves;
    for (int s = 0; s < 20; ++s) {
        shelves.Create(QStringLiteral("책장 %1").arg(s));
        int n = 0;
        for (auto it = before.begin(); it != before.end() && n < 50; ++it, ++n)
            shelves.AddBook(s, std::next(it, s)->first);
    }

    lksbench::SShelfPane shelf(host);
    CLayoutRightDlg* pane = shelf.pane;
    CThumbnailView* view = shelf.view;
    view->SetSortMode(SORT_RECENT_READ);
    pane->show();
    host.m_library[0] = before;
    shelves.FillLists(host.m_library);
    view->RecalButtonPos(false);
    pane->repaint();
    QApplication::processEvents();

    std::printf("refresh-bench: %d books, %d new, reply %.1f MB, %d rounds\n", books, added,
                reply.size() / 1e6, rounds);
    std::vector<double> offGui, gui, rebuild;
    for (int round = 0; round < rounds; ++round) {
        host.m_library.clear();
        host.m_library[0] = before;
        shelves.FillLists(host.m_library);
        view->RecalButtonPos(false);
        pane->repaint();

        // For scale: a rebuild of the same page with nothing merged.
        QElapsedTimer f;
        f.start();
        view->RecalButtonPos(false);
        pane->repaint();
        rebuild.push_back(f.nsecsElapsed() / 1e6);

        // Off the GUI thread: the reply parsed and compared with list 0's keys.
        QElapsedTimer w;
        w.start();
        SContentsReply fetched;
        ParseContentsReply(reply, &fetched);
        QStringList keys;
        keys.reserve(qsizetype(before.size()));
        for (const auto& item : host.m_library[0]) keys << item.first;
        SRefreshDiff diff;
        DiffRefresh(keys, std::move(fetched.contents), &diff);
        offGui.push_back(w.nsecsElapsed() / 1e6);

        // On it: the merge, the shelf lists and the rebuilt page.
        QElapsedTimer g;
        g.start();
        MergeNewBooks(host.m_library[0], diff.newBooks, host.m_info);
        shelves.FillLists(host.m_library);
        view->ResetPages();
        view->RecalButtonPos(false);
        pane->repaint();
        gui.push_back(g.nsecsElapsed() / 1e6);
        if (int(diff.newBooks.size()) != added || view->ListCount() != books + added) {
            std::printf("wrong result: %d new, %d shown\n", int(diff.newBooks.size()),
                        view->ListCount());
            return 1;
        }
    }
    std::printf("GUI thread (merge, shelves, rebuild): median %.1f ms, worst %.1f ms\n", Median(gui),
                Max(gui));
    std::printf("for scale, a plain rebuild of the page: median %.1f ms, worst %.1f ms\n",
                Median(rebuild), Max(rebuild));
    std::printf("off the GUI thread (parse and compare): median %.1f ms\n", Median(offGui));
    std::printf("goal: GUI thread under 150 ms: %s\n", Median(gui) < 150 ? "met" : "missed");
    return 0;
}
