#include "engines/pdf/PdfDocument.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>

// The library reports its errors through longjmp: no object with a destructor may be created
// between fz_try and the end of its block, and every library call that can fail runs inside one.

namespace lks::pdf {

namespace {

Q_LOGGING_CATEGORY(lcLibrary, "lks.pdf.library", QtWarningMsg)

constexpr size_t kStoreBytes = 16u * 1024 * 1024;  // the library's own cache of fonts and images
constexpr qint64 kMaxPixels = 24'000'000;          // about 96 MB for one page image
constexpr double kDefaultPageW = 612.0;
constexpr double kDefaultPageH = 792.0;
constexpr double kMaxPageSide = 14400.0;  // the largest page PDF allows
constexpr size_t kMaxCachedPages = 64;
// A page's text keeps a box of 32 bytes for every character (70 KB for a page of prose): only
// the pages about the ones shown are kept.
constexpr size_t kMaxCachedTexts = 16;
constexpr size_t kMaxCachedLists = 16;  // display lists of the pages last drawn
constexpr int kMaxOutlineEntries = 100000;
constexpr int kMaxOutlineDepth = 64;
constexpr int kMaxTitle = 4096;

constexpr int kMaxPages = 200000;                        // a page count above this is damage
constexpr size_t kMaxLibraryBytes = size_t(1536) << 20;  // all the library may hold at once

std::mutex g_arrLocks[FZ_LOCK_MAX];

// The library's memory, counted and capped: a file asking for more (a picture of a million by a
// million pixels) fails to draw instead of taking the machine's memory. Each block carries its
// size in front of it.
std::atomic<size_t> g_nLibraryBytes{0};
constexpr size_t kHeader = 16;

// Each thread counts against a share it takes from the total a step at a time, so threads that
// draw at once do not all write the one counter on every allocation; the cap holds to within a
// few steps per thread.
constexpr size_t kShareStep = size_t(1) << 20;
struct ThreadShare {
    size_t bytes = 0;     // taken from the total and not used yet
    bool bEnded = false;  // the thread is ending: the total is counted directly
};
thread_local ThreadShare t_share;  // no destructor: usable until the thread is gone

// Gives the thread's share back when the thread ends.
struct ShareReturn {
    ~ShareReturn()
    {
        g_nLibraryBytes.fetch_sub(t_share.bytes);
        t_share.bytes = 0;
        t_share.bEnded = true;
    }
};

void HoldShare()
{
    thread_local ShareReturn giveBack;
    (void)giveBack;
}

bool TakeBytes(size_t size)
{
    if (size > kMaxLibraryBytes)
        return false;
    ThreadShare& share = t_share;
    if (size <= share.bytes) {
        share.bytes -= size;
        return true;
    }
    const size_t want = share.bEnded ? size : size - share.bytes + kShareStep;
    if (g_nLibraryBytes.fetch_add(want) + want > kMaxLibraryBytes) {
        g_nLibraryBytes.fetch_sub(want);
        return false;
    }
    if (!share.bEnded) {
        HoldShare();
        share.bytes = share.bytes + want - size;
    }
    return true;
}

void GiveBytes(size_t size)
{
    ThreadShare& share = t_share;
    if (share.bEnded) {
        g_nLibraryBytes.fetch_sub(size);
        return;
    }
    HoldShare();
    share.bytes += size;
    if (share.bytes > 2 * kShareStep) {
        g_nLibraryBytes.fetch_sub(share.bytes - kShareStep);
        share.bytes = kShareStep;
    }
}

void* CountedMalloc(void*, size_t size)
{
    if (!TakeBytes(size))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        GiveBytes(size);
        return nullptr;
    }
    *reinterpret_cast<size_t*>(block) = size;
    return block + kHeader;
}

void CountedFree(void*, void* ptr)
{
    if (!ptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    GiveBytes(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

void* CountedRealloc(void* opaque, void* old, size_t size)
{
    if (!old)
        return CountedMalloc(opaque, size);
    if (size == 0) {
        CountedFree(opaque, old);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(old) - kHeader;
    const size_t oldSize = *reinterpret_cast<size_t*>(block);
    if (size > oldSize) {
        if (!TakeBytes(size - oldSize))
            return nullptr;
    } else {
        GiveBytes(oldSize - size);
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) {
        // The old block stays as it was.
        if (size > oldSize)
            GiveBytes(size - oldSize);
        else
            g_nLibraryBytes.fetch_add(oldSize - size);
        return nullptr;
    }
    *reinterpret_cast<size_t*>(grown) = size;
    return grown + kHeader;
}
std::mutex g_csCjk;
QByteArray g_strCjkFile;  // encoded file name

void LockFn(void*, int lock)
{
    g_arrLocks[lock].lock();
}
void UnlockFn(void*, int lock)
{
    g_arrLocks[lock].unlock();
}

void OnLibraryMessage(void*, const char* message)
{
    qCDebug(lcLibrary) << message;
}

// CJK text in a font the file does not embed: the installed CJK font file first, for Korean
// text (the file the reader installs is a Korean font); the library's own fonts otherwise.
fz_font* LoadCjkFont(fz_context* ctx, const char* /*name*/, int ordering, int /*serif*/)
{
    QByteArray file;
    {
        std::lock_guard lock(g_csCjk);
        file = g_strCjkFile;
    }
    if (file.isEmpty() || ordering != FZ_ADOBE_KOREA)
        return nullptr;
    fz_font* volatile font = nullptr;
    fz_try(ctx) font = fz_new_font_from_file(ctx, nullptr, file.constData(), 0, 0);
    fz_catch(ctx) font = nullptr;
    return font;
}

void Quieten(fz_context* ctx)
{
    fz_set_warning_callback(ctx, OnLibraryMessage, nullptr);
    fz_set_error_callback(ctx, OnLibraryMessage, nullptr);
}

// One context for the process, never dropped: every thread works on its own copy of it.
fz_context* BaseContext()
{
    static fz_context* s_ctx = [] {
        fz_locks_context locks{nullptr, LockFn, UnlockFn};
        fz_alloc_context alloc{nullptr, CountedMalloc, CountedRealloc, CountedFree};
        fz_context* ctx = fz_new_context(&alloc, &locks, kStoreBytes);
        if (ctx) {
            Quieten(ctx);
            fz_install_load_system_font_funcs(ctx, nullptr, LoadCjkFont, nullptr);
        }
        return ctx;
    }();
    return s_ctx;
}

struct ThreadContext {
    fz_context* ctx = nullptr;
    ~ThreadContext()
    {
        if (ctx)
            fz_drop_context(ctx);
    }
};

// A render pool worker's own library: a context made apart from the process's (its own store
// and glyph cache) and its own copy of the document last drawn. Only its thread ever uses the
// context and what it holds, so it takes no locks: the library locks around every allocation and
// every use of its store and glyph cache, and workers sharing one context queue for those locks
// and for the shared document's lock to interpret pages.
constexpr size_t kOwnStoreBytes = 8u * 1024 * 1024;

struct OwnLibrary {
    fz_context* ctx = nullptr;
    bool bTried = false;
    quint64 nDocSerial = 0;       // the document pDoc is a copy of, 0 for none
    fz_document* pDoc = nullptr;  // null with a serial: the copy could not be opened
    int nPagesSinceDrop = 0;

    fz_context* Context()
    {
        if (!bTried) {
            bTried = true;
            fz_alloc_context alloc{nullptr, CountedMalloc, CountedRealloc, CountedFree};
            ctx = fz_new_context(&alloc, nullptr, kOwnStoreBytes);
            if (ctx) {
                Quieten(ctx);
                fz_install_load_system_font_funcs(ctx, nullptr, LoadCjkFont, nullptr);
            }
        }
        return ctx;
    }
    void DropDocument()
    {
        if (pDoc)
            fz_drop_document(ctx, pDoc);
        pDoc = nullptr;
        nDocSerial = 0;
        if (ctx)
            fz_empty_store(ctx);
    }
    ~OwnLibrary()
    {
        DropDocument();
        if (ctx)
            fz_drop_context(ctx);
    }
};

thread_local bool t_bOwnLibrary = false;

OwnLibrary& ThreadOwnLibrary()
{
    thread_local OwnLibrary lib;
    return lib;
}

std::atomic<quint64> g_nDocSerial{0};

// Draws a page's display list, or else the page itself, onto an image at a view rotation;
// false when the library failed.
bool DrawPage(fz_context* ctx, QImage& img, const fz_rect& bounds, int nTurns,
              fz_display_list* list, fz_page* page, fz_cookie* pCookie)
{
    const QSize size = img.size();
    unsigned char* const bits = img.bits();
    const int stride = int(img.bytesPerLine());
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    volatile bool ok = true;
    fz_try(ctx)
    {
        const double bw = bounds.x1 - bounds.x0, bh = bounds.y1 - bounds.y0;
        const double pw = (nTurns % 2) ? size.height() : size.width();
        const double ph = (nTurns % 2) ? size.width() : size.height();
        fz_matrix ctm = fz_translate(-bounds.x0, -bounds.y0);
        ctm = fz_concat(ctm, fz_scale(float(pw / bw), float(ph / bh)));
        ctm = fz_concat(ctm, fz_rotate(90.0f * nTurns));
        const fz_rect placed = fz_transform_rect(bounds, ctm);
        ctm = fz_concat(ctm, fz_translate(-placed.x0, -placed.y0));
        // The image's own memory, BGRA on this little-endian machine, as QImage keeps it.
        pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), size.width(), size.height(), nullptr,
                                      1, stride, bits);
        fz_clear_pixmap_with_value(ctx, pix, 0xFF);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (list)
            fz_run_display_list(ctx, list, dev, ctm, fz_infinite_rect, pCookie);
        else
            fz_run_page(ctx, page, dev, ctm, pCookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

QSize CappedSize(QSize size)
{
    const qint64 px = qint64(size.width()) * size.height();
    if (px <= kMaxPixels)
        return size;
    const double f = std::sqrt(double(kMaxPixels) / double(px));
    return QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)));
}

// Page images get their own mapping, given back to the system when the image goes: through
// malloc, the freed images of a long reading session stay in the heap (glibc raises its mapping
// threshold after the first large free) and the process grows by tens of megabytes. The mappings
// last released are kept and reused for the next pages whatever their size, resized in place:
// memory new to the process is cleared by the kernel page by page, which costs about as much as
// drawing a page of text. Spares of a size no longer asked for (another book, another zoom) are
// thus reused too, and the oldest go first when too many are kept.
constexpr size_t kSpareImageBytes = 24u << 20;
constexpr size_t kImageHeader = 64;  // the mapping's size, in front of the pixels
std::mutex g_csSpare;
std::deque<void*> g_arrSpare;  // the last released at the back
size_t g_nSpareBytes = 0;

size_t& MappingBytes(void* map)
{
    return *static_cast<size_t*>(map);
}

void UnmapImage(void* info)
{
    if (MappingBytes(info) > kSpareImageBytes) {
        munmap(info, MappingBytes(info));
        return;
    }
    std::vector<void*> drop;
    {
        std::lock_guard lock(g_csSpare);
        g_arrSpare.push_back(info);
        g_nSpareBytes += MappingBytes(info);
        while (g_nSpareBytes > kSpareImageBytes) {
            drop.push_back(g_arrSpare.front());
            g_nSpareBytes -= MappingBytes(g_arrSpare.front());
            g_arrSpare.pop_front();
        }
    }
    for (void* map : drop) munmap(map, MappingBytes(map));
}

// A mapping of at least the bytes asked for (page rounded), a spare one when there is one.
void* TakeMapping(size_t bytes)
{
    void* map = nullptr;
    {
        std::lock_guard lock(g_csSpare);
        // The spare nearest in size: the least memory to add or give back.
        auto best = g_arrSpare.end();
        size_t bestGap = SIZE_MAX;
        for (auto it = g_arrSpare.begin(); it != g_arrSpare.end(); ++it) {
            const size_t have = MappingBytes(*it);
            const size_t gap = have > bytes ? have - bytes : bytes - have;
            if (gap <= bestGap) {
                best = it;
                bestGap = gap;
            }
        }
        if (best != g_arrSpare.end()) {
            map = *best;
            g_nSpareBytes -= MappingBytes(map);
            g_arrSpare.erase(best);
        }
    }
    if (map) {
        const size_t have = MappingBytes(map);
        if (have >= bytes && have - bytes <= have / 4)
            return map;  // near enough: used as it is
        // Grows (moving if it must) or shrinks in place; the pages kept stay the process's own.
        void* moved = mremap(map, have, bytes, MREMAP_MAYMOVE);
        if (moved != MAP_FAILED) {
            MappingBytes(moved) = bytes;
            return moved;
        }
        munmap(map, have);
    }
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    MappingBytes(map) = bytes;
    return map;
}

QImage NewPageImage(QSize size)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = (size_t(stride) * size.height() + kImageHeader + page - 1) / page * page;
    void* map = TakeMapping(bytes);
    if (!map)
        return QImage();
    uchar* bits = static_cast<uchar*>(map) + kImageHeader;
    QImage img(bits, size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
               UnmapImage, map);
    if (img.isNull())
        UnmapImage(map);
    return img;
}

QRectF ToRect(const fz_rect& r)
{
    return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)).normalized();
}

