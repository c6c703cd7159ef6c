#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>

struct zip;

namespace lks::epub {

class CEpubFonts;

// One entry of the book's table of contents, flattened in document order.
struct TocEntry {
    QString strTitle;
    QString strTarget;    // zip path with "#fragment", or the web address for kind 1
    int nDepth = 0;       // 0 for top level; never more than one deeper than the entry before
    int nKind = 0;        // 0 no usable target, 1 web address, 2 place in the book
    int nSpine = -1;      // spine index for kind 2
    QString strFragment;  // anchor inside that spine item
};

enum class OpenResult {
    Ok = 0,
    NoFile = 1,
    BadZip = 2,
    NoContainer = 3,
    NoPackage = 4,
    NoSpine = 5
};

// The EPUB container: zip entries read into memory on request, the package document (manifest,
// spine, metadata) and the contents from the EPUB 3 nav or the EPUB 2 NCX.
// Read() may be called from several threads.
class CEpubPackage {
public:
    CEpubPackage();
    ~CEpubPackage();
    CEpubPackage(const CEpubPackage&) = delete;
    CEpubPackage& operator=(const CEpubPackage&) = delete;

    // bFonts false leaves the fonts the book embeds to LoadFonts (a package opened on another
    // thread than the window's).
    OpenResult Open(const QString& path, bool bFonts = true);
    // Registers the fonts the book embeds, in a GUI application, unless they are already.
    void LoadFonts();

    QString Title() const { return m_strTitle; }
    // The package's unique identifier (the dc:identifier the package element names).
    QString Identifier() const { return m_strIdentifier; }
    // Zip paths of the manifest's style sheets.
    const QVector<QString>& StyleSheets() const { return m_arrStyleSheets; }
    // Families of the fonts the book embeds (lower-case name in its sheets -> family to use);
    // registered while the book is open, in a GUI application only.
    const QHash<QString, QString>& FontFamilies() const;
    int SpineCount() const { return m_arrSpine.size(); }
    QString SpinePath(int index) const;
    // Media type of a spine item ("application/xhtml+xml", "image/jpeg", ...), after the
    // manifest's fallbacks for types a reading system need not show.
    QString SpineType(int index) const;
    int SpineIndexOf(const QString& zipPath) const;
    const QVector<TocEntry>& Toc() const { return m_arrToc; }
    // Pages turn right to left (the spine's page-progression-direction).
    bool IsRightToLeft() const { return m_bRightToLeft; }
    // Every spine item is one fixed page (comics, picture books: rendition:layout
    // pre-paginated, or the older fixed-layout meta).
    bool IsFixedLayout() const { return m_bFixedLayout; }
    // This spine item is one fixed page: the book is fixed-layout, or its itemref says
    // rendition:layout-pre-paginated in a reflowable book.
    bool IsFixedPage(int index) const;

    bool Exists(const QString& zipPath) const;
    // The entry's bytes; empty when missing, unreadable or larger than the limit.
    QByteArray Read(const QString& zipPath) const;
    // The entry's size unpacked, as its directory entry gives it; -1 when missing.
    qint64 Size(const QString& zipPath) const;
    // Whether a read so far found an entry whose data is damaged (wrong checksum, cut short).
    bool HasDamagedEntry() const { return m_bDamaged.load(); }

    // Resolves an href found in baseFile to a zip path. Empty for web or other scheme addresses,
    // absolute paths and paths that climb above the container's root.
    static QString ResolveHref(const QString& baseFile, const QString& href);
    // A zip entry name that is safe to use as a key: relative, no "..", no back slashes.
    static bool IsSafeEntryName(const QString& name);

    static constexpr qint64 kMaxEntryBytes = 128 * 1024 * 1024;

private:
    bool ParseContainer(QString* opfPath) const;
    bool ParseOpf(const QString& opfPath);
    void ParseNav(const QString& navPath);
    void ParseNcx(const QString& ncxPath);
    void AddTocEntry(const QString& title, const QString& baseFile, const QString& href, int depth);

    zip* m_pZip = nullptr;
    mutable std::mutex m_csZip;
    mutable std::atomic<bool> m_bDamaged{false};
    QHash<QString, quint64> m_mapEntries;
    QVector<QString> m_arrSpine;
    QVector<QString> m_arrSpineTypes;
    QVector<bool> m_arrSpineFixed;  // itemref properties say pre-paginated
    QHash<QString, int> m_mapSpineIndex;
    QVector<TocEntry> m_arrToc;
    QString m_strTitle;
    QString m_strIdentifier;
    bool m_bRightToLeft = false;
    bool m_bFixedLayout = false;
    QVector<QString> m_arrStyleSheets;
    std::unique_ptr<CEpubFonts> m_pFonts;
    bool m_bFontsLoaded = false;
};

}  // namespace lks::epub
