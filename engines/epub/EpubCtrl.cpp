#include "engines/epub/EpubCtrl.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/controls/Cp949TextEdit.h"
#include "common/controls/PageComing.h"
#include "common/text/HitContext.h"
#include "engines/epub/EpubFonts.h"
#include "engines/epub/EpubOpenAhead.h"
#include "engines/epub/EpubSettingsDlg.h"
#include "engines/epub/EpubViewSettings.h"
#include "platform/AtomicFile.h"

namespace lks::epub {

namespace {

constexpr int kMarginX = 36;
constexpr int kMarginY = 30;
constexpr int kGutter = 56;
constexpr double kDefaultBasePx = 18.0;
constexpr int kDocCacheSize = 4;
// Chapters longer than this are shown from a part laid out as far as the page shown first.
constexpr int kPartialLayoutChars = 100000;
// A long chapter's first pages are shown from its start, cut at least this far into its body
// (characters of markup): a few pages, parsed in a few milliseconds.
constexpr int kPrefixChars = 40000;
constexpr int kContextChars = 50;
constexpr int kRelayoutDelayMs = 120;  // a window being dragged larger settles first

QColor FromColorRef(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ToColorRef(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Page text for lists: line and paragraph breaks become spaces, at most n characters.
QString ListText(const QString& raw, int n = kContextChars)
{
    QString text = raw;
    for (QChar& ch : text) {
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == '\n' ||
            ch == '\r' || ch == QChar::ObjectReplacementCharacter || ch == QChar::Nbsp)
            ch = ' ';
    }
    return text.simplified().left(n);
}

bool IsWebLink(const QString& href)
{
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

// Pagination leaves one core to the GUI thread, so pages keep turning while it runs.
QThreadPool* PaginationPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        // Idle threads are never let go: the window thread draws the chapters a worker laid
        // out with the font faces of that worker, which end with the thread (the next paint
        // of such a page crashed once a worker had been idle for a while).
        p->setExpiryTimeout(-1);
        return p;
    }();
    return pool;
}

CEpubCtrl::CEpubCtrl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    m_timerRelayout.setSingleShot(true);
    connect(&m_timerRelayout, &QTimer::timeout, this, [this] { Relayout(); });
    m_timerSave.setSingleShot(true);
    m_timerSave.setInterval(0);
    connect(&m_timerSave, &QTimer::timeout, this, [this] { SaveNow(); });

    m_pMenu = new QMenu(this);
    auto selected = [this] { return SelectedText(); };
    connect(m_pMenu->addAction(QStringLiteral("하이라이트")), &QAction::triggered, this,
            [this] { AddMemoFromSelection(false); });
    connect(m_pMenu->addAction(QStringLiteral("메모")), &QAction::triggered, this,
            [this] { AddMemoFromSelection(true); });
    m_pMenu->addSeparator();
    connect(m_pMenu->addAction(QStringLiteral("사전")), &QAction::triggered, this,
            [this, selected] { emit DictionaryRequested(selected()); });
    connect(m_pMenu->addAction(QStringLiteral("웹 검색")), &QAction::triggered, this,
            [this, selected] { emit WebSearchRequested(selected()); });
    connect(m_pMenu->addAction(QStringLiteral("검색 엔진")), &QAction::triggered, this,
            [this, selected] { emit SearchEngineRequested(selected()); });
    connect(m_pMenu->addAction(QStringLiteral("공유")), &QAction::triggered, this,
            [this, selected] { emit ShareRequested(selected()); });

    // Notes go to the store in CP949: what it cannot carry is refused as it is typed.
    m_fnNoteEditor = [](QWidget* parent, QString* text) {
        return lks::kit::EditCp949Text(parent, QStringLiteral("메모"), QStringLiteral("메모 내용"),
                                       text);
    };
    m_strFontFamily = QStringLiteral("NanumGothic");
}

CEpubCtrl::~CEpubCtrl()
{
    StopSearch();
    Close();
}

// ---- settings and geometry ----

QSizeF CEpubCtrl::PageSize() const
{
    const double w = qMax(200, width());
    const double h = qMax(200, height());
    double pw = w - 2 * kMarginX;
    if (m_nLayout == 1)
        pw = (pw - kGutter) / 2;
    return QSizeF(std::floor(qMax(80.0, pw)), std::floor(qMax(80.0, h - 2 * kMarginY)));
}

LayoutSettings CEpubCtrl::CurrentSettings() const
{
    LayoutSettings s;
    s.strFontFamily = m_strFontFamily;
    s.dBasePx = kDefaultBasePx * m_nFontScale / 100.0;
    s.sizePage = PageSize();
    return s;
}

bool CEpubCtrl::VisiblePagesReady() const
{
    if (!m_bOpen || m_bPlacePending)
        return false;
    for (const Slot& slot : VisibleSlots())
        if (!IsChapterReady(slot.nSpine) && !SettlingPrefix(slot.nSpine, slot.nLocal, slot.nLocal))
            return false;
    return true;
}

QVector<CEpubCtrl::Slot> CEpubCtrl::VisibleSlots() const
{
    QVector<Slot> views;
    const QSizeF page = PageSize();
    const int count = m_nLayout == 1 ? 2 : 1;
    double x = m_nLayout == 1 ? (width() - 2 * page.width() - kGutter) / 2.0
                              : (width() - page.width()) / 2.0;
    for (int i = 0; i < count; ++i) {
        Slot slot;
        slot.rect = QRectF(QPointF(std::floor(x), kMarginY), page);
        slot.nSpine = m_nCurSpine;
        slot.nLocal = m_nCurLocal + i;
        const int global = GlobalPage(m_nCurSpine, m_nCurLocal);
        if (i > 0 && global >= 0 && global + i < m_nTotalPages)
            LocalOfGlobal(global + i, &slot.nSpine, &slot.nLocal);  // may be the next item
        views.append(slot);
        x += page.width() + kGutter;
    }
    if (views.size() == 2 && m_pPackage && m_pPackage->IsRightToLeft())
        std::swap(views[0].rect, views[1].rect);
    return views;
}

CChapterDocument* CEpubCtrl::Chapter(int spine)
{
    if (!m_pPackage || spine < 0 || spine >= m_pPackage->SpineCount())
        return nullptr;
    SyncDocSettings();
    auto it = m_mapDocs.find(spine);
    if (it == m_mapDocs.end()) {
        std::unique_ptr<CChapterDocument> doc = TakePrepared(spine);
        if (!doc)
            doc = std::make_unique<CChapterDocument>(m_pPackage, spine, m_settingsDocs);
        it = m_mapDocs.emplace(spine, std::move(doc)).first;
        DropPrefixes(spine, false);
    }
    ReportDamage();
    m_arrDocOrder.removeAll(spine);
    m_arrDocOrder.append(spine);
    while (m_arrDocOrder.size() > kDocCacheSize) {
        const int old = m_arrDocOrder.takeFirst();
        if (old != spine)
            m_mapDocs.erase(old);
    }
    return it->second.get();
}

void CEpubCtrl::SyncDocSettings()
{
    const LayoutSettings settings = CurrentSettings();
    if (settings == m_settingsDocs)
        return;
    DropPrepared(false);
    DropPrefixes(-1, false);
    m_mapDocs.clear();
    m_arrDocOrder.clear();
    m_settingsDocs = settings;
}

CChapterDocument* CEpubCtrl::ReadyChapter(int spine, int local)
{
    if (!m_pPackage || spine < 0 || spine >= m_pPackage->SpineCount())
        return nullptr;
    SyncDocSettings();
    if (m_mapDocs.count(spine))
        return Chapter(spine);
    if (CChapterDocument* prefix = SettlingPrefix(spine, local, local))
        return prefix;
    // Where the page lies: the place kept, or the book's numbering.
    int offset = 0;
    if (spine == m_nCurSpine)
        offset = m_nCurOffset;
    else if (m_bPaginated && spine < m_arrChapters.size() && m_settingsPaginated == m_settingsDocs)
        offset = m_arrChapters[spine].arrPageStarts.value(local, 0);
    PreparePrefix(spine, offset);
    // Only as far as the page first: a long chapter reached in a paged book (a jump, End) is
    // shown before the rest of it is laid out.
    PrepareInBackground(spine, offset);
    return nullptr;
}

int CEpubCtrl::RawPageCount(int spine)
{
    if (m_bPaginated && spine >= 0 && spine < m_arrChapters.size())
        return m_arrChapters[spine].nPages;
    CChapterDocument* doc = Chapter(spine);
    return doc ? doc->PageCount() : 0;
}

int CEpubCtrl::LocalPageCount(int spine)
{
    if (m_bPaginated && spine >= 0 && spine < m_arrFirstPage.size()) {
        const int next =
            spine + 1 < m_arrFirstPage.size() ? m_arrFirstPage[spine + 1] : m_nTotalPages;
        return qMax(1, next - m_arrFirstPage[spine]);  // with the empty page that may end it
    }
    const int n = qMax(1, RawPageCount(spine));
    return m_nLayout == 1 ? (n + 1) / 2 * 2 : n;
}

bool CEpubCtrl::FollowsOn(const ChapterInfo& chapter) const
{
    return m_pPackage && (m_pPackage->IsFixedLayout() || chapter.nPages <= 1);
}

void CEpubCtrl::SnapToSpread(int* spine, int* local) const
{
    if (m_nLayout != 1)
        return;
    const int global = GlobalPage(*spine, *local);
    if (global >= 0 && LocalOfGlobal(global & ~1, spine, local))
        return;
    *local &= ~1;  // numbering not known yet: spreads within the item
}

// ---- pagination ----

void CEpubCtrl::StartPagination()
{
    ++m_nGeneration;
    if (m_pWatcher) {
        m_pWatcher->disconnect(this);
        m_pWatcher->cancel();
        m_pWatcher->waitForFinished();
        m_pWatcher->deleteLater();
        m_pWatcher = nullptr;
    }
    m_bPaginated = false;
    m_arrChapters.clear();
    m_arrFirstPage.clear();
    m_nTotalPages = 0;
    if (!m_pPackage)
        return;
    QVector<int> indices(m_pPackage->SpineCount());
    std::iota(indices.begin(), indices.end(), 0);
    std::shared_ptr<const CEpubPackage> package = m_pPackage;
    const LayoutSettings settings = CurrentSettings();
    m_settingsPaginated = settings;
    m_nPaginatedLayout = m_nLayout;
    const int generation = m_nGeneration;
    m_pWatcher = new QFutureWatcher<ChapterInfo>(this);
    connect(m_pWatcher, &QFutureWatcher<ChapterInfo>::finished, this,
            [this, generation] { OnPaginationDone(generation); });
    // Each chapter gets its own QTextDocument on a pool thread; nothing is shared but the zip.
    std::function<ChapterInfo(int)> layout = [package, settings](int spine) {
        return LayoutChapter(package, spine, settings);
    };
    m_pWatcher->setFuture(QtConcurrent::mapped(PaginationPool(), indices, layout));
}

void CEpubCtrl::WaitForPagination()
{
    if (m_timerRelayout.isActive())
        Relayout();
    if (m_bPaginated || !m_pWatcher)
        return;
    m_pWatcher->waitForFinished();
    OnPaginationDone(m_nGeneration);
}

void CEpubCtrl::OnPaginationDone(int generation)
{
    if (generation != m_nGeneration || m_bPaginated || !m_pWatcher || !m_bOpen)
        return;
    const QFuture<ChapterInfo> future = m_pWatcher->future();
    if (future.isCanceled() || future.resultCount() != m_pPackage->SpineCount())
        return;
    InstallPagination(future.results());
    ReportDamage();
    if (!m_strPendingSearch.isEmpty()) {
        const QString needle = m_strPendingSearch;
        m_strPendingSearch.clear();
        StartSearchWorker(needle);
    }

    if (m_nPendingGlobalPage >= 0) {
        int spine = 0, local = 0;
        if (LocalOfGlobal(m_nPendingGlobalPage, &spine, &local)) {
            SnapToSpread(&spine, &local);
            m_nCurSpine = spine;
            m_nCurLocal = local;
            const QVector<int>& starts = m_arrChapters[spine].arrPageStarts;
            m_nCurOffset = starts.isEmpty() ? 0 : starts.value(local, starts.last());
            m_bPlacePending = false;
        }
        m_nPendingGlobalPage = -1;
    }
    // Events go out from the event loop, never from inside a call the host is making.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != m_nGeneration || !m_bOpen)
            return;
        // Sent after every pagination, not only the first: contents, memo and bookmark pages
        // change with the layout and the host refills its lists on this event.
        emit DocumentReady();
        NotifyPageShown();
    });
    update();
}