QSizeF SaneSize(double w, double h)
{
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return QSizeF(kDefaultPageW, kDefaultPageH);
    return QSizeF(std::min(w, kMaxPageSide), std::min(h, kMaxPageSide));
}

// The shown size of a page read from its page object, without loading the page.
bool ReadPageSize(fz_context* ctx, pdf_document* pdf, int nPage, double* w, double* h)
{
    volatile bool ok = false;
    fz_try(ctx)
    {
        pdf_obj* obj = pdf_lookup_page_obj(ctx, pdf, nPage);
        fz_rect box;
        fz_matrix ctm;
        pdf_page_obj_transform(ctx, obj, &box, &ctm);
        const fz_rect shown = fz_transform_rect(box, ctm);
        *w = shown.x1 - shown.x0;
        *h = shown.y1 - shown.y0;
        ok = true;
    }
    fz_catch(ctx) ok = false;
    return ok;
}

// A document keeps every object it has parsed in its table: paging through a long book would
// keep each page's dictionaries (several KB a page, in every copy of the document). Those read
// since the document was opened that nothing else holds now are dropped after pages are done
// with, and read again when needed. What the opening read or made (a page tree made anew in
// memory among it) is marked then and always kept.
void KeepOpeningObjects(fz_context* ctx, pdf_document* pdf)
{
    if (pdf)
        pdf_mark_xref(ctx, pdf);
}

