/*
 * Opens an EPUB file with libzip, indexes the entries whose names pass IsSafeEntryName, finds the
 * package document through META-INF/container.xml, and fills the spine, metadata and style sheets
 * from it. It then builds the contents from the EPUB 3 nav document, or from the NCX when the nav
 * gave nothing. Open must succeed before the other members hold anything. Read and Size share one
 * libzip handle under m_csZip, and a damaged entry sets an atomic flag. Hrefs pass through
 * ResolveHref, which turns a path relative to the file it appears in into a zip path.
 */
#include "engines/epub/EpubPackage.h"

#include <zip.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QXmlStreamReader>
#include <limits>

#include "engines/epub/EpubFonts.h"

namespace lks::epub {

namespace {

// Keeps the trailing slash so a relative href can be appended directly: "OEBPS/content.opf" gives
// "OEBPS/", and a name without a slash gives an empty string, meaning the root.
QString DirOf(const QString& file)
{
    const int slash = file.lastIndexOf('/');
    return slash < 0 ? QString() : file.left(slash + 1);
}

bool HasScheme(const QString& href)
{
    const int colon = href.indexOf(':');
    if (colon <= 0)
        return false;
    const int slash = href.indexOf('/');
    return slash < 0 || colon < slash;
}

// Only http or https with a non-empty host count, so "mailto:" or "file:" targets are not treated
// as web addresses.
bool IsWebAddress(const QString& href)
{
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QString CollectText(QXmlStreamReader& xml)
{
    // Reads to the end of the current element, keeping only its text.
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
}

}  // namespace

CEpubPackage::CEpubPackage() = default;

CEpubPackage::~CEpubPackage()
{
    if (m_pZip)
        zip_discard(m_pZip);
}

// Whole components are compared, so "a/../b" is refused while "a..b" passes. A second character
// ':' catches drive-letter names such as "C:x".
bool CEpubPackage::IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\') || name.contains(QChar(0)))
        return false;
    if (name.size() > 1 && name.at(1) == ':')
        return false;
    const QStringList parts = name.split('/');
    for (const QString& part : parts) {
        if (part == "..")
            return false;
    }
    return true;
}

// A same-file anchor such as "#note" resolves to baseFile itself. Example: base
// "OEBPS/text/ch1.xhtml" and href "../img/a.png" split into OEBPS, text, .., img, a.png, and the
// result is "OEBPS/img/a.png".
QString CEpubPackage::ResolveHref(const QString& baseFile, const QString& href)
{
    QString path = href;
    const int hash = path.indexOf('#');
    if (hash >= 0)
        path.truncate(hash);
    if (path.isEmpty())
        return baseFile;
    if (HasScheme(path) || path.startsWith('/') || path.contains('\\'))
        return QString();
    // Decoding happens before the split, so an encoded "%2E%2E" still meets the ".." rule below.
    // An encoded leading "%2F" is caught by the second slash check.
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.startsWith('/'))
        return QString();
    QStringList out;
    const QStringList parts = (DirOf(baseFile) + path).split('/');
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part == ".") {
            // An empty part in the middle ("a//b") is skipped; only an empty last part, a trailing
            // slash, rejects the href.
            if (i == parts.size() - 1 && part.isEmpty())
                return QString();  // a folder, not a file
            continue;
        }
        if (part == "..") {
            // A ".." with nothing left to remove would climb above the archive root.
            if (out.isEmpty())
                return QString();
            out.removeLast();
            continue;
        }
        out.append(part);
    }
    return out.join('/');
}

// m_pZip is kept even when a later step fails; the destructor discards it.
OpenResult CEpubPackage::Open(const QString& path, bool bFonts)
{
    if (!QFileInfo(path).isFile())
        return OpenResult::NoFile;
    int error = 0;
    // No whole-archive consistency check: it costs a pass over every entry of a long book, and
    // a damaged entry is caught when it is read (size and CRC).
    m_pZip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!m_pZip)
        return OpenResult::BadZip;

    const zip_int64_t count = zip_get_num_entries(m_pZip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries are keyed by name but read by index. Directory entries (names ending in '/') are
        // left out, so Exists is false for folders.
        const char* raw = zip_get_name(m_pZip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        // Names that could point outside the book are never used, not even as keys.
        if (IsSafeEntryName(name) && !name.endsWith('/'))
            m_mapEntries.insert(name, quint64(i));
    }

    QString opfPath;
    if (!ParseContainer(&opfPath))
        return OpenResult::NoContainer;
    // Steps run in order: container, then the package document must exist and parse, then at least
    // one displayable spine item must remain.
    if (!Exists(opfPath) || !ParseOpf(opfPath))
        return OpenResult::NoPackage;
    if (m_arrSpine.isEmpty())
        return OpenResult::NoSpine;
    // The fonts object is made even when bFonts is false, so a later LoadFonts on the window's
    // thread has something to load into.
    m_pFonts = std::make_unique<CEpubFonts>();
    if (bFonts)
        LoadFonts();
    return OpenResult::Ok;
}