void CEpubCtrl::InstallPagination(const QVector<ChapterInfo>& chapters)
{
    m_arrChapters = chapters;
    m_arrTexts.resize(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) m_arrTexts[i] = chapters[i].strText;
    m_arrFirstPage.resize(chapters.size());
    int total = 0;
    for (int i = 0; i < chapters.size(); ++i) {
        // An item of several pages opens a spread: the odd page before it stays empty.
        if (m_nLayout == 1 && (total & 1) && !FollowsOn(chapters[i]))
            ++total;
        m_arrFirstPage[i] = total;
        total += qMax(1, chapters[i].nPages);
    }
    if (m_nLayout == 1 && (total & 1))
        ++total;
    m_nTotalPages = total;
    m_bPaginated = true;
    if (m_bPlacePending && m_nCurSpine < m_arrChapters.size()) {
        // The item is still on its worker: the numbering knows the page.
        m_nCurLocal = PageForOffset(m_arrChapters[m_nCurSpine].arrPageStarts, m_nCurOffset);
        m_bPlacePending = false;
    }
    m_nCurLocal = qMin(m_nCurLocal, qMax(0, LocalPageCount(m_nCurSpine) - 1));
    const int spine = m_nCurSpine;
    SnapToSpread(&m_nCurSpine, &m_nCurLocal);
    if (spine != m_nCurSpine) {
        const QVector<int>& starts = m_arrChapters[m_nCurSpine].arrPageStarts;
        m_nCurOffset = starts.isEmpty() ? 0 : starts.value(m_nCurLocal, starts.last());
    }
}

int CEpubCtrl::GlobalPage(int spine, int local) const
{
    if (!m_bPaginated || spine < 0 || spine >= m_arrFirstPage.size())
        return -1;
    return m_arrFirstPage[spine] + local;
}

bool CEpubCtrl::LocalOfGlobal(int page, int* spine, int* local) const
{
    if (!m_bPaginated || m_nTotalPages <= 0)
        return false;
    page = qBound(0, page, m_nTotalPages - 1);
    const auto it = std::upper_bound(m_arrFirstPage.begin(), m_arrFirstPage.end(), page);
    *spine = qMax(0, int(it - m_arrFirstPage.begin()) - 1);
    *local = page - m_arrFirstPage[*spine];
    return true;
}

int CEpubCtrl::PageOfOffsetGlobal(int spine, int offset) const
{
    if (!m_bPaginated || spine < 0 || spine >= m_arrChapters.size())
        return -1;
    return m_arrFirstPage[spine] + PageForOffset(m_arrChapters[spine].arrPageStarts, offset);
}

bool CEpubCtrl::HasItsSize() const
{
    // A control opened before its window is laid out still has a widget's default size: work
    // for it would be thrown away when its real size comes (a resize starts it then).
    return testAttribute(Qt::WA_Resized);
}

void CEpubCtrl::Relayout()
{
    m_timerRelayout.stop();
    if (!m_bOpen || !HasItsSize())
        return;
    // A new numbering first: the old one would put the kept place in the wrong spread.
    if (!(CurrentSettings() == m_settingsPaginated && m_nLayout == m_nPaginatedLayout &&
          m_bPaginated))
        StartPagination();
    SyncLocalPage();
    update();
}

void CEpubCtrl::SyncLocalPage()
{
    // The page of the current layout that shows the kept offset.
    SyncDocSettings();
    const bool numbered = m_bPaginated && m_nCurSpine < m_arrChapters.size() &&
                          m_settingsPaginated == m_settingsDocs && m_nPaginatedLayout == m_nLayout;
    int local = 0;
    const auto prefix = m_mapPrefixes.find(m_nCurSpine);
    if (m_mapDocs.count(m_nCurSpine)) {
        local = Chapter(m_nCurSpine)->PageOfOffset(m_nCurOffset);
    } else if (numbered) {
        local = PageForOffset(m_arrChapters[m_nCurSpine].arrPageStarts, m_nCurOffset);
    } else if (prefix != m_mapPrefixes.end() && prefix->second &&
               prefix->second->PageOfOffset(m_nCurOffset) < prefix->second->SettledPages()) {
        local = prefix->second->PageOfOffset(m_nCurOffset);
    } else {
        // Not on the window thread: the page follows when the item (or its start) is laid out.
        m_bPlacePending = m_pPackage != nullptr;
        PreparePrefix(m_nCurSpine, m_nCurOffset);
        PrepareInBackground(m_nCurSpine, m_nCurOffset);
        return;
    }
    m_bPlacePending = false;
    int spine = m_nCurSpine;
    SnapToSpread(&spine, &local);
    if (spine != m_nCurSpine && spine < m_arrChapters.size()) {
        // The spread starts with the item before (known from the numbering): that page is the
        // place now.
        m_nCurSpine = spine;
        const QVector<int>& starts = m_arrChapters[spine].arrPageStarts;
        m_nCurOffset = starts.isEmpty() ? 0 : starts.value(local, starts.last());
    }
    m_nCurLocal = local;
}