// Each drop walks the whole table, and what a page lookup walks through (a long book's page
// tree) is read again after it: it is done once every few pages of a document. *pnPages counts
// the pages done since the last drop.
constexpr int kPagesPerDrop = 32;
void DropPageObjects(fz_context* ctx, fz_document* doc, int* pnPages, bool bNow = false)
{
    if (!bNow && ++*pnPages < kPagesPerDrop)
        return;
    *pnPages = 0;
    pdf_document* pdf = doc ? pdf_specifics(ctx, doc) : nullptr;
    // A damaged file's table was made again by the library, which may have made objects in
    // memory with it after the opening: such a file keeps everything, as it did.
    if (pdf && !pdf->repair_attempted)
        pdf_clear_xref_to_mark(ctx, pdf);
}

// The target page of a link or outline address inside the document, or -1.
int ResolvePage(fz_context* ctx, fz_document* doc, const char* uri, float* x, float* y)
{
    volatile int page = -1;
    *x = *y = NAN;
    if (!uri || fz_is_external_link(ctx, uri))
        return -1;
    fz_try(ctx)
    {
        const fz_location loc = fz_resolve_link(ctx, doc, uri, x, y);
        page = fz_page_number_from_location(ctx, doc, loc);
    }
    fz_catch(ctx) page = -1;
    return page;
}

