#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct fz_context;
struct fz_document;
struct fz_display_list;

namespace lks::pdf {

// One entry of the outline in depth-first order.
struct PdfOutlineItem {
    int nDepth = 0;
    int nPage = -1;
    QString strTitle;
};

// A link area of a page: a page of this document or an outside address.
struct PdfLink {
    QRectF rect;       // page points from the top left of the page as shown
    int nPage = -1;    // target page, -1 for an outside address
    QPointF ptTarget;  // target point on that page (top-left points), NaN when not given
    QString strUri;    // the outside address
};

// The text of one page with the box of every UTF-16 unit of it (page points from the top left
// of the page as shown). Line ends are '\n' with an empty box.
struct PdfPageText {
    QString strText;
    std::vector<QRectF> arrBoxes;
};
using PdfPageTextPtr = std::shared_ptr<const PdfPageText>;

// Lets another thread abandon a render under way (the library polls it while it draws).
class CPdfCookie {
public:
    CPdfCookie();
    void Abort();
    bool Aborted() const;
    void* Raw() { return m_raw; }  // the library's cookie

private:
    alignas(16) unsigned char m_raw[64];
};

// Why a page image could not be made.
enum class RenderStatus { Ok, Failed, Aborted };

// An open PDF file on the PDF library. Every call may come from any thread: each thread uses
// its own copy of the library's context. Pages are drawn from one document: each page is
// interpreted once into a display list under the document's lock, and any thread draws from
// that list in parallel without the lock. Text is read on the opening thread from the shared
// document; other threads (the search) read it from their own copy of the file, so a search
// never holds up the window.
class CPdfDocument {
public:
    enum class OpenResult { Ok, NotFound, Damaged, Encrypted, NoPages };

    static std::shared_ptr<CPdfDocument> Open(const QString& strPath, const QString& strPassword,
                                              OpenResult* pResult = nullptr);
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    int PageCount() const { return m_nPages; }
    // The page's size as shown (its own /Rotate applied), in points, read now if not yet read.
    QSizeF PageSize(int nPage);
    // Every page's size as far as read; pages not yet read have the first page's size.
    std::vector<QSizeF> PageSizes() const;
    bool PageSizesKnown() const { return m_bSizesKnown; }
    // Reads the page sizes not yet read; stops early when *pbStop turns true or after nBudgetMs
    // (when not negative). Returns true when every size is known.
    bool ReadPageSizes(const std::atomic<bool>* pbStop, int nBudgetMs = -1);

    // Draws a page onto white at a pixel size and a view rotation (quarter turns clockwise).
    // A non-null cookie lets another thread abandon the drawing. bShared draws from the shared
    // document's display list even on a thread with a library of its own (a page interpreted
    // ahead is then not interpreted again).
    QImage Render(int nPage, QSize pixelSize, int nRotation, CPdfCookie* pCookie,
                  RenderStatus* pStatus = nullptr, bool bShared = false);
    // Interprets a page into the display list its drawing will use; false when it cannot be.
    bool PreparePage(int nPage);
    // The calling thread takes the document over from the thread that opened it (which no longer
    // uses it): it reads text from the shared document from now on.
    void AdoptOnThisThread() { m_owner = std::this_thread::get_id(); }

    PdfPageTextPtr PageText(int nPage);
    std::vector<PdfLink> Links(int nPage);
    // Read in this process; an outline that points back at itself is read up to the loop.
    std::vector<PdfOutlineItem> Outline();

    // Drops the calling thread's own copy of the document (a thread that ends before the
    // document closes calls it).
    void ReleaseThreadDocument();

    // Makes the calling thread (a render pool's worker) draw pages with a library context of its
    // own (own store and glyph cache, and no locks, as no other thread uses it) from its own copy
    // of the document, interpreting each page itself: such threads neither queue for the shared
    // document's lock nor take the library's locks at all. Other calls from the thread are
    // unchanged.
    static void UseOwnLibraryOnThisThread();
    // Drops the calling thread's own copy of the last document it drew and empties its store.
    static void DropOwnLibraryDocument();

    // The font file used for CJK text whose font the file does not embed (process-wide); an
    // unreadable file leaves the library's own fonts in use. Documents opened afterwards use it.
    static void SetCjkFontFile(const QString& strFile);
    static QString CjkFontFile();

private:
    CPdfDocument() = default;
    struct Access {
        fz_document* pDoc;
        std::unique_lock<std::recursive_mutex> lock;
    };
    // The calling thread's copy of the document, or the shared one under its lock.
    Access Acquire();
    fz_document* ThreadDocument();
    // A new copy of the document opened in ctx, checked to be the same file; null when not.
    fz_document* OpenCopy(fz_context* ctx);
    // Draws on the thread's own library; *pbDrawn false when that library or the copy of the
    // document cannot be had, and the shared document is to be used instead.
    QImage RenderOnOwnLibrary(int nPage, QSize pixelSize, int nRotation, CPdfCookie* pCookie,
                              RenderStatus* pStatus, bool* pbDrawn);
    void ReadOneSize(int nPage);
    QImage RenderPage(int nPage, QSize pixelSize, int nRotation, CPdfCookie* pCookie,
                      RenderStatus* pStatus, bool bShared);
    // The page's display list (a new reference) and its bounds (x0, y0, x1, y1), made now if
    // not kept; null when it cannot be made or the cookie abandoned it.
    fz_display_list* PageList(int nPage, CPdfCookie* pCookie, float* pBounds,
                              RenderStatus* pStatus);

    mutable std::recursive_mutex m_csDoc;  // the shared document and its reads
    fz_document* m_pDoc = nullptr;
    std::thread::id m_owner;  // the thread that opened it
    QByteArray m_strPath;     // encoded file name, for the other threads' copies
    int m_nFd = -1;           // the file as opened, for those copies
    QByteArray m_strPassword;
    int m_nPages = 0;
    quint64 m_nSerial = 0;  // tells documents apart for the threads' own copies

    mutable std::mutex m_csData;  // the fields below
    std::vector<QSizeF> m_arrSizes;
    std::vector<bool> m_arrSizeRead;
    std::atomic<bool> m_bSizesKnown{false};
    std::map<int, PdfPageTextPtr> m_mapText;
    std::map<int, std::vector<PdfLink>> m_mapLinks;
    std::map<std::thread::id, fz_document*> m_mapThreadDocs;  // null: could not be opened

    struct SPageList {
        int nPage;
        fz_display_list* pList;
        float bounds[4];
    };
    std::list<SPageList> m_lstLists;  // under m_csDoc, the page last asked for first
    int m_nPagesSinceDrop = 0;        // under m_csDoc: pages read since parsed objects were let go
};

// The calling thread's context of the PDF library (made on first use, one per thread).
fz_context* PdfThreadContext();

}  // namespace lks::pdf