void CEpubCtrl::SettlePlace()
{
    if (!m_bPlacePending || !m_bOpen)
        return;
    // The start of a long chapter settles the place well before the whole chapter is made.
    TakePrefix(m_nCurSpine);
    SyncLocalPage();
    if (!m_bPlacePending)
        return;
    Chapter(m_nCurSpine);  // the worker's, waited for
    SyncLocalPage();
}

void CEpubCtrl::WaitForPage()
{
    if (!m_bOpen)
        return;
    SettlePlace();
    for (const Slot& slot : VisibleSlots()) {
        if (!m_mapDocs.count(slot.nSpine))
            TakePrefix(slot.nSpine);
        if (!SettlingPrefix(slot.nSpine, slot.nLocal, slot.nLocal))
            Chapter(slot.nSpine);
    }
}

int CEpubCtrl::CurrentOffset()
{
    return m_nCurOffset;
}

// ---- showing pages ----

void CEpubCtrl::ShowLocal(int spine, int local, bool notify)
{
    if (!m_pPackage)
        return;
    spine = qBound(0, spine, m_pPackage->SpineCount() - 1);
    // Pages the start of a long chapter settles are shown from it, the whole chapter not
    // waited for.
    CChapterDocument* prefix = nullptr;
    if (!m_bPaginated) {
        const int first = m_nLayout == 1 ? local & ~1 : local;
        prefix = SettlingPrefix(spine, first, m_nLayout == 1 ? first + 1 : first);
        if (prefix)
            local = first;
    }
    if (!prefix)
        local = qBound(0, local, LocalPageCount(spine) - 1);
    SnapToSpread(&spine, &local);
    m_nCurSpine = spine;
    m_nCurLocal = local;
    m_bPlacePending = false;
    if (m_bPaginated && spine < m_arrChapters.size()) {
        // Known without the chapter: it is laid out off the window thread and shown when ready.
        const QVector<int>& starts = m_arrChapters[spine].arrPageStarts;
        m_nCurOffset = starts.isEmpty() ? 0 : starts.value(local, starts.last());
    } else if (prefix) {
        m_nCurOffset = prefix->PageStart(local);
    } else if (CChapterDocument* doc = Chapter(spine)) {
        m_nCurOffset = doc->PageStart(local);
    }
    m_nSelSpine = -1;
    m_nPendingGlobalPage = -1;
    update();
    if (notify)
        NotifyPageShown();
    PrefetchNeighbours();
}

void CEpubCtrl::ReportDamage()
{
    if (m_bDamageReported || !m_pPackage || !m_pPackage->HasDamagedEntry())
        return;
    m_bDamageReported = true;
    // From the event loop: this may run inside a call the host is making.
    QTimer::singleShot(0, this, [this] {
        if (m_bOpen && m_bDamageReported)
            emit DamagedContentFound();
    });
}

void CEpubCtrl::NotifyPageShown()
{
    if (!m_bOpen || !m_bPaginated)
        return;  // sent when the numbering is known
    emit PageShown(GlobalPage(m_nCurSpine, m_nCurLocal));
    ScheduleSave();
}

void CEpubCtrl::PrefetchNeighbours()
{
    const int generation = m_nGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (!m_bOpen || generation != m_nGeneration)
            return;
        const int spine = m_nCurSpine;
        SyncDocSettings();
        PrepareInBackground(spine);
        // The next item (the one after the spread's second page too) off the window thread,
        // so that turning into it finds it ready and nothing freezes while it is made.
        int last = spine, local = 0;
        const int global = GlobalPage(m_nCurSpine, m_nCurLocal);
        if (m_nLayout == 1 && global >= 0 && global + 1 < m_nTotalPages)
            LocalOfGlobal(global + 1, &last, &local);
        // A long one's start first: with few workers, a turn into it finds that ready sooner.
        PreparePrefix(last + 1, 0);
        PrepareInBackground(last + 1);
    });
}

namespace {

// A chapter made on a worker takes up its layout's timers on this thread.
CChapterDocument* Arrived(CChapterDocument* doc)
{
    if (doc)
        doc->Arrived();
    return doc;
}

// Forgets a chapter being made on a worker: deleted now, once its worker is done (wait), or
// else by its own watcher when it is, which then outlives the control if need be.

using ChapterWatchers = std::map<int, QFutureWatcher<CChapterDocument*>*>;

// The chapter on its way for spine, waited for and taken out of watchers; null when none is.
std::unique_ptr<CChapterDocument> TakeWaiting(ChapterWatchers& watchers, int spine,
                                              QObject* receiver)
{
    const auto it = watchers.find(spine);
    if (it == watchers.end())
        return nullptr;
    QFutureWatcher<CChapterDocument*>* watcher = it->second;
    watchers.erase(it);
    watcher->disconnect(receiver);
    watcher->waitForFinished();
    std::unique_ptr<CChapterDocument> doc(Arrived(watcher->result()));
    delete watcher;
    return doc;
}

// For a worker's finished signal: false when its chapter was taken or dropped meanwhile, else
// the chapter it made (null when it made none) goes to *doc and the watcher is let go.
bool TakeFinished(ChapterWatchers& watchers, int spine, QFutureWatcher<CChapterDocument*>* watcher,
                  std::unique_ptr<CChapterDocument>* doc)
{
    const auto it = watchers.find(spine);
    if (it == watchers.end() || it->second != watcher)
        return false;
    watchers.erase(it);
    doc->reset(Arrived(watcher->result()));
    watcher->deleteLater();
    return true;
}

}  // namespace

void CEpubCtrl::PrepareInBackground(int spine, int showOffset)
{
    if (!m_pPackage || spine < 0 || spine >= m_pPackage->SpineCount() ||
        m_mapPreparing.count(spine) || !HasItsSize())
        return;
    if (const auto made = m_mapDocs.find(spine);
        made != m_mapDocs.end() && !made->second->IsPartial())
        return;
    std::shared_ptr<const CEpubPackage> package = m_pPackage;
    const LayoutSettings settings = m_settingsDocs;
    QThread* owner = thread();
    auto* watcher = new QFutureWatcher<CChapterDocument*>(this);
    m_mapPreparing.emplace(spine, watcher);
    connect(watcher, &QFutureWatcher<CChapterDocument*>::finished, this, [this, spine, watcher] {
        std::unique_ptr<CChapterDocument> doc;
        if (!TakeFinished(m_mapPreparing, spine, watcher, &doc))
            return;
        if (!m_bOpen)
            return;
        const auto made = m_mapDocs.find(spine);
        if (made != m_mapDocs.end()) {
            if (!made->second->IsPartial() || doc->IsPartial())
                return;
            made->second = std::move(doc);  // the whole chapter for the part shown
        } else {
            DropPrefixes(spine, false);  // the whole chapter takes the place of its start
            const bool partial = doc->IsPartial();
            m_mapDocs.emplace(spine, std::move(doc));
            m_arrDocOrder.append(spine);
            while (m_arrDocOrder.size() > kDocCacheSize) m_mapDocs.erase(m_arrDocOrder.takeFirst());
            if (partial && m_mapDocs.count(spine))
                PrepareInBackground(spine);
        }
        ReportDamage();
        if (m_bPlacePending && spine == m_nCurSpine)
            SyncLocalPage();
        update();  // a page waiting for it is shown now
    });
    watcher->setFuture(
        QtConcurrent::run(PaginationPool(), [package, spine, settings, owner, showOffset] {
            auto* doc = new CChapterDocument(package, spine, settings);
            // Laid out here, not on first paint: the whole chapter, or for a long one first
            // only as far as the page (or spread) that shows showOffset.
            if (showOffset >= 0 && doc->characterCount() > kPartialLayoutChars) {
                doc->HasPage(doc->PageOfOffset(showOffset) + 1);
                doc->SetPartial(!doc->IsMeasured());
            } else {
                doc->PageCount();
            }
            // Its layout's timers go with it: made here, it lives and dies on the window thread.
            doc->MoveTo(owner);
            return doc;
        }));
}

