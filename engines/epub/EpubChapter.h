#pragma once

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engines/epub/EpubMarkup.h"

class QTextTable;

namespace lks::epub {

class CEpubPackage;

// What a chapter is laid out with. Equal settings give equal pages on every thread.
struct LayoutSettings {
    QString strFontFamily;
    double dBasePx = 18.0;  // body font size in pixels
    QSizeF sizePage;        // text area of one page
    double dScale = 1.0;    // the book's own pixel lengths are taken this many times
    bool operator==(const LayoutSettings&) const = default;
};

// CSS rewriting for what QTextDocument understands: em, rem, ex and % lengths become pixels
// against the body font size (or the page width for horizontal % lengths), unitless line heights
// become percentages, and font families are dropped so the reader's font is used, except the
// families of fonts the book embeds (fontFamilies: lower-case name -> family to use), which stay
// everywhere but on the body, whose font is the reader's. pxScale: pixel and point lengths are
// taken this many times (1: as they are).
QString ConvertCss(const QString& css, double basePx, double pageWidth,
                   const QHash<QString, QString>& fontFamilies = {}, double pxScale = 1.0);

// The chapter's XHTML as QTextDocument HTML: scripts removed, style sheets of the book inlined
// and converted, SVG-wrapped images turned into plain images. Ids are anchor marks
// (kAnchorMark), whose ids anchorIds receives in order; TakeAnchorMarks resolves them.
// tableNesting: how deep tables may nest before their markup is dropped (0: no tables at all).
QString PrepareChapterHtml(const QByteArray& xhtml, const QString& chapterPath,
                           const CEpubPackage& package, const LayoutSettings& settings,
                           QStringList* anchorIds = nullptr, int tableNesting = kMaxTableNesting);
// The same for markup decoded already (DecodeChapterBytes).
QString PrepareChapterHtml(const QString& decoded, const QString& chapterPath,
                           const CEpubPackage& package, const LayoutSettings& settings,
                           QStringList* anchorIds = nullptr, int tableNesting = kMaxTableNesting);

// Removes the anchor marks from doc and gives each id the position of its mark (the first
// mark of an id wins).
QHash<QString, int> TakeAnchorMarks(QTextDocument* doc, const QStringList& anchorIds);

// A spine item laid out in pages. Resources come from the zip only, never from disk or network.
class CChapterDocument : public QTextDocument {
public:
    CChapterDocument(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                     const LayoutSettings& settings);

    // The start of a long chapter alone (ChapterCut at least minChars into its body), laid out:
    // its first pages are shown while the whole chapter is made. nullptr when the chapter has
    // no such place well before its end.
    static std::unique_ptr<CChapterDocument> MakePrefix(std::shared_ptr<const CEpubPackage> package,
                                                        int spineIndex,
                                                        const LayoutSettings& settings,
                                                        int minChars);

    int SpineIndex() const { return m_nSpine; }
    bool IsPrefix() const { return m_bPrefix; }
    // The pages of a start (MakePrefix) that the rest of the chapter leaves as they are: all but
    // its last, which the rest may go on filling. They match the whole chapter's page for page.
    int SettledPages() const { return m_bPrefix ? qMax(0, int(m_arrPageStarts.size()) - 1) : 0; }
    // Hands the chapter to another thread (the window's) with its layout's timers, which are
    // kept here on the way: Qt's own hand-over of timers leaks their list when the chapter is
    // deleted before the new thread runs its queue. Call MoveTo on the thread that has it,
    // then Arrived on the new one.
    void MoveTo(QThread* thread);
    void Arrived();
    // A chapter laid out only as far as the page first shown, for showing it sooner: the rest is
    // laid out when a page needs it, never by Qt's own layout in steps on the window thread
    // (a long chapter's later steps take tens of milliseconds each).
    void SetPartial(bool partial);
    bool IsPartial() const { return m_bPartial; }
    // Whether measuring has reached the end.
    bool IsMeasured() const { return m_bMeasured; }
    // Every anchor of the chapter: the book's ids and Qt's own (<a name>) -> character offset.
    const QHash<QString, int>& Anchors() const { return m_mapAnchors; }
    // Pages are measured as far as a question needs: showing the first page of a long chapter
    // lays out only that far (QTextDocument lays out lazily after setHtml).
    int PageCount();
    const QVector<int>& PageStarts();
    bool HasPage(int page);
    // The page that shows character offset (clamped to the chapter).
    int PageOfOffset(int offset);
    int PageStart(int page);
    int PageEnd(int page);  // exclusive

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CChapterDocument(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                     const LayoutSettings& settings, const QString& source, bool prefix);
    void Build(const QString& source, const LayoutSettings& settings);
    // Tables of more than kTableSampleRows rows take their column widths from those first rows
    // and the later rows copied in to measure (the widest ones; DropSampleRows takes them out).
    void SetLongTableColumns();
    // Takes out the rows copied into tables for measuring their columns (SampleWideRows).
    void DropSampleRows();
    // count rows from first of a table; without a table, count characters from first.
    void DropSampleRows(QTextTable* table, int first, int count);
    bool m_bLooseLongTable = false;  // a long table whose columns those rows could not set
    // A chapter mostly of long tables, not laid out yet, is laid out in one pass when the first
    // question about its pages lies past m_nOnePassFrom (the middle of its first long table, from
    // where its pages most likely reach past it; -1: never): laid out in Qt's steps, each step
    // past a table lays the whole table out again.
    void LayOutInOnePassFor(int offset);
    int m_nOnePassFrom = -1;
    bool m_bLayoutMade = false;
    // A page of a fixed-layout book is one page: what runs past it is laid out again smaller.
    void FitOnePage(const QString& source, const LayoutSettings& settings);

    std::shared_ptr<const CEpubPackage> m_pPackage;
    int m_nSpine;
    QString m_strPath;
    bool m_bPrefix = false;
    QHash<QString, int> m_mapAnchors;
    // Measures whole blocks until done() holds or the chapter ends.
    void MeasureUntil(const std::function<bool()>& done);

    static bool IsBlankLine(const QString& text);

    QSizeF m_sizePage;
    QVector<int> m_arrPageStarts;
    int m_nBlankPage = -1;  // page a blank line would have opened, and where that line starts
    int m_nBlankStart = 0;
    QTextBlock m_blockNext;  // first block not measured yet
    bool m_bMeasured = false;
    bool m_bPartial = false;
    // Every picture asked for, failures included: Qt asks again at each use and each layout of a
    // picture it was not handed, and a chapter may name one missing picture thousands of times.
    QHash<QString, QVariant> m_mapPictures;
    // The size each picture is shown at (the largest, when shown at several): drawings are
    // drawn at it.
    QHash<QString, QSize> m_mapShownSizes;
    std::vector<std::pair<QObject*, QList<QAbstractEventDispatcher::TimerInfo>>> m_arrMovedTimers;
};

// What the whole-book pagination keeps of each chapter.
struct ChapterInfo {
    int nPages = 1;
    QVector<int> arrPageStarts;      // first character offset of each page
    QHash<QString, int> mapAnchors;  // anchor name -> character offset
    QString strText;                 // raw text, one character per document position
};

int PageForOffset(const QVector<int>& pageStarts, int offset);
QHash<QString, int> CollectAnchors(const QTextDocument& doc);

// Lays out one chapter on the calling thread and keeps only the measurements.
ChapterInfo LayoutChapter(std::shared_ptr<const CEpubPackage> package, int spineIndex,
                          const LayoutSettings& settings);

}  // namespace lks::epub