void CEpubPackage::LoadFonts()
{
    // A null m_pFonts means Open did not reach its end. Fonts are registered once, and only under
    // a QGuiApplication.
    if (!m_pFonts || m_bFontsLoaded ||
        !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_pFonts->Load(*this);
    m_bFontsLoaded = true;
}

QString CEpubPackage::SpinePath(int index) const
{
    return index >= 0 && index < m_arrSpine.size() ? m_arrSpine[index] : QString();
}

const QHash<QString, QString>& CEpubPackage::FontFamilies() const
{
    // A static empty hash keeps the returned reference valid when there are no fonts.
    static const QHash<QString, QString> none;
    return m_pFonts ? m_pFonts->Families() : none;
}

QString CEpubPackage::SpineType(int index) const
{
    return index >= 0 && index < m_arrSpineTypes.size() ? m_arrSpineTypes[index] : QString();
}

bool CEpubPackage::IsFixedPage(int index) const
{
    return m_bFixedLayout ||
           (index >= 0 && index < m_arrSpineFixed.size() && m_arrSpineFixed[index]);
}

int CEpubPackage::SpineIndexOf(const QString& zipPath) const
{
    return m_mapSpineIndex.value(zipPath, -1);
}

bool CEpubPackage::Exists(const QString& zipPath) const
{
    return m_mapEntries.contains(zipPath);
}

// The size comes from the archive directory, not from reading the data, and is clamped to the
// largest qint64.
qint64 CEpubPackage::Size(const QString& zipPath) const
{
    const auto it = m_mapEntries.constFind(zipPath);
    if (it == m_mapEntries.cend() || !m_pZip)
        return -1;
    std::lock_guard<std::mutex> lock(m_csZip);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_pZip, it.value(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return -1;
    return qint64(qMin(st.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
}

QByteArray CEpubPackage::Read(const QString& zipPath) const
{
    const auto it = m_mapEntries.constFind(zipPath);
    if (it == m_mapEntries.cend() || !m_pZip)
        return {};
    std::lock_guard<std::mutex> lock(m_csZip);
    zip_stat_t st;
    zip_stat_init(&st);
    // The directory size is checked against kMaxEntryBytes before anything is allocated. A missing
    // entry or a failed stat returns empty without marking the book damaged; a failed open or a
    // short read does mark it.
    if (zip_stat_index(m_pZip, it.value(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > zip_uint64_t(kMaxEntryBytes))
        return {};
    zip_file_t* file = zip_fopen_index(m_pZip, it.value(), 0);
    if (!file) {
        m_bDamaged = true;
        return {};
    }
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    zip_int64_t done = 0;
    while (done < zip_int64_t(st.size)) {
        // zip_fread may return less than asked, so the loop continues until the whole size is read
        // or a read returns 0 or an error.
        const zip_int64_t n = zip_fread(file, data.data() + done, st.size - zip_uint64_t(done));
        if (n <= 0)
            break;
        done += n;
    }
    // libzip compares the CRC only when a read reaches the end of the entry: ask once more.
    char probe;
    const bool atEnd = done == zip_int64_t(st.size) && zip_fread(file, &probe, 1) == 0;
    zip_fclose(file);
    if (!atEnd) {
        m_bDamaged = true;
        return {};  // damaged entry (bad CRC or truncated data)
    }
    return data;
}

bool CEpubPackage::ParseContainer(QString* opfPath) const
{
    // The first rootfile with the package media type wins. Otherwise the first resolvable rootfile
    // is used, with full-path taken relative to the archive root.
    const QByteArray data = Read("META-INF/container.xml");
    if (data.isEmpty())
        return false;
    QXmlStreamReader xml(data);
    QString fallback;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"rootfile")
            continue;
        const QString full = xml.attributes().value("full-path").toString();
        const QString type = xml.attributes().value("media-type").toString();
        const QString resolved = ResolveHref(QString(), full);
        if (resolved.isEmpty())
            continue;
        if (type == "application/oebps-package+xml") {
            *opfPath = resolved;
            return true;
        }
        if (fallback.isEmpty())
            fallback = resolved;
    }
    *opfPath = fallback;
    return !fallback.isEmpty();
}

// Everything is collected in one streaming pass; the spine is resolved against the manifest only
// after the pass ends, because itemrefs name manifest ids.
bool CEpubPackage::ParseOpf(const QString& opfPath)
{
    const QByteArray data = Read(opfPath);
    QXmlStreamReader xml(data);
    struct Item {
        QString strPath, strType, strProps, strHref, strFallback;
    };
    QHash<QString, Item> manifest;
    QStringList spineIds;
    QVector<bool> spineFixed;
    QString tocId;
    QString uniqueId;
    bool sawPackage = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        const auto attrs = xml.attributes();
        if (name == u"package") {
            sawPackage = true;
            uniqueId = attrs.value("unique-identifier").toString();
        } else if (name == u"title" && m_strTitle.isEmpty()) {
            m_strTitle = CollectText(xml);
        } else if (name == u"identifier") {
            // The identifier whose id matches the package's unique-identifier replaces any earlier
            // one; otherwise the first identifier stays.
            const bool named = !uniqueId.isEmpty() && attrs.value("id") == uniqueId;
            const QString text = CollectText(xml);
            if (named || m_strIdentifier.isEmpty())
                m_strIdentifier = text;
        } else if (name == u"item") {
            Item item;
            item.strHref = attrs.value("href").toString();
            item.strPath = ResolveHref(opfPath, item.strHref);
            item.strType = attrs.value("media-type").toString();
            item.strProps = attrs.value("properties").toString();
            item.strFallback = attrs.value("fallback").toString();
            if (item.strType == "text/css" && !item.strPath.isEmpty())
                m_arrStyleSheets.append(item.strPath);
            // Items are keyed by id, so a later item with the same id replaces the earlier one.
            manifest.insert(attrs.value("id").toString(), item);
        } else if (name == u"spine") {
            tocId = attrs.value("toc").toString();
            m_bRightToLeft = attrs.value("page-progression-direction") == u"rtl";
        } else if (name == u"meta") {
            if (attrs.value("property") == u"rendition:layout")
                m_bFixedLayout = CollectText(xml).trimmed() == u"pre-paginated";
            else if (attrs.value("name") == u"fixed-layout")
                m_bFixedLayout = attrs.value("content").trimmed() == u"true";
        } else if (name == u"itemref") {
            // spineIds and spineFixed grow together, one entry per itemref, so both are indexed by
            // the same ref below.
            spineIds.append(attrs.value("idref").toString());
            spineFixed.append(attrs.value("properties")
                                  .split(u' ', Qt::SkipEmptyParts)
                                  .contains(u"rendition:layout-pre-paginated"));
        }
    }
    // An unreadable package document yields no package element, and so false.
    if (!sawPackage || xml.hasError())
        return false;

    const auto displayable = [](const QString& type) {
        // Older books label chapters with the generic XML types.
        return type.isEmpty() || type == "application/xhtml+xml" || type == "text/html" ||
               type == "application/xml" || type == "text/xml" || type == "text/x-oeb1-document" ||
               type.startsWith("image/");
    };
    for (int ref = 0; ref < spineIds.size(); ++ref) {
        Item item = manifest.value(spineIds[ref]);
        // A spine item of a type we cannot show: the first displayable fallback, if any.
        QString next = item.strFallback;
        // Follows the fallback chain for at most 8 steps, which ends cycles. An item replaces the
        // current one only when its type is displayable and its entry exists; otherwise the walk
        // moves on to that item's own fallback.
        for (int step = 0; !displayable(item.strType) && !next.isEmpty() && step < 8; ++step) {
            const auto found = manifest.constFind(next);
            if (found == manifest.cend())
                break;
            if (displayable(found->strType) && Exists(found->strPath))
                item = *found;
            next = found->strFallback;
        }
        // Nothing to show (audio, a PDF, a cycle of fallbacks): not a page of garbled bytes.
        if (item.strPath.isEmpty() || !displayable(item.strType) || !Exists(item.strPath) ||
            m_mapSpineIndex.contains(item.strPath))
            continue;
        // The spine index is the position among kept items, not the itemref's ordinal; the fixed
        // flag still comes from spineFixed[ref].
        m_mapSpineIndex.insert(item.strPath, m_arrSpine.size());
        m_arrSpine.append(item.strPath);
        m_arrSpineTypes.append(item.strType);
        m_arrSpineFixed.append(spineFixed[ref]);
    }

    QString navPath;
    for (const Item& item : std::as_const(manifest)) {
        // The nav document is a manifest item whose properties list includes "nav" and whose entry
        // exists.
        if (item.strProps.split(' ', Qt::SkipEmptyParts).contains("nav") && Exists(item.strPath))
            navPath = item.strPath;
    }
    if (!navPath.isEmpty())
        ParseNav(navPath);
    if (m_arrToc.isEmpty()) {
        // The NCX is looked up by the spine's toc id first, then by its media type.
        QString ncxPath = manifest.value(tocId).strPath;
        if (ncxPath.isEmpty()) {
            for (const Item& item : std::as_const(manifest)) {
                if (item.strType == "application/x-dtbncx+xml")
                    ncxPath = item.strPath;
            }
        }
        if (!ncxPath.isEmpty() && Exists(ncxPath))
            ParseNcx(ncxPath);
    }
    return true;
}

void CEpubPackage::AddTocEntry(const QString& title, const QString& baseFile, const QString& href,
                               int depth)
{
    TocEntry entry;
    entry.strTitle = title;
    // Depth may rise by one level at most: a skipped level would leave the tree without a parent.
    const int maxDepth = m_arrToc.isEmpty() ? 0 : m_arrToc.last().nDepth + 1;
    // The first entry is always depth 0. Example: previous depth 1 and requested depth 4 give
    // maxDepth 2, so the entry is stored at depth 2.
    entry.nDepth = qBound(0, depth, maxDepth);
    const QString trimmed = href.trimmed();
    if (IsWebAddress(trimmed)) {
        entry.nKind = 1;
        entry.strTarget = trimmed;
    } else if (!trimmed.isEmpty()) {
        const QString path = ResolveHref(baseFile, trimmed);
        // A target that resolves to no spine item leaves nKind 0: the title is shown but leads
        // nowhere.
        const int spine = path.isEmpty() ? -1 : SpineIndexOf(path);
        if (spine >= 0) {
            entry.nKind = 2;
            entry.nSpine = spine;
            // The fragment is taken from the href as written, after the first '#', and
            // percent-decoded, matching ResolveHref, which cut it off.
            const int hash = trimmed.indexOf('#');
            entry.strFragment =
                hash >= 0 ? QUrl::fromPercentEncoding(trimmed.mid(hash + 1).toUtf8()) : QString();
            entry.strTarget = entry.strFragment.isEmpty() ? path : path + '#' + entry.strFragment;
        }
    }
    m_arrToc.append(entry);
}

// Only the first nav whose type includes "toc" is read. The attribute is matched by local name, so
// any prefix works. Nested nav elements are counted so that an inner </nav> does not end it.
void CEpubPackage::ParseNav(const QString& navPath)
{
    QXmlStreamReader xml(Read(navPath));
    int navDepth = 0;  // nesting of <nav> elements while inside the contents nav
    bool inToc = false;
    bool tocDone = false;
    int olDepth = 0;
    while (!xml.atEnd() && !tocDone) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name == u"nav") {
                if (inToc) {
                    ++navDepth;
                    continue;
                }
                QString type;
                for (const auto& attr : xml.attributes()) {
                    if (attr.name() == u"type")
                        type = attr.value().toString();
                }
                if (type.split(' ', Qt::SkipEmptyParts).contains("toc")) {
                    inToc = true;
                    navDepth = 1;
                }
            } else if (inToc && (name == u"ol" || name == u"ul")) {
                ++olDepth;
            } else if (inToc && (name == u"a" || name == u"span") && olDepth > 0) {
                const QString href = xml.attributes().value("href").toString();
                const QString title = CollectText(xml);
                if (!title.isEmpty())
                    AddTocEntry(title, navPath, href, olDepth - 1);
            }
        } else if (token == QXmlStreamReader::EndElement && inToc) {
            if (xml.name() == u"ol" || xml.name() == u"ul") {
                --olDepth;
            } else if (xml.name() == u"nav" && --navDepth == 0) {
                tocDone = true;
            }
        }
    }
}

// A navPoint is added when its first child navPoint starts or when it ends, whichever comes first.
// Example: A opens (depth 1), then child B opens, A is added at depth 0, depth becomes 2; B's end
// adds B at 1; A's end adds nothing.
void CEpubPackage::ParseNcx(const QString& ncxPath)
{
    QXmlStreamReader xml(Read(ncxPath));
    int depth = 0;
    QString title, src;
    bool pending = false;
    auto flush = [&]() {
        if (pending && !title.isEmpty())
            AddTocEntry(title, ncxPath, src, depth - 1);
        pending = false;
        title.clear();
        src.clear();
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"navPoint") {
                flush();  // the parent is complete before its first child
                ++depth;
                pending = true;
            } else if (xml.name() == u"text" && pending && title.isEmpty()) {
                title = CollectText(xml);
            } else if (xml.name() == u"content" && pending && src.isEmpty()) {
                src = xml.attributes().value("src").toString();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"navPoint") {
            flush();
            --depth;
        }
    }
}

}  // namespace lks::epub