std::unique_ptr<CChapterDocument> CEpubCtrl::TakePrepared(int spine)
{
    return TakeWaiting(m_mapPreparing, spine, this);
}

void CEpubCtrl::Discard(QFutureWatcher<CChapterDocument*>* watcher, bool wait)
{
    watcher->disconnect(this);
    if (wait || watcher->isFinished()) {
        watcher->waitForFinished();
        delete Arrived(watcher->result());
        delete watcher;
        return;
    }
    // Left to finish on its own, but still this control's: closing waits for it, so that no
    // worker lays text out while the program ends.
    m_setDropped.insert(watcher);
    connect(watcher, &QFutureWatcher<CChapterDocument*>::finished, this, [this, watcher] {
        if (m_setDropped.erase(watcher) == 0)
            return;
        delete Arrived(watcher->result());
        watcher->deleteLater();
    });
}

void CEpubCtrl::WaitForDropped()
{
    for (QFutureWatcher<CChapterDocument*>* watcher : m_setDropped) {
        watcher->disconnect(this);
        watcher->waitForFinished();
        delete Arrived(watcher->result());
        delete watcher;
    }
    m_setDropped.clear();
}

int CEpubCtrl::WorkersOut() const
{
    int n = 0;
    for (const auto* map : {&m_mapPreparing, &m_mapPrefixing})
        for (const auto& [spine, watcher] : *map) n += !watcher->isFinished();
    for (const auto* watcher : m_setDropped) n += !watcher->isFinished();
    return n + (m_pWatcher && !m_pWatcher->isFinished());
}

void CEpubCtrl::DropPrepared(bool wait)
{
    while (!m_mapPreparing.empty()) {
        QFutureWatcher<CChapterDocument*>* watcher = m_mapPreparing.begin()->second;
        m_mapPreparing.erase(m_mapPreparing.begin());
        Discard(watcher, wait);
    }
}

void CEpubCtrl::PreparePrefix(int spine, int showOffset)
{
    if (!m_pPackage || spine < 0 || spine >= m_pPackage->SpineCount() ||
        m_mapPrefixing.count(spine) || m_mapPrefixes.count(spine) || m_mapDocs.count(spine) ||
        !HasItsSize())
        return;
    std::shared_ptr<const CEpubPackage> package = m_pPackage;
    const LayoutSettings settings = m_settingsDocs;
    const bool spreads = m_nLayout == 1;
    QThread* owner = thread();
    auto* watcher = new QFutureWatcher<CChapterDocument*>(this);
    m_mapPrefixing.emplace(spine, watcher);
    connect(watcher, &QFutureWatcher<CChapterDocument*>::finished, this, [this, spine, watcher] {
        std::unique_ptr<CChapterDocument> doc;
        if (!TakeFinished(m_mapPrefixing, spine, watcher, &doc))
            return;
        if (!m_bOpen || m_mapDocs.count(spine))
            return;
        m_mapPrefixes[spine] = std::move(doc);  // none: the page lies beyond the start
        if (m_bPlacePending && spine == m_nCurSpine)
            SyncLocalPage();
        update();
    });
    watcher->setFuture(QtConcurrent::run(
        PaginationPool(),
        [package, spine, settings, spreads, owner, showOffset]() -> CChapterDocument* {
            std::unique_ptr<CChapterDocument> doc = CChapterDocument::MakePrefix(
                package, spine, settings, kPrefixChars + 2 * qMax(0, showOffset));
            if (!doc)
                return nullptr;
            const int page = doc->PageOfOffset(showOffset);
            if ((spreads ? page | 1 : page) >= doc->SettledPages())
                return nullptr;
            doc->MoveTo(owner);
            return doc.release();
        }));
}

void CEpubCtrl::TakePrefix(int spine)
{
    if (!m_mapPrefixing.count(spine))
        return;
    std::unique_ptr<CChapterDocument> doc = TakeWaiting(m_mapPrefixing, spine, this);
    if (m_bOpen && !m_mapDocs.count(spine))
        m_mapPrefixes[spine] = std::move(doc);
}

void CEpubCtrl::DropPrefixes(int spine, bool wait)
{
    for (auto it = m_mapPrefixing.begin(); it != m_mapPrefixing.end();) {
        if (spine >= 0 && it->first != spine) {
            ++it;
            continue;
        }
        Discard(it->second, wait);
        it = m_mapPrefixing.erase(it);
    }
    if (spine < 0)
        m_mapPrefixes.clear();
    else
        m_mapPrefixes.erase(spine);
}

CChapterDocument* CEpubCtrl::SettlingPrefix(int spine, int local, int last) const
{
    if (local < 0 || m_mapDocs.count(spine) || !(m_settingsDocs == CurrentSettings()))
        return nullptr;
    const auto it = m_mapPrefixes.find(spine);
    if (it == m_mapPrefixes.end() || !it->second || last >= it->second->SettledPages())
        return nullptr;
    return it->second.get();
}

int CEpubCtrl::NextPage()
{
    if (!m_bOpen)
        return 1;
    SettlePlace();
    const int step = m_nLayout == 1 ? 2 : 1;
    const int global = GlobalPage(m_nCurSpine, m_nCurLocal);
    int spine = 0, local = 0;
    if (global >= 0) {
        // Spreads may run across items: step through the book's numbering.
        if (global + step >= m_nTotalPages || !LocalOfGlobal(global + step, &spine, &local))
            return 1;
        ShowLocal(spine, local);
    } else if (SettlingPrefix(m_nCurSpine, m_nCurLocal + step, m_nCurLocal + 2 * step - 1) ||
               m_nCurLocal + step < LocalPageCount(m_nCurSpine))
        ShowLocal(m_nCurSpine, m_nCurLocal + step);
    else if (m_nCurSpine + 1 < m_pPackage->SpineCount())
        ShowLocal(m_nCurSpine + 1, 0);
    else
        return 1;
    return 0;
}

int CEpubCtrl::PrevPage()
{
    if (!m_bOpen)
        return 1;
    SettlePlace();
    const int step = m_nLayout == 1 ? 2 : 1;
    const int global = GlobalPage(m_nCurSpine, m_nCurLocal);
    int spine = 0, local = 0;
    if (global >= 0) {
        if (global == 0 || !LocalOfGlobal(qMax(0, global - step), &spine, &local))
            return 1;
        ShowLocal(spine, local);
    } else if (m_nCurLocal - step >= 0)
        ShowLocal(m_nCurSpine, m_nCurLocal - step);
    else if (m_nCurLocal > 0)
        ShowLocal(m_nCurSpine, 0);
    else if (m_nCurSpine > 0)
        ShowLocal(m_nCurSpine - 1, LocalPageCount(m_nCurSpine - 1) - 1);
    else
        return 1;
    return 0;
}

int CEpubCtrl::GoToPage(int page)
{
    if (!m_bOpen)
        return 1;
    WaitForPagination();
    int spine = 0, local = 0;
    if (!LocalOfGlobal(page, &spine, &local))
        return 1;
    ShowLocal(spine, local);
    return 0;
}

int CEpubCtrl::GetPageCount()
{
    if (!m_bOpen)
        return 0;
    WaitForPagination();
    return m_nTotalPages;
}

int CEpubCtrl::GetCurrentPage()
{
    if (!m_bOpen)
        return 0;
    WaitForPagination();
    return qMax(0, GlobalPage(m_nCurSpine, m_nCurLocal));
}

int CEpubCtrl::SetLayout(int layout)
{
    if (layout != 0 && layout != 1)
        return 1;
    if (layout == m_nLayout)
        return 0;
    m_nLayout = layout;
    Relayout();
    return 0;
}

// ---- opening and closing ----