// The number of the first page object a linearized file names, or 0.
int LinearizedFirstPage(fz_context* ctx, pdf_document* pdf)
{
    volatile int first = 0;
    fz_try(ctx)
    {
        for (int i = 1; i < std::min(pdf_xref_len(ctx, pdf), 16000) && !first; ++i) {
            pdf_obj* obj = pdf_load_object(ctx, pdf, i);
            if (pdf_dict_get(ctx, obj, PDF_NAME(Linearized)))
                first = pdf_dict_get_int(ctx, obj, PDF_NAME(O));
            pdf_drop_obj(ctx, obj);
            if (i > 8 && !first)
                break;  // the dictionary comes first in a linearized file
        }
    }
    fz_catch(ctx) first = 0;
    return first;
}

pdf_obj* TryLoadObject(fz_context* ctx, pdf_document* pdf, int num)
{
    pdf_obj* volatile obj = nullptr;
    fz_try(ctx) obj = pdf_load_object(ctx, pdf, num);
    fz_catch(ctx) obj = nullptr;
    return obj;
}

// A file whose page tree is lost (its root object unreadable) still has its page objects:
// a new page tree is made in memory from them, the first page of a linearized file first and
// the others in object order, which is the order such files number them in.
int RescuePageTree(fz_context* ctx, pdf_document* pdf)
{
    const int first = LinearizedFirstPage(ctx, pdf);
    pdf_obj* kids = nullptr;
    pdf_obj* pages = nullptr;
    pdf_obj* ref = nullptr;
    fz_var(kids);
    fz_var(pages);
    fz_var(ref);
    volatile int count = 0;
    fz_try(ctx)
    {
        kids = pdf_new_array(ctx, pdf, 16);
        const int len = std::min(pdf_xref_len(ctx, pdf), 4 * kMaxPages);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 1; i < len && count < kMaxPages; ++i) {
                if ((pass == 0) != (i == first))
                    continue;
                pdf_obj* obj = TryLoadObject(ctx, pdf, i);
                if (obj &&
                    pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Page))) {
                    pdf_array_push_drop(ctx, kids, pdf_new_indirect(ctx, pdf, i, 0));
                    count = count + 1;
                }
                pdf_drop_obj(ctx, obj);
            }
        }
        if (count > 0) {
            pages = pdf_new_dict(ctx, pdf, 4);
            pdf_dict_put(ctx, pages, PDF_NAME(Type), PDF_NAME(Pages));
            pdf_dict_put(ctx, pages, PDF_NAME(Kids), kids);
            pdf_dict_put_int(ctx, pages, PDF_NAME(Count), count);
            ref = pdf_add_object(ctx, pdf, pages);
            for (int i = 0; i < count; ++i)
                pdf_dict_put(ctx, pdf_array_get(ctx, kids, i), PDF_NAME(Parent), ref);
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
            if (!pdf_is_dict(ctx, root)) {
                root = pdf_add_new_dict(ctx, pdf, 2);
                pdf_dict_put(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root), root);
                pdf_drop_obj(ctx, root);
                root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
            }
            pdf_dict_put(ctx, root, PDF_NAME(Pages), ref);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, pages);
        pdf_drop_obj(ctx, kids);
    }
    fz_catch(ctx) count = 0;
    return count;
}

// The page count, with the page tree made anew when the file's own is lost.
int CountPages(fz_context* ctx, pdf_document* pdf)
{
    volatile int pages = 0;
    fz_try(ctx) pages = fz_count_pages(ctx, &pdf->super);
    fz_catch(ctx) pages = 0;
    if (pages <= 0 && RescuePageTree(ctx, pdf) > 0) {
        fz_try(ctx) pages = fz_count_pages(ctx, &pdf->super);
        fz_catch(ctx) pages = 0;
    }
    return pages;
}

}  // namespace

fz_context* PdfThreadContext()
{
    thread_local ThreadContext t;
    if (!t.ctx && BaseContext()) {
        t.ctx = fz_clone_context(BaseContext());
        if (t.ctx)
            Quieten(t.ctx);
    }
    return t.ctx;
}

void CPdfDocument::SetCjkFontFile(const QString& strFile)
{
    const QFileInfo fi(strFile);
    const bool bUsable = !strFile.isEmpty() && fi.isFile() && fi.isReadable();
    std::lock_guard lock(g_csCjk);
    g_strCjkFile = bUsable ? QFile::encodeName(fi.absoluteFilePath()) : QByteArray();
}

QString CPdfDocument::CjkFontFile()
{
    std::lock_guard lock(g_csCjk);
    return QFile::decodeName(g_strCjkFile);
}