int CEpubCtrl::Open(const QString& bookFile, const QString& ipdFile, int, int layout)
{
    Close();
    m_nLayout = layout == 1 ? 1 : 0;
    // The program may have opened it already while it started.
    auto package = CEpubOpenAhead::Take(bookFile);
    OpenResult result = OpenResult::Ok;
    if (package) {
        package->LoadFonts();
    } else {
        package = std::make_shared<CEpubPackage>();
        result = package->Open(bookFile);
    }
    if (result != OpenResult::Ok) {
        Log(QStringLiteral("open failed (%1): %2").arg(QString::number(int(result)), bookFile));
        return int(result);
    }
    m_pPackage = package;
    m_strBookPath = bookFile;
    m_strIpdPath = ipdFile;
    // A damaged file is kept beside the book and the host is told where; reading starts over.
    QString movedTo;
    if (!ipdFile.isEmpty() && MoveAsideIfBroken(ipdFile, &movedTo)) {
        Log(QStringLiteral("reading data moved aside: %1").arg(ipdFile));
        QTimer::singleShot(0, this, [this, ipdFile, movedTo] {
            if (m_bOpen && m_strIpdPath == ipdFile)
                emit ReadingDataMovedAside(movedTo);
        });
    }
    m_data = ipdFile.isEmpty() ? ReadingData() : LoadReadingData(ipdFile);
    const int spines = m_pPackage->SpineCount();
    const qsizetype entriesRead = m_data.arrMemos.size() + m_data.arrBookmarks.size();
    m_data.arrMemos.erase(std::remove_if(m_data.arrMemos.begin(), m_data.arrMemos.end(),
                                         [spines](const Memo& m) { return m.nSpine >= spines; }),
                          m_data.arrMemos.end());
    m_data.arrBookmarks.erase(
        std::remove_if(m_data.arrBookmarks.begin(), m_data.arrBookmarks.end(),
                       [spines](const Bookmark& b) { return b.nSpine >= spines; }),
        m_data.arrBookmarks.end());
    m_bDataLossy = m_data.arrMemos.size() + m_data.arrBookmarks.size() != entriesRead;

    m_bOpen = true;
    m_bDamageReported = false;
    m_nCurSpine = 0;
    m_nCurLocal = 0;
    m_nCurOffset = 0;
    m_nPendingGlobalPage = -1;
    if (m_data.nPosSpine >= 0 && m_data.nPosSpine < spines) {
        m_nCurSpine = m_data.nPosSpine;
        m_nCurOffset = m_data.nPosOffset;
    } else if (m_data.nLastPage >= 0) {
        m_nPendingGlobalPage = m_data.nLastPage;
    }
    // The item shown is laid out on a worker and painted when it is ready; the rest of the book
    // is paginated on pool threads from the event loop.
    m_bPlacePending = false;
    SyncLocalPage();
    m_timerRelayout.start(0);
    update();
    PrefetchNeighbours();
    Log(QStringLiteral("opened %1").arg(bookFile));
    return 0;
}

int CEpubCtrl::Close()
{
    if (!m_bOpen)
        return 0;
    StopSearch();
    m_timerSave.stop();
    SaveNow();
    ++m_nGeneration;
    if (m_pWatcher) {
        m_pWatcher->disconnect(this);
        m_pWatcher->cancel();
        m_pWatcher->waitForFinished();
        delete m_pWatcher;
        m_pWatcher = nullptr;
    }
    if (m_pMenu)
        m_pMenu->hide();
    m_bOpen = false;
    m_bPaginated = false;
    m_bPlacePending = false;
    DropPrepared(true);
    DropPrefixes(-1, true);
    WaitForDropped();
    m_mapDocs.clear();
    m_arrDocOrder.clear();
    m_settingsDocs = LayoutSettings();
    m_arrChapters.clear();
    m_arrTexts.clear();
    m_arrFirstPage.clear();
    m_nTotalPages = 0;
    m_arrHits.clear();
    m_data = ReadingData();
    m_nSelSpine = -1;
    m_pPackage.reset();
    update();
    return 0;
}

QString CEpubCtrl::BookTitle() const
{
    return m_pPackage ? m_pPackage->Title() : QString();
}

void CEpubCtrl::ScheduleSave()
{
    if (m_bOpen && !m_strIpdPath.isEmpty())
        m_timerSave.start();
}

void CEpubCtrl::SaveNow()
{
    m_timerSave.stop();
    if (!m_bOpen || m_strIpdPath.isEmpty())
        return;
    if (m_bPaginated) {
        m_data.nLastPage = qMax(0, GlobalPage(m_nCurSpine, m_nCurLocal));
        m_data.nPageCount = m_nTotalPages;
    }
    m_data.nPosSpine = m_nCurSpine;
    m_data.nPosOffset = CurrentOffset();
    if (m_bDataLossy && QFile::exists(m_strIpdPath)) {
        // Entries on spine items this book does not have are not shown: the file as it was is
        // kept beside the book before it is written without them.
        if (!QFile::copy(m_strIpdPath, lks::text::MovedAsidePath(m_strIpdPath))) {
            Log(QStringLiteral("could not keep a copy of %1").arg(m_strIpdPath));
            return;
        }
        m_bDataLossy = false;
    }
    if (!SaveReadingData(m_strIpdPath, m_data))
        Log(QStringLiteral("could not write %1").arg(m_strIpdPath));
}