std::shared_ptr<CPdfDocument> CPdfDocument::Open(const QString& strPath, const QString& strPassword,
                                                 OpenResult* pResult)
{
    if (pResult)
        *pResult = OpenResult::NotFound;
    const QFileInfo fi(strPath);
    fz_context* ctx = PdfThreadContext();
    if (strPath.isEmpty() || !fi.isFile() || !fi.isReadable() || !ctx)
        return nullptr;
    const QByteArray path = QFile::encodeName(strPath);
    const QByteArray password = strPassword.toUtf8();

    pdf_document* pdf = nullptr;
    fz_var(pdf);
    volatile int pages = 0;
    double w = 0, h = 0;
    volatile OpenResult result = OpenResult::Damaged;
    fz_try(ctx)
    {
        pdf = pdf_open_document(ctx, path.constData());
        fz_document* doc = &pdf->super;
        if (fz_needs_password(ctx, doc) &&
            !fz_authenticate_password(ctx, doc, password.constData()))
            result = OpenResult::Encrypted;
        else {
            pages = CountPages(ctx, pdf);
            if (pages <= 0)
                result = OpenResult::NoPages;
            else if (pages > kMaxPages)
                result = OpenResult::Damaged;
            else if (ReadPageSize(ctx, pdf, 0, &w, &h))
                result = OpenResult::Ok;
            KeepOpeningObjects(ctx, pdf);
        }
    }
    fz_catch(ctx) result = OpenResult::Damaged;
    if (pResult)
        *pResult = result;
    if (result != OpenResult::Ok) {
        if (pdf)
            fz_drop_document(ctx, &pdf->super);
        return nullptr;
    }
    std::shared_ptr<CPdfDocument> doc(new CPdfDocument);
    doc->m_pDoc = &pdf->super;
    doc->m_owner = std::this_thread::get_id();
    // The other threads' copies read the same file even if it is replaced or removed meanwhile
    // (a new download of the book): they open it through a descriptor kept from now on.
    doc->m_nFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    doc->m_strPath = doc->m_nFd >= 0 ? "/proc/self/fd/" + QByteArray::number(doc->m_nFd) : path;
    doc->m_strPassword = password;
    doc->m_nPages = pages;
    doc->m_nSerial = ++g_nDocSerial;
    doc->m_arrSizes.assign(pages, SaneSize(w, h));
    doc->m_arrSizeRead.assign(pages, false);
    doc->m_arrSizeRead[0] = true;
    doc->m_bSizesKnown = pages == 1;
    return doc;
}

CPdfDocument::~CPdfDocument()
{
    // No thread uses the document any more: every user holds a reference while it works.
    std::lock_guard lock(m_csDoc);
    fz_context* ctx = PdfThreadContext();
    for (const SPageList& l : m_lstLists) fz_drop_display_list(ctx, l.pList);
    for (const auto& [id, doc] : m_mapThreadDocs)
        if (doc)
            fz_drop_document(ctx, doc);
    if (m_pDoc)
        fz_drop_document(ctx, m_pDoc);
    if (m_nFd >= 0)
        ::close(m_nFd);
}

QSizeF CPdfDocument::PageSize(int nPage)
{
    if (nPage < 0 || nPage >= m_nPages)
        return QSizeF();
    ReadOneSize(nPage);
    std::lock_guard lock(m_csData);
    return m_arrSizes[nPage];
}

std::vector<QSizeF> CPdfDocument::PageSizes() const
{
    std::lock_guard lock(m_csData);
    return m_arrSizes;
}

void CPdfDocument::ReadOneSize(int nPage)
{
    {
        std::lock_guard lock(m_csData);
        if (m_arrSizeRead[nPage])
            return;
    }
    fz_context* ctx = PdfThreadContext();
    double w = 0, h = 0;
    bool ok = false;
    if (ctx) {
        std::lock_guard lock(m_csDoc);
        ok = ReadPageSize(ctx, pdf_specifics(ctx, m_pDoc), nPage, &w, &h);
    }
    std::lock_guard lock(m_csData);
    // A page whose size cannot be read keeps the first page's, so the rest of the book works.
    if (ok && !m_arrSizeRead[nPage])
        m_arrSizes[nPage] = SaneSize(w, h);
    m_arrSizeRead[nPage] = true;
}

bool CPdfDocument::ReadPageSizes(const std::atomic<bool>* pbStop, int nBudgetMs)
{
    QElapsedTimer timer;
    timer.start();
    // The page objects read for the sizes are let go now and then (not after every page: each
    // drop walks the whole object table).
    const auto dropObjects = [this] {
        if (fz_context* ctx = PdfThreadContext()) {
            std::lock_guard lock(m_csDoc);
            DropPageObjects(ctx, m_pDoc, &m_nPagesSinceDrop, true);
        }
    };
    for (int i = 0; i < m_nPages; ++i) {
        if ((pbStop && *pbStop) || (nBudgetMs >= 0 && timer.elapsed() >= nBudgetMs)) {
            dropObjects();
            return false;
        }
        ReadOneSize(i);
        if (i % 256 == 255)
            dropObjects();
    }
    dropObjects();
    m_bSizesKnown = true;
    return true;
}

static_assert(sizeof(fz_cookie) <= 64 && alignof(fz_cookie) <= 16);

CPdfCookie::CPdfCookie()
{
    new (m_raw) fz_cookie{};
}

// The library polls the flag while it draws; it is set from another thread.
void CPdfCookie::Abort()
{
    __atomic_store_n(&reinterpret_cast<fz_cookie*>(m_raw)->abort, 1, __ATOMIC_RELAXED);
}

bool CPdfCookie::Aborted() const
{
    return __atomic_load_n(&reinterpret_cast<const fz_cookie*>(m_raw)->abort, __ATOMIC_RELAXED) !=
           0;
}

QImage CPdfDocument::Render(int nPage, QSize pixelSize, int nRotation, CPdfCookie* pCookieIn,
                            RenderStatus* pStatus, bool bShared)
{
    if (pStatus)
        *pStatus = RenderStatus::Failed;
    RenderStatus status = RenderStatus::Failed;
    QImage img = RenderPage(nPage, pixelSize, nRotation, pCookieIn, &status, bShared);
    if (pStatus)
        *pStatus = status;
    return img;
}