void CEpubCtrl::Log(const QString& line) const
{
    if (m_strLogDir.isEmpty())
        return;
    QFile file(m_strLogDir + "/epub.log");
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(
            (QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss ") + line + '\n').toUtf8());
}

// ---- settings calls ----

int CEpubCtrl::SetFontFile(const QString& fontFile)
{
    const int id = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        Log(QStringLiteral("font not usable: %1").arg(fontFile));
        return 1;
    }
    // The book font is the default; a typeface the user chose stays.
    m_strBookFontFamily = families.first();
    if (m_strUserFontFamily.isEmpty())
        SetFontFamily(m_strBookFontFamily);
    return 0;
}

void CEpubCtrl::SetFontFamily(const QString& family)
{
    if (family.isEmpty() || family == m_strFontFamily)
        return;
    m_strFontFamily = family;
    Relayout();
}

int CEpubCtrl::SetViewValues(int colour, int, int fontScale)
{
    // The host's values hold until the user has chosen in the settings dialog.
    if (!m_bUserView) {
        m_crBackground = FromColorRef(colour);
        SetFontScale(fontScale);
    }
    update();
    return 0;
}

void CEpubCtrl::SetFontScale(int percent)
{
    percent = percent >= 50 && percent <= 300 ? percent : 100;
    if (percent == m_nFontScale)
        return;
    m_nFontScale = percent;
    Relayout();
}

void CEpubCtrl::SetBackgroundColour(const QColor& colour)
{
    if (colour == m_crBackground)
        return;
    m_crBackground = colour;
    update();
    emit BackgroundChanged(0, ToColorRef(colour));
}

QStringList CEpubCtrl::OfferedFamilies() const
{
    // The book font first, then the Korean typefaces installed here.
    QStringList families;
    if (!m_strBookFontFamily.isEmpty())
        families << m_strBookFontFamily;
    const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
    for (const QString& f : korean)
        if (!families.contains(f) && !QFontDatabase::isPrivateFamily(f))
            families << f;
    if (!m_strUserFontFamily.isEmpty() && !families.contains(m_strUserFontFamily))
        families << m_strUserFontFamily;
    if (families.isEmpty())
        families << m_strFontFamily;
    return families;
}

QString CEpubCtrl::ViewSettingsPath() const
{
    // The user id names a folder: one that could leave the data folder names none.
    if (m_strDataDir.isEmpty() || m_strUserId.isEmpty() || m_strUserId.startsWith('.') ||
        m_strUserId.contains('/') || m_strUserId.contains('\\'))
        return QString();
    const QString tree = m_strCountry == QLatin1String("LKS") ? QStringLiteral("USER")
                                                              : QStringLiteral("GLOBAL_USER");
    return QStringLiteral("%1/ebook/%2/%3/Myebook/epubview.xml")
        .arg(m_strDataDir, tree, m_strUserId);
}

void CEpubCtrl::LoadViewSettings()
{
    m_bUserView = false;
    m_strUserFontFamily.clear();
    const QString path = ViewSettingsPath();
    EpubViewSettings v;
    if (path.isEmpty() || !ReadEpubViewSettings(path, &v))
        return;
    m_bUserView = true;
    SetFontScale(v.nScale);
    SetBackgroundColour(v.crBackground);
    if (!v.strFamily.isEmpty() && QFontDatabase::hasFamily(v.strFamily)) {
        m_strUserFontFamily = v.strFamily;
        SetFontFamily(v.strFamily);
    }
}

void CEpubCtrl::ShowSettingsDialog()
{
    CEpubSettingsDlg::Values values;
    values.strFamily = m_strFontFamily;
    values.nScale = m_nFontScale;
    values.crBackground = m_crBackground;
    CEpubSettingsDlg dialog(OfferedFamilies(), values, this);
    if (!(m_fnSettingsRunner ? m_fnSettingsRunner(dialog) : dialog.exec()))
        return;
    ApplyViewSettings(dialog.Result());
}

void CEpubCtrl::ApplyViewSettings(const CEpubSettingsDlg::Values& chosen)
{
    // Kept for the user: the next book and the next start show the same.
    EpubViewSettings v;
    v.strFamily = chosen.strFamily == m_strBookFontFamily ? QString() : chosen.strFamily;
    v.nScale = chosen.nScale;
    v.crBackground = chosen.crBackground;
    m_bUserView = true;
    m_strUserFontFamily = v.strFamily;
    SetBackgroundColour(chosen.crBackground);
    SetFontScale(chosen.nScale);
    SetFontFamily(chosen.strFamily.isEmpty() ? m_strBookFontFamily : chosen.strFamily);
    const QString path = ViewSettingsPath();
    if (!path.isEmpty() && !WriteEpubViewSettings(path, v))
        Log(QStringLiteral("could not write %1").arg(path));
}

void CEpubCtrl::SetGoToPageTexts(const QString&, const QString&, const QString&)
{
    // The host's splitter was pressed or released: a selection the mouse was making in the
    // page ends there, and its menu with it.
    m_bSelecting = false;
    m_nSelSpine = -1;
    if (m_pMenu)
        m_pMenu->hide();
    update();
}

void CEpubCtrl::SetAccount(const QString& userId, const QString& memberNo, const QString& deviceId,
                           short)
{
    m_strUserId = userId;
    m_strMemberNo = memberNo;
    m_strDeviceId = deviceId;
    LoadViewSettings();  // the user's typeface, size and colour
}

void CEpubCtrl::SetFolders(const QString& dataDir, const QString& country,
                           const QString& installDir)
{
    m_strDataDir = dataDir;
    m_strCountry = country;
    m_strInstallDir = installDir;
}

void CEpubCtrl::SetLogFolder(const QString& logDir)
{
    m_strLogDir = logDir;
}

// ---- contents ----

int CEpubCtrl::GetContentsCount() const
{
    return m_bOpen ? m_pPackage->Toc().size() : 0;
}

int CEpubCtrl::GetContentsItem(int index, QString* title, QString* target, int* kind, int* page,
                               int* depth)
{
    if (!m_bOpen || index < 0 || index >= m_pPackage->Toc().size())
        return 1;
    const TocEntry& entry = m_pPackage->Toc().at(index);
    *title = entry.strTitle;
    *target = entry.strTarget;
    *kind = entry.nKind;
    *depth = entry.nDepth;
    *page = 0;  // 0 until the whole book is paginated (the ready event follows)
    if (entry.nKind == 2 && m_bPaginated) {
        const int offset = m_arrChapters[entry.nSpine].mapAnchors.value(entry.strFragment, 0);
        *page = PageOfOffsetGlobal(entry.nSpine, entry.strFragment.isEmpty() ? 0 : offset) + 1;
    }
    return 0;
}

// ---- bookmarks ----

int CEpubCtrl::ToggleBookmark()
{
    if (!m_bOpen)
        return 1;
    SettlePlace();
    CChapterDocument* doc = Chapter(m_nCurSpine);
    if (!doc)
        return 1;
    const int shown = m_nLayout == 1 ? 2 : 1;
    const int start = doc->PageStart(m_nCurLocal);
    int lastLocal = m_nCurLocal + shown - 1;
    while (lastLocal > m_nCurLocal && !doc->HasPage(lastLocal)) --lastLocal;
    const int end = doc->HasPage(m_nCurLocal) ? doc->PageEnd(lastLocal) : start;
    auto& marks = m_data.arrBookmarks;
    const auto onPage = [&](const Bookmark& b) {
        return b.nSpine == m_nCurSpine && b.nOffset >= start &&
               (b.nOffset < end || b.nOffset == start);
    };
    const auto removed = std::remove_if(marks.begin(), marks.end(), onPage);
    if (removed != marks.end()) {
        marks.erase(removed, marks.end());
    } else {
        Bookmark mark;
        mark.nSpine = m_nCurSpine;
        mark.nOffset = start;
        mark.strText = ListText(doc->toRawText().mid(start, doc->PageEnd(m_nCurLocal) - start));
        marks.append(mark);
        std::sort(marks.begin(), marks.end(), [](const Bookmark& a, const Bookmark& b) {
            return std::pair(a.nSpine, a.nOffset) < std::pair(b.nSpine, b.nOffset);
        });
    }
    SaveNow();
    update();
    emit BookmarkListChanged();
    return 0;
}

int CEpubCtrl::GetBookmarkCount() const
{
    return m_bOpen ? m_data.arrBookmarks.size() : 0;
}

int CEpubCtrl::GetBookmark(int index, QString* text, quint8* spineByte, int* offset, int* page)
{
    if (!m_bOpen || index < 0 || index >= m_data.arrBookmarks.size())
        return 1;
    const Bookmark& b = m_data.arrBookmarks[index];
    *text = b.strText;
    *spineByte = quint8(qMin(b.nSpine, 255));
    *offset = b.nOffset;
    *page = PageOfOffsetGlobal(b.nSpine, b.nOffset);
    return 0;
}

void CEpubCtrl::DeleteBookmark(int index)
{
    if (!m_bOpen || index < 0 || index >= m_data.arrBookmarks.size())
        return;
    m_data.arrBookmarks.removeAt(index);
    SaveNow();
    update();
    emit BookmarkListChanged();
}

// ---- memos ----

int CEpubCtrl::GetMemoCount() const
{
    return m_bOpen ? m_data.arrMemos.size() : 0;
}

int CEpubCtrl::GetMemo(int index, int* memo, QString* text, quint8* spineByte, int* start,
                       quint8* colour, int* end, int* page, int* spine)
{
    if (!m_bOpen || index < 0 || index >= m_data.arrMemos.size())
        return 1;
    const Memo& m = m_data.arrMemos[index];
    *memo = m.bNote ? 1 : 0;
    *text = m.bNote && !m.strNote.isEmpty() ? m.strNote : m.strText;
    *spineByte = quint8(qMin(m.nSpine, 255));
    *start = m.nStart;
    *colour = 0;
    *end = m.nEnd;
    *page = PageOfOffsetGlobal(m.nSpine, m.nStart);
    *spine = m.nSpine;
    return 0;
}

int CEpubCtrl::DeleteMemo(int index)
{
    if (!m_bOpen || index < 0 || index >= m_data.arrMemos.size())
        return 1;
    m_data.arrMemos.removeAt(index);
    SaveNow();
    update();
    emit MemoListChanged();
    return 0;
}

int CEpubCtrl::EditMemo(int index)
{
    if (!m_bOpen || index < 0 || index >= m_data.arrMemos.size() || !m_data.arrMemos[index].bNote)
        return 1;
    QString text = m_data.arrMemos[index].strNote;
    if (!(m_fnNoteEditor && m_fnNoteEditor(this, &text)))
        return 1;
    m_data.arrMemos[index].strNote = text;
    SaveNow();
    update();
    emit MemoListChanged();
    return 0;
}

bool CEpubCtrl::SelectRange(int spine, int start, int end)
{
    CChapterDocument* doc = m_bOpen ? Chapter(spine) : nullptr;
    if (!doc)
        return false;
    const int last = doc->characterCount() - 1;
    m_nSelSpine = spine;
    m_nSelAnchor = qBound(0, start, last);
    m_nSelPos = qBound(0, end, last);
    update();
    return m_nSelAnchor != m_nSelPos;
}

QString CEpubCtrl::SelectedText() const
{
    if (m_nSelSpine < 0 || m_nSelAnchor == m_nSelPos)
        return QString();
    auto it = m_mapDocs.find(m_nSelSpine);
    if (it == m_mapDocs.end())
        return QString();
    const int a = qMin(m_nSelAnchor, m_nSelPos);
    const int b = qMax(m_nSelAnchor, m_nSelPos);
    return ListText(it->second->toRawText().mid(a, b - a), 1 << 20);
}

void CEpubCtrl::SetNoteEditor(std::function<bool(QWidget*, QString*)> editor)
{
    m_fnNoteEditor = std::move(editor);
}

bool CEpubCtrl::AddMemoFromSelection(bool note)
{
    const QString text = SelectedText();
    if (!m_bOpen || text.isEmpty())
        return false;
    Memo memo;
    memo.bNote = note;
    memo.nSpine = m_nSelSpine;
    memo.nStart = qMin(m_nSelAnchor, m_nSelPos);
    memo.nEnd = qMax(m_nSelAnchor, m_nSelPos);
    memo.strText = text;
    if (note && !(m_fnNoteEditor && m_fnNoteEditor(this, &memo.strNote)))
        return false;
    m_data.arrMemos.append(memo);
    std::stable_sort(m_data.arrMemos.begin(), m_data.arrMemos.end(),
                     [](const Memo& a, const Memo& b) {
                         return std::pair(a.nSpine, a.nStart) < std::pair(b.nSpine, b.nStart);
                     });
    m_nSelSpine = -1;
    SaveNow();
    update();
    emit MemoListChanged();
    return true;
}

// ---- search ----

int CEpubCtrl::Search(const QString& text)
{
    const QString needle = text.trimmed();
    if (!m_bOpen || needle.isEmpty())
        return 1;
    StopSearch();
    m_arrHits.clear();
    update();
    // The chapters' texts come with the book's pagination: a search asked for before the first
    // one ends starts when it does, and the window goes on meanwhile. A new pagination (another
    // size) keeps the texts: the hits come at once and their pages once it ends.
    m_bSearching = true;
    if (m_bPaginated || !m_arrTexts.isEmpty())
        StartSearchWorker(needle);
    else
        m_strPendingSearch = needle;
    return 0;
}

void CEpubCtrl::StartSearchWorker(const QString& needle)
{
    const int id = ++m_nSearchId;
    m_bStopSearch = false;
    // The hits go to the window in batches, a few dozen times a second at most: one event per
    // hit would keep its event loop busy for seconds on a common word.
    m_searchThread = std::thread([this, id, needle, texts = m_arrTexts] {
        QVector<SearchHit> batch;
        QElapsedTimer sinceReport;
        sinceReport.start();
        const auto report = [&](bool bLast) {
            if (!bLast && (batch.isEmpty() || (batch.size() < kSearchBatchHits &&
                                               sinceReport.elapsed() < kSearchBatchMs)))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, id, needle, bLast, hits = std::move(batch)] {
                    TakeSearchHits(id, hits, bLast, needle);
                },
                Qt::QueuedConnection);
            batch = QVector<SearchHit>();
            sinceReport.restart();
        };
        for (int spine = 0; spine < texts.size() && !m_bStopSearch; ++spine) {
            const QString& body = texts[spine];
            for (qsizetype pos = body.indexOf(needle, 0, Qt::CaseInsensitive);
                 pos >= 0 && !m_bStopSearch;
                 pos = body.indexOf(needle, pos + needle.size(), Qt::CaseInsensitive)) {
                SearchHit hit;
                hit.nSpine = spine;
                hit.nStart = int(pos);
                hit.nLength = int(needle.size());
                hit.strText = lks::text::HitContext(body, pos, needle.size());
                batch.append(hit);
                report(false);
            }
            report(false);
        }
        if (!m_bStopSearch)
            report(true);
    });
}