CPdfDocument::Access CPdfDocument::Acquire()
{
    if (std::this_thread::get_id() != m_owner) {
        if (fz_document* doc = ThreadDocument())
            return Access{doc, {}};
    }
    return Access{m_pDoc, std::unique_lock<std::recursive_mutex>(m_csDoc)};
}

fz_document* CPdfDocument::ThreadDocument()
{
    const std::thread::id id = std::this_thread::get_id();
    {
        std::lock_guard lock(m_csData);
        const auto it = m_mapThreadDocs.find(id);
        if (it != m_mapThreadDocs.end())
            return it->second;
    }
    fz_context* ctx = PdfThreadContext();
    if (!ctx)
        return nullptr;
    fz_document* doc = OpenCopy(ctx);
    // A copy that cannot be opened (the file changed meanwhile) leaves this thread on the shared
    // document; that is remembered, so it is not tried again for every page.
    std::lock_guard lock(m_csData);
    m_mapThreadDocs[id] = doc;
    return doc;
}

fz_document* CPdfDocument::OpenCopy(fz_context* ctx)
{
    pdf_document* volatile pdf = nullptr;
    fz_try(ctx)
    {
        pdf = pdf_open_document(ctx, m_strPath.constData());
        if (fz_needs_password(ctx, &pdf->super) &&
            !fz_authenticate_password(ctx, &pdf->super, m_strPassword.constData()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "password");
        if (CountPages(ctx, pdf) != m_nPages)
            fz_throw(ctx, FZ_ERROR_GENERIC, "changed");
        KeepOpeningObjects(ctx, pdf);
    }
    fz_catch(ctx)
    {
        if (pdf)
            fz_drop_document(ctx, &pdf->super);
        pdf = nullptr;
    }
    return pdf ? &pdf->super : nullptr;
}

void CPdfDocument::UseOwnLibraryOnThisThread()
{
    t_bOwnLibrary = true;
}

void CPdfDocument::DropOwnLibraryDocument()
{
    if (t_bOwnLibrary)
        ThreadOwnLibrary().DropDocument();
}

QImage CPdfDocument::RenderOnOwnLibrary(int nPage, QSize pixelSize, int nRotation,
                                        CPdfCookie* pCookieIn, RenderStatus* pStatus, bool* pbDrawn)
{
    *pbDrawn = false;
    OwnLibrary& lib = ThreadOwnLibrary();
    fz_context* ctx = lib.Context();
    if (!ctx)
        return QImage();
    if (lib.nDocSerial != m_nSerial) {
        // One copy at a time: the worker has moved on to another document.
        lib.DropDocument();
        lib.pDoc = OpenCopy(ctx);
        lib.nDocSerial = m_nSerial;
    }
    if (!lib.pDoc)
        return QImage();  // remembered, so the copy is not tried again for every page
    *pbDrawn = true;
    fz_cookie* const pCookie = pCookieIn ? static_cast<fz_cookie*>(pCookieIn->Raw()) : nullptr;
    fz_page* page = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    fz_var(bounds);
    volatile bool failed = false;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, lib.pDoc, nPage);
        bounds = fz_bound_page(ctx, page);
        if (fz_is_empty_rect(bounds))
            fz_throw(ctx, FZ_ERROR_GENERIC, "empty page");
    }
    fz_catch(ctx) failed = true;
    QImage img;
    if (!failed) {
        img = NewPageImage(CappedSize(pixelSize));
        failed = img.isNull() ||
                 !DrawPage(ctx, img, bounds, ((nRotation % 4) + 4) % 4, nullptr, page, pCookie);
    }
    fz_drop_page(ctx, page);
    DropPageObjects(ctx, lib.pDoc, &lib.nPagesSinceDrop);
    if (pCookieIn && pCookieIn->Aborted()) {
        *pStatus = RenderStatus::Aborted;
        return QImage();
    }
    if (failed)
        return QImage();
    img.reinterpretAsFormat(QImage::Format_RGB32);  // opaque: the page was cleared to white
    *pStatus = RenderStatus::Ok;
    return img;
}

void CPdfDocument::ReleaseThreadDocument()
{
    fz_document* doc = nullptr;
    {
        std::lock_guard lock(m_csData);
        const auto it = m_mapThreadDocs.find(std::this_thread::get_id());
        if (it == m_mapThreadDocs.end())
            return;
        doc = it->second;
        m_mapThreadDocs.erase(it);
    }
    if (doc)
        fz_drop_document(PdfThreadContext(), doc);
}

fz_display_list* CPdfDocument::PageList(int nPage, CPdfCookie* pCookieIn, float* pBounds,
                                        RenderStatus* pStatus)
{
    *pStatus = RenderStatus::Failed;
    fz_context* ctx = PdfThreadContext();
    if (!ctx)
        return nullptr;
    fz_cookie* const pCookie = pCookieIn ? static_cast<fz_cookie*>(pCookieIn->Raw()) : nullptr;
    std::lock_guard lock(m_csDoc);
    for (auto it = m_lstLists.begin(); it != m_lstLists.end(); ++it) {
        if (it->nPage != nPage)
            continue;
        m_lstLists.splice(m_lstLists.begin(), m_lstLists, it);
        std::copy(std::begin(it->bounds), std::end(it->bounds), pBounds);
        *pStatus = RenderStatus::Ok;
        return fz_keep_display_list(ctx, it->pList);
    }
    fz_page* page = nullptr;
    fz_display_list* list = nullptr;
    fz_device* dev = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    fz_var(list);
    fz_var(dev);
    fz_var(bounds);
    volatile bool failed = false;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, m_pDoc, nPage);
        bounds = fz_bound_page(ctx, page);
        if (fz_is_empty_rect(bounds))
            fz_throw(ctx, FZ_ERROR_GENERIC, "empty page");
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        fz_run_page(ctx, page, dev, fz_identity, pCookie);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) failed = true;
    DropPageObjects(ctx, m_pDoc, &m_nPagesSinceDrop);
    const bool aborted = pCookieIn && pCookieIn->Aborted();
    if (failed || aborted) {
        // An abandoned list is incomplete: it is not kept.
        fz_drop_display_list(ctx, list);
        *pStatus = aborted ? RenderStatus::Aborted : RenderStatus::Failed;
        return nullptr;
    }
    SPageList entry{nPage, list, {bounds.x0, bounds.y0, bounds.x1, bounds.y1}};
    std::copy(std::begin(entry.bounds), std::end(entry.bounds), pBounds);
    m_lstLists.push_front(entry);
    while (m_lstLists.size() > kMaxCachedLists) {
        fz_drop_display_list(ctx, m_lstLists.back().pList);
        m_lstLists.pop_back();
    }
    *pStatus = RenderStatus::Ok;
    return fz_keep_display_list(ctx, list);
}

bool CPdfDocument::PreparePage(int nPage)
{
    if (nPage < 0 || nPage >= m_nPages)
        return false;
    float bounds[4];
    RenderStatus status;
    fz_display_list* list = PageList(nPage, nullptr, bounds, &status);
    if (!list)
        return false;
    fz_drop_display_list(PdfThreadContext(), list);
    return true;
}

QImage CPdfDocument::RenderPage(int nPage, QSize pixelSize, int nRotation, CPdfCookie* pCookieIn,
                                RenderStatus* pStatus, bool bShared)
{
    fz_cookie* const pCookie = pCookieIn ? static_cast<fz_cookie*>(pCookieIn->Raw()) : nullptr;
    fz_context* ctx = PdfThreadContext();
    if (!ctx || nPage < 0 || nPage >= m_nPages || pixelSize.isEmpty())
        return QImage();
    if (t_bOwnLibrary && !bShared) {
        bool bDrawn = false;
        QImage img = RenderOnOwnLibrary(nPage, pixelSize, nRotation, pCookieIn, pStatus, &bDrawn);
        if (bDrawn)
            return img;
    }
    // The page is read and interpreted once, into a display list under the document's lock;
    // every thread then draws from that list with its own context, without the lock. Objects,
    // fonts and images thus load once for the document, whichever thread asks.
    float b[4];
    RenderStatus listStatus;
    fz_display_list* list = PageList(nPage, pCookieIn, b, &listStatus);
    if (!list) {
        *pStatus = listStatus;
        return QImage();
    }
    QImage img = NewPageImage(CappedSize(pixelSize));
    const bool ok = !img.isNull() && DrawPage(ctx, img, fz_rect{b[0], b[1], b[2], b[3]},
                                              ((nRotation % 4) + 4) % 4, list, nullptr, pCookie);
    fz_drop_display_list(ctx, list);
    if (pCookieIn && pCookieIn->Aborted()) {
        *pStatus = RenderStatus::Aborted;
        return QImage();
    }
    if (!ok)
        return QImage();
    img.reinterpretAsFormat(QImage::Format_RGB32);  // opaque: the page was cleared to white
    *pStatus = RenderStatus::Ok;
    return img;
}

PdfPageTextPtr CPdfDocument::PageText(int nPage)
{
    if (nPage < 0 || nPage >= m_nPages)
        return std::make_shared<PdfPageText>();
    {
        std::lock_guard lock(m_csData);
        const auto it = m_mapText.find(nPage);
        if (it != m_mapText.end())
            return it->second;
    }
    fz_context* ctx = PdfThreadContext();
    fz_stext_page* text = nullptr;
    if (ctx) {
        Access access = Acquire();
        fz_page* page = nullptr;
        fz_var(page);
        fz_var(text);
        fz_try(ctx)
        {
            page = fz_load_page(ctx, access.pDoc, nPage);
            fz_stext_options options{};
            text = fz_new_stext_page_from_page(ctx, page, &options);
        }
        fz_always(ctx) fz_drop_page(ctx, page);
        fz_catch(ctx) text = nullptr;
        // A thread's own copy is read by that thread alone; the shared one under its lock.
        thread_local int t_nPagesSinceDrop = 0;
        DropPageObjects(ctx, access.pDoc,
                        access.lock.owns_lock() ? &m_nPagesSinceDrop : &t_nPagesSinceDrop);
    }
    auto data = std::make_shared<PdfPageText>();
    if (text) {
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                // Some embedded fonts declare too small an ascent, which would leave the tops
                // of the glyphs outside their boxes: every box reaches at least from a quarter
                // of the font size below the baseline to nine tenths above it.
                const QPointF up(line->dir.y, -line->dir.x);
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                    // Control codes (some writers map the space glyph to U+0001) read as a space.
                    const char32_t c = ch->c < 0x20 ? U' ' : char32_t(ch->c);
                    const QPointF origin(ch->origin.x, ch->origin.y);
                    const QRectF box = ToRect(fz_rect_from_quad(ch->quad))
                                           .united(QRectF(origin + up * (0.9 * ch->size),
                                                          origin - up * (0.25 * ch->size))
                                                       .normalized());
                    const QString s = QString::fromUcs4(&c, 1);
                    for (QChar unit : s) {
                        data->strText += unit;
                        data->arrBoxes.push_back(box);
                    }
                }
                data->strText += QLatin1Char('\n');
                data->arrBoxes.push_back(QRectF());
            }
        }
        fz_drop_stext_page(ctx, text);
    }
    std::lock_guard lock(m_csData);
    if (m_mapText.size() >= kMaxCachedTexts)
        m_mapText.clear();
    m_mapText[nPage] = data;
    return data;
}