void CEpubCtrl::TakeSearchHits(int id, const QVector<SearchHit>& hits, bool bLast,
                               const QString& needle)
{
    if (id != m_nSearchId || !m_bOpen)
        return;  // an earlier search's
    if (!hits.isEmpty()) {
        const int first = int(m_arrHits.size());
        m_arrHits += hits;
        update();
        emit SearchHitsFound(first, int(hits.size()));
    }
    if (bLast) {
        m_bSearching = false;
        emit SearchFinished(needle);
    }
}

void CEpubCtrl::StopSearch()
{
    m_bStopSearch = true;
    if (m_searchThread.joinable())
        m_searchThread.join();
    ++m_nSearchId;  // what it still had on its way to the window is dropped
    m_strPendingSearch.clear();
    m_bSearching = false;
}

int CEpubCtrl::GetSearchResultCount() const
{
    return m_bOpen ? m_arrHits.size() : 0;
}

int CEpubCtrl::GetSearchResult(int index, QString* text, quint8* spineByte, int* start,
                               quint8* reserved, int* length, int* page)
{
    if (!m_bOpen || index < 0 || index >= m_arrHits.size())
        return 1;
    const SearchHit& hit = m_arrHits[index];
    *text = hit.strText;
    *spineByte = quint8(qMin(hit.nSpine, 255));
    *start = hit.nStart;
    *reserved = 0;
    *length = hit.nLength;
    *page = PageOfOffsetGlobal(hit.nSpine, hit.nStart);
    return 0;
}

int CEpubCtrl::ShowSearchResult(int index)
{
    if (!m_bOpen || index < 0 || index >= m_arrHits.size())
        return 1;
    const SearchHit& hit = m_arrHits[index];
    CChapterDocument* doc = Chapter(hit.nSpine);
    if (!doc)
        return 1;
    ShowLocal(hit.nSpine, doc->PageOfOffset(hit.nStart));
    return 0;
}

void CEpubCtrl::ClearSearch()
{
    StopSearch();
    m_arrHits.clear();
    update();
}

// ---- positions ----

int CEpubCtrl::GetCurrentPosition(int* fileSeq, int* total, int* page, int flag)
{
    if (!m_bOpen)
        return 1;
    // A file holding only the library's page number: which chapter that page falls in is known
    // once the book is paged; until then the position shown is the book's start, not the place.
    if (m_nPendingGlobalPage >= 0)
        WaitForPagination();
    SettlePlace();
    const int n = qMax(1, RawPageCount(m_nCurSpine));
    *fileSeq = m_nCurSpine;
    *total = n;
    *page = qMin(m_nCurLocal, n - 1);
    if (flag == 0) {
        // Handed out as the book closes: kept with the character it stands for (42).
        m_data.nSentSpine = *fileSeq;
        m_data.nSentTotal = *total;
        m_data.nSentPage = *page;
        m_data.nSentOffset = CurrentOffset();
        SaveNow();
    }
    return 0;
}

int CEpubCtrl::PositionToPage(int fileSeq, int total, int page, int* outPage)
{
    if (!m_bOpen || fileSeq < 0 || fileSeq >= m_pPackage->SpineCount() || total <= 0)
        return 1;
    WaitForPagination();
    if (!m_bPaginated)
        return 1;
    const ChapterInfo& info = m_arrChapters[fileSeq];
    int local = qBound(0, page, total - 1);
    if (fileSeq == m_data.nSentSpine && total == m_data.nSentTotal && page == m_data.nSentPage) {
        // The position this book last handed out: the page that shows its character, which is
        // where the book itself opens, however the page size changed since.
        local = PageForOffset(info.arrPageStarts, m_data.nSentOffset);
    } else if (total != info.nPages) {
        // Another page size: the passage in the middle of that page, by its relative place.
        const double place = (local + 0.5) / total;
        const int offset = int(place * info.strText.size());
        local = PageForOffset(info.arrPageStarts, offset);
    }
    *outPage = m_arrFirstPage[fileSeq] + qMin(local, info.nPages - 1);
    return 0;
}

// ---- painting ----

void CEpubCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_crBackground);
    if (!m_bOpen)
        return;
    const QVector<Slot> views = VisibleSlots();
    // A page still being laid out off the window thread shows that it is coming; it is
    // painted when it is ready.
    const auto coming = [&](const Slot& slot) {
        const QRect frame =
            slot.rect.adjusted(-kMarginX / 2, -kMarginY / 2, kMarginX / 2, kMarginY / 2)
                .toAlignedRect()
                .intersected(rect());
        lks::kit::DrawPageComing(painter, frame, m_crBackground);
    };
    if (m_bPlacePending) {
        for (const Slot& slot : views) coming(slot);
        return;
    }
    if (m_nLayout == 1) {
        const double x = (views[0].rect.right() + views[1].rect.left()) / 2.0;
        painter.setPen(QPen(m_crBackground.darker(112), 1));
        painter.drawLine(QPointF(x, kMarginY / 2.0), QPointF(x, height() - kMarginY / 2.0));
    }
    for (const Slot& slot : views) {
        // A chapter not made yet is laid out off the window thread; its page follows.
        CChapterDocument* doc = ReadyChapter(slot.nSpine, slot.nLocal);
        if (!doc) {
            coming(slot);
            continue;
        }
        if (!doc->HasPage(slot.nLocal))
            continue;  // the empty page after an odd last page
        const double h = slot.rect.height();
        const int start = doc->PageStart(slot.nLocal);
        const int end = doc->PageEnd(slot.nLocal);

        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        ctx.clip = QRectF(0, slot.nLocal * h, slot.rect.width(), h);
        auto addRange = [&](int a, int b, const QTextCharFormat& format) {
            if (b <= start || a >= end)
                return;
            QTextCursor cursor(doc);
            cursor.setPosition(qMax(a, 0));
            cursor.setPosition(qMin(b, doc->characterCount() - 1), QTextCursor::KeepAnchor);
            ctx.selections.append({cursor, format});
        };
        QTextCharFormat highlight, note, hit, selection;
        highlight.setBackground(QColor(255, 236, 120));
        note.setBackground(QColor(190, 226, 250));
        note.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        note.setUnderlineColor(QColor(40, 120, 200));
        hit.setBackground(QColor(255, 170, 80));
        selection.setBackground(QColor(150, 195, 255));
        for (const Memo& m : std::as_const(m_data.arrMemos)) {
            if (m.nSpine == slot.nSpine)
                addRange(m.nStart, m.nEnd, m.bNote ? note : highlight);
        }
        for (const SearchHit& h2 : std::as_const(m_arrHits)) {
            if (h2.nSpine == slot.nSpine)
                addRange(h2.nStart, h2.nStart + h2.nLength, hit);
        }
        if (m_nSelSpine == slot.nSpine && m_nSelAnchor != m_nSelPos)
            addRange(qMin(m_nSelAnchor, m_nSelPos), qMax(m_nSelAnchor, m_nSelPos), selection);

        painter.save();
        painter.setClipRect(slot.rect.adjusted(-2, 0, 2, 0));
        painter.translate(slot.rect.left(), slot.rect.top() - slot.nLocal * h);
        doc->documentLayout()->draw(&painter, ctx);
        painter.restore();

        // A bookmarked page shows a ribbon in its top right corner.
        const bool marked = std::any_of(m_data.arrBookmarks.begin(), m_data.arrBookmarks.end(),
                                        [&](const Bookmark& b) {
                                            return b.nSpine == slot.nSpine && b.nOffset >= start &&
                                                   (b.nOffset < end || b.nOffset == start);
                                        });
        if (marked) {
            const QPointF tr(slot.rect.right() + kMarginX / 2.0, 0);
            QPolygonF ribbon;
            ribbon << tr + QPointF(-9, 0) << tr + QPointF(9, 0) << tr + QPointF(9, 26)
                   << tr + QPointF(0, 19) << tr + QPointF(-9, 26);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(220, 70, 60));
            painter.drawPolygon(ribbon);
        }
    }
}

void CEpubCtrl::resizeEvent(QResizeEvent*)
{
    if (!m_bOpen || (CurrentSettings() == m_settingsPaginated && m_nLayout == m_nPaginatedLayout))
        return;
    // The numbering is stale at once; the page shown follows the size right away, the whole
    // book is paginated again when the size has settled.
    ++m_nGeneration;
    m_bPaginated = false;
    SyncLocalPage();
    m_timerRelayout.start(kRelayoutDelayMs);
}

QString CEpubCtrl::VisibleText()
{
    QString text;
    if (!m_bOpen)
        return text;
    WaitForPage();
    for (const Slot& slot : VisibleSlots()) {
        CChapterDocument* doc = Chapter(slot.nSpine);
        if (!doc || !doc->HasPage(slot.nLocal))
            continue;
        const int start = doc->PageStart(slot.nLocal);
        text += doc->toRawText().mid(start, doc->PageEnd(slot.nLocal) - start);
    }
    return text;
}

QPoint CEpubCtrl::PointOfOffset(int spine, int offset)
{
    if (!m_bOpen)
        return {};
    WaitForPage();
    for (const Slot& slot : VisibleSlots()) {
        CChapterDocument* doc = Chapter(slot.nSpine);
        if (!doc || slot.nSpine != spine || !doc->HasPage(slot.nLocal))
            continue;
        if (offset < doc->PageStart(slot.nLocal) || offset >= doc->PageEnd(slot.nLocal))
            continue;
        const QTextBlock block = doc->findBlock(offset);
        const QRectF br = doc->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineForTextPosition(offset - block.position());
        if (!line.isValid())
            return {};
        const double x = br.left() + line.cursorToX(offset - block.position());
        const double y = br.top() + line.y() + line.height() / 2 - slot.nLocal * slot.rect.height();
        return (slot.rect.topLeft() + QPointF(x, y)).toPoint();
    }
    return {};
}

// ---- mouse ----

bool CEpubCtrl::HitTest(const QPoint& point, int* spine, int* offset)
{
    if (m_bPlacePending)
        return false;  // nothing is shown yet
    for (const Slot& slot : VisibleSlots()) {
        const bool inside =
            slot.rect.adjusted(-kGutter / 2.0, -kMarginY, kGutter / 2.0, kMarginY).contains(point);
        // While a selection is being made, the page it started on keeps it.
        if (m_bSelecting ? slot.nSpine != m_nSelSpine || !inside : !inside)
            continue;
        CChapterDocument* doc = Chapter(slot.nSpine);
        if (!doc || !doc->HasPage(slot.nLocal))
            continue;
        QPointF p = point - slot.rect.topLeft();
        p.setX(qBound(0.0, p.x(), slot.rect.width()));
        p.setY(qBound(0.0, p.y(), slot.rect.height() - 1));
        p.ry() += slot.nLocal * slot.rect.height();
        int pos = doc->documentLayout()->hitTest(p, Qt::FuzzyHit);
        if (pos < 0)
            continue;
        *spine = slot.nSpine;
        *offset = qBound(doc->PageStart(slot.nLocal), pos, doc->PageEnd(slot.nLocal));
        return true;
    }
    return false;
}

void CEpubCtrl::mousePressEvent(QMouseEvent* event)
{
    emit ActivateMainWindow();
    if (!m_bOpen || event->button() != Qt::LeftButton)
        return;
    m_ptPress = event->position().toPoint();
    int spine = -1, offset = 0;
    m_nSelSpine = -1;
    if (HitTest(m_ptPress, &spine, &offset)) {
        m_nSelSpine = spine;
        m_nSelAnchor = m_nSelPos = offset;
        m_bSelecting = true;
    }
    update();
}

void CEpubCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bSelecting)
        return;
    int spine = -1, offset = 0;
    if (HitTest(event->position().toPoint(), &spine, &offset) && spine == m_nSelSpine) {
        m_nSelPos = offset;
        update();
    }
}

void CEpubCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bSelecting || event->button() != Qt::LeftButton)
        return;
    m_bSelecting = false;
    const QPoint point = event->position().toPoint();
    if (m_nSelAnchor != m_nSelPos && (point - m_ptPress).manhattanLength() > 2) {
        ShowSelectionMenu(event->globalPosition().toPoint());
        return;
    }
    m_nSelSpine = -1;
    update();
    // A click: follow a link under the pointer.
    for (const Slot& slot : VisibleSlots()) {
        if (!slot.rect.contains(point))
            continue;
        CChapterDocument* doc = Chapter(slot.nSpine);
        if (!doc)
            return;
        const QPointF p =
            point - slot.rect.topLeft() + QPointF(0, slot.nLocal * slot.rect.height());
        const QString href = doc->documentLayout()->anchorAt(p);
        if (!href.isEmpty())
            FollowLink(slot.nSpine, href);
        return;
    }
}

void CEpubCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_bOpen && !SelectedText().isEmpty())
        ShowSelectionMenu(event->globalPos());
}

void CEpubCtrl::ShowSelectionMenu(const QPoint& globalPos)
{
    if (SelectedText().isEmpty())
        return;
    m_pMenu->popup(globalPos);
}

void CEpubCtrl::FollowLink(int spine, const QString& href)
{
    if (IsWebLink(href)) {
        emit ExternalLinkActivated(QUrl(href).toString(QUrl::FullyEncoded));
        return;
    }
    const QString path = CEpubPackage::ResolveHref(m_pPackage->SpinePath(spine), href);
    const int target = path.isEmpty() ? -1 : m_pPackage->SpineIndexOf(path);
    if (target < 0)
        return;  // other schemes and places outside the book are not followed
    const int hash = href.indexOf('#');
    const QString fragment =
        hash < 0 ? QString() : QUrl::fromPercentEncoding(href.mid(hash + 1).toUtf8());
    if (m_bPaginated && target < m_arrChapters.size()) {
        // The whole-book pagination knows the place: no chapter is made on this thread.
        const ChapterInfo& info = m_arrChapters[target];
        ShowLocal(target, PageForOffset(info.arrPageStarts, info.mapAnchors.value(fragment, 0)));
        return;
    }
    CChapterDocument* doc = Chapter(target);
    const int offset = doc ? doc->Anchors().value(fragment, 0) : 0;
    ShowLocal(target, doc ? doc->PageOfOffset(offset) : 0);
}

}  // namespace lks::epub