std::vector<PdfLink> CPdfDocument::Links(int nPage)
{
    if (nPage < 0 || nPage >= m_nPages)
        return {};
    {
        std::lock_guard lock(m_csData);
        const auto it = m_mapLinks.find(nPage);
        if (it != m_mapLinks.end())
            return it->second;
    }
    std::vector<PdfLink> links;
    fz_context* ctx = PdfThreadContext();
    if (ctx) {
        std::lock_guard lock(m_csDoc);
        fz_page* page = nullptr;
        fz_link* first = nullptr;
        fz_var(page);
        fz_var(first);
        fz_try(ctx)
        {
            page = fz_load_page(ctx, m_pDoc, nPage);
            first = fz_load_links(ctx, page);
        }
        fz_always(ctx) fz_drop_page(ctx, page);
        fz_catch(ctx) first = nullptr;
        for (fz_link* l = first; l; l = l->next) {
            if (!l->uri || fz_is_empty_rect(l->rect))
                continue;
            PdfLink link;
            link.rect = ToRect(l->rect);
            float x, y;
            if (fz_is_external_link(ctx, l->uri)) {
                link.strUri = QString::fromUtf8(l->uri);
            } else {
                link.nPage = ResolvePage(ctx, m_pDoc, l->uri, &x, &y);
                if (link.nPage < 0 || link.nPage >= m_nPages)
                    continue;
                link.ptTarget =
                    QPointF(std::isfinite(x) ? x : qQNaN(), std::isfinite(y) ? y : qQNaN());
            }
            links.push_back(link);
        }
        fz_drop_link(ctx, first);
        DropPageObjects(ctx, m_pDoc, &m_nPagesSinceDrop);
    }
    std::lock_guard lock(m_csData);
    if (m_mapLinks.size() >= kMaxCachedPages)
        m_mapLinks.clear();
    m_mapLinks[nPage] = links;
    return links;
}

namespace {

struct OutlineWalk {
    fz_context* ctx;
    pdf_document* pdf;
    int nPages;
    std::set<int> setSeen;
    std::vector<PdfOutlineItem>* pItems;
};

// Follows /First and /Next; an item met a second time ends the walk at that point.
void WalkOutline(OutlineWalk& w, pdf_obj* node, int depth)
{
    for (; node && int(w.pItems->size()) < kMaxOutlineEntries;
         node = pdf_dict_get(w.ctx, node, PDF_NAME(Next))) {
        const int num = pdf_to_num(w.ctx, node);
        if (num > 0 && !w.setSeen.insert(num).second)
            return;
        if (!pdf_is_dict(w.ctx, node))
            return;
        const char* title = pdf_dict_get_text_string(w.ctx, node, PDF_NAME(Title));
        char* uri = nullptr;
        pdf_obj* dest = pdf_dict_get(w.ctx, node, PDF_NAME(Dest));
        pdf_obj* action = pdf_dict_get(w.ctx, node, PDF_NAME(A));
        if (dest)
            uri = pdf_parse_link_dest(w.ctx, w.pdf, dest);
        else if (action)
            uri = pdf_parse_link_action(w.ctx, w.pdf, action, -1);
        float x, y;
        const int page = ResolvePage(w.ctx, &w.pdf->super, uri, &x, &y);
        fz_free(w.ctx, uri);
        PdfOutlineItem item;
        item.nDepth = depth;
        item.nPage = page >= 0 && page < w.nPages ? page : -1;
        item.strTitle = QString::fromUtf8(title ? title : "").left(kMaxTitle);
        w.pItems->push_back(std::move(item));
        pdf_obj* child = pdf_dict_get(w.ctx, node, PDF_NAME(First));
        if (child && depth + 1 < kMaxOutlineDepth)
            WalkOutline(w, child, depth + 1);
    }
}

}  // namespace

std::vector<PdfOutlineItem> CPdfDocument::Outline()
{
    std::vector<PdfOutlineItem> items;
    fz_context* ctx = PdfThreadContext();
    if (!ctx)
        return items;
    std::lock_guard lock(m_csDoc);
    OutlineWalk w{ctx, pdf_specifics(ctx, m_pDoc), m_nPages, {}, &items};
    if (!w.pdf)
        return items;
    fz_try(ctx)
    {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, w.pdf), PDF_NAME(Root));
        pdf_obj* outlines = pdf_dict_get(ctx, root, PDF_NAME(Outlines));
        WalkOutline(w, pdf_dict_get(ctx, outlines, PDF_NAME(First)), 0);
    }
    fz_catch(ctx)
    {
        // What was read before the damaged entry stays.
    }
    return items;
}

}  // namespace lks::pdf
