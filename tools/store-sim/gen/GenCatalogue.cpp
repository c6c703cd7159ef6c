// Generates the demo catalogue of the store simulator: EPUB and PDF books with Korean text
// from our own word lists, covers, banners, the noimage picture and catalogue.json.
// Deterministic: the same generator writes the same bytes.
#include <unistd.h>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <functional>

#include "PdfPost.h"

using lks::storesim::SOutlineItem;

namespace {

// ---- deterministic words ------------------------------------------------------------------

struct CRandom {
    // Xorshift state; it must never become zero, because the shifts and XORs would then return
    // zero forever.
    quint64 state;
    // The seed is multiplied and offset by one, so seed 0 starts from state 1. Equal seeds give
    // equal sequences, which is what keeps every generated file identical between runs.
    explicit CRandom(quint64 seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One xorshift step with shifts 13, 7 and 17; the result is bits 11 to 42 of the new state,
    // truncated to 32 bits.
    quint32 Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return quint32(state >> 11);
    }
    // Maps a draw to 0..n-1 by remainder, so n must be positive. Every call consumes one draw:
    // adding or removing a call anywhere changes all text generated after it from that seed.
    int Below(int n) { return int(Next() % quint32(n)); }
};

// Word pool for the body text. Its size is read with std::size, so words can be added or removed,
// but any change alters every generated text.
const char* const kKoreanWords[] = {
    "바람",   "정원",     "하늘",     "바다",     "기억",     "시간",     "여행",   "마을",
    "오후",   "창문",     "편지",     "골목",     "등불",     "계절",     "노래",   "강물",
    "숲길",   "새벽",     "구름",     "이야기",   "사람",     "도시",     "꿈",     "빛",
    "그림자", "약속",     "소리",     "온기",     "저녁",     "아침",     "봄날",   "겨울",
    "눈송이", "햇살",     "책장",     "지도",     "발자국",   "마음",     "풍경",   "언덕",
    "다리",   "항구",     "기차",     "정거장",   "우산",     "차 한잔",  "조용히", "천천히",
    "멀리",   "가까이",   "문득",     "다시",     "오래",     "함께",     "홀로",   "여전히",
    "따뜻한", "푸른",     "작은",     "오래된",   "낯선",     "새로운",   "고요한", "깊은",
    "밝은",   "흐린",     "걸었다",   "보았다",   "기다렸다", "생각했다", "적었다", "들었다",
    "웃었다", "머물렀다", "지나갔다", "돌아왔다", "떠났다",   "찾았다",   "말했다", "느꼈다",
    "열었다", "닫았다",
};
const char* const kLatinWords[] = {
    "harbour", "garden",  "quiet",   "light",   "river",   "morning", "letter",  "window", "street",
    "season",  "lantern", "north",   "paper",   "stone",   "summer",  "winter",  "bridge", "signal",
    "orchard", "meadow",  "station", "compass", "journey", "memory",  "evening", "silver",
};

// Builds 5 to 12 words (5 plus a draw below 8). Unless latin is set, a word is Latin only when a
// draw below 12 hits 0, otherwise Korean. The sentence ends in "?" when a final draw below 5 hits
// 0, else in ".", so the number of draws per sentence varies.
QString Sentence(CRandom& r, bool latin = false)
{
    const int n = 5 + r.Below(8);
    QString s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        if (latin || r.Below(12) == 0)
            s += QString::fromUtf8(kLatinWords[r.Below(int(std::size(kLatinWords)))]);
        else
            s += QString::fromUtf8(kKoreanWords[r.Below(int(std::size(kKoreanWords)))]);
    }
    return s + (r.Below(5) == 0 ? "?" : ".");
}

// Joins the given number of sentences with single spaces; zero sentences give an empty string.
QString Paragraph(CRandom& r, int sentences)
{
    QString p;
    for (int i = 0; i < sentences; ++i) {
        if (i)
            p += ' ';
        p += Sentence(r);
    }
    return p;
}

// Escapes &, <, > and the double quote, so the result fits both element text and double-quoted
// attributes.
QString XmlEscape(const QString& s)
{
    return s.toHtmlEscaped();
}

// ---- pictures -------------------------------------------------------------------------------

QColor Hue(int index, int light = 150)
{
    // Steps the hue 47 degrees per index, wrapping at 360, with fixed saturation; light sets the
    // value. Index 2 gives hue 94, and index 8 gives 376 mod 360 = 16.
    return QColor::fromHsv((index * 47) % 360, 120, light);
}

// Encodes in memory at quality 85, so the same bytes can be embedded in an EPUB and also written
// as a cover file.
QByteArray Jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Lossless PNG in memory, used for the EPUB figures.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Draws a 200 by 280 cover: a vertical gradient from a light to a dark shade of the index's hue, a
// translucent white frame inset 10 pixels, the title wrapped in the upper area, and the writer and
// kind as two centred lines below it.
QImage CoverImage(const QString& title, const QString& writer, int index, const QString& kind)
{
    QImage image(200, 280, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 280);
    g.setColorAt(0, Hue(index, 200));
    g.setColorAt(1, Hue(index, 90));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawRect(10, 10, 179, 259);
    p.setPen(Qt::white);
    QFont font("NanumGothic", 17, QFont::Bold);
    p.setFont(font);
    p.drawText(QRect(18, 40, 164, 140), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    p.setFont(QFont("NanumGothic", 10));
    p.drawText(QRect(18, 200, 164, 24), Qt::AlignCenter, writer);
    p.drawText(QRect(18, 236, 164, 20), Qt::AlignCenter, kind);
    return image;
}

// A 220 by 80 banner in a flat hue. Using index*3+1 spreads neighbouring banners further round the
// hue circle than covers. The title wraps inside an 8 by 4 pixel inset.
QImage BannerImage(const QString& title, int index)
{
    QImage image(220, 80, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), Hue(index * 3 + 1, 170));
    p.setPen(Qt::white);
    p.setFont(QFont("NanumGothic", 13, QFont::Bold));
    p.drawText(image.rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, title);
    return image;
}

// The grey placeholder that the catalogue names as noimage, at the same 200 by 280 size as a
// cover.
QImage NoImage()
{
    QImage image(200, 280, QImage::Format_RGB32);
    image.fill(QColor(224, 224, 224));
    QPainter p(&image);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(10, 10, 179, 259);
    p.setFont(QFont("NanumGothic", 16, QFont::Bold));
    p.drawText(image.rect(), Qt::AlignCenter, "NO IMAGE");
    return image;
}

// Six circles 48 pixels apart. Their vertical offsets, -30 to +29 around y 100, and their colours
// both follow from index alone, so the same index always draws the same figure, captioned with its
// number.
QImage Figure(int index)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(Hue(index + i, 180));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(40 + i * 48, 100 + ((i * 37 + index * 11) % 60) - 30), 26, 26);
    }
    p.setPen(Qt::black);
    p.setFont(QFont("NanumGothic", 11));
    p.drawText(QRect(0, 170, 320, 24), Qt::AlignCenter, QString("그림 %1").arg(index));
    return image;
}

// ---- EPUB -----------------------------------------------------------------------------------

struct SSection {
    QString id, title;
};
// One generated chapter. file is its name inside OEBPS, and sections feed both the h2 headings in
// body and the table of contents.
struct SChapter {
    QString file, title;
    std::vector<SSection> sections;
    QString body;  // xhtml body content
};

// Thin wrapper for writing one archive with libzip. Open must succeed before Add is called, and
// Close writes the archive out.
struct CZip {
    zip_t* zip = nullptr;
    std::vector<QByteArray> keep;  // libzip reads the buffers at close
    bool Open(const QString& path)
    {
        // The old file is removed first, and together with ZIP_TRUNCATE this means the archive
        // always starts empty.
        QFile::remove(path);
        int err = 0;
        zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        return zip != nullptr;
    }
    bool Add(const QString& name, const QByteArray& data, bool store = false)
    {
        keep.push_back(data);
        // The final 0 tells libzip not to free the buffer; the copy held in keep owns it.
        zip_source_t* src =
            zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index =
            zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // When the add fails, the source still belongs to the caller, which is why it is freed
        // here.
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        // Deflate at level 9 by default. store skips compression; it is used for mimetype and for
        // JPEG and PNG data, which are already compressed.
        zip_set_file_compression(zip, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 9);
        // Without a fixed time, each entry would carry the moment of generation, and the bytes
        // would differ between runs.
        zip_file_set_mtime(zip, zip_uint64_t(index), 1793523600, 0);  // a fixed time
        return true;
    }
    // Writes all entries, so every buffer in keep must stay alive until this returns.
    bool Close() { return zip_close(zip) == 0; }
};

// Describes one EPUB. The counts set its size and seed drives its text. figures is the number of
// chapters that get a picture, capped by the chapter count.
struct SEpubSpec {
    QString path, title, writer, publisher, identifier;
    int version = 3;  // 2: NCX, 3: nav document
    int chapters = 5;
    int sectionsPerChapter = 3;
    int paragraphsPerSection = 4;
    int sentencesPerParagraph = 5;
    int figures = 2;
    quint64 seed = 1;
    QByteArray cover;
};

// All text is built in the first loop, the only place that draws from r. The archive layout below
// can therefore change without changing any words.
bool WriteEpub(const SEpubSpec& s)
{
    CRandom r(s.seed);
    std::vector<SChapter> chapters;
    for (int c = 1; c <= s.chapters; ++c) {
        SChapter ch;
        // Three-digit zero-padded names (chapter 7 is chapter007.xhtml), so names sort in reading
        // order up to 999 chapters.
        ch.file = QString("chapter%1.xhtml").arg(c, 3, 10, QChar('0'));
        // The chapter number plus the first 14 characters of a random sentence, trimmed because
        // the cut may end on a space.
        ch.title = QString("제%1장 %2").arg(c).arg(Sentence(r).left(14).trimmed());
        QString body = QString("<h1 id=\"top\">%1</h1>\n").arg(XmlEscape(ch.title));
        for (int k = 1; k <= s.sectionsPerChapter; ++k) {
            // Section ids take the form s<chapter>-<section>, e.g. s2-3. They are the anchors the
            // contents link to, and the two numbers keep them unique in the book.
            SSection sec{
                QString("s%1-%2").arg(c).arg(k),
                QString("%1.%2 %3")
                    .arg(c)
                    .arg(k)
                    .arg(QString::fromUtf8(kKoreanWords[r.Below(int(std::size(kKoreanWords)))]))};
            ch.sections.push_back(sec);
            body += QString("<h2 id=\"%1\">%2</h2>\n").arg(sec.id, XmlEscape(sec.title));
            for (int p = 0; p < s.paragraphsPerSection; ++p)
                body += "<p>" + XmlEscape(Paragraph(r, s.sentencesPerParagraph)) + "</p>\n";
            // Only the first section of chapters 1 to figures gets a picture, numbered by its
            // chapter, which matches the fig files added below.
            if (k == 1 && c <= s.figures)
                body += QString(
                            "<div class=\"figure\"><img src=\"images/fig%1.png\" alt=\"그림 "
                            "%1\"/></div>\n")
                            .arg(c);
        }
        ch.body = body;
        chapters.push_back(ch);
    }

    CZip zip;
    if (!zip.Open(s.path))
        return false;
    // mimetype is added first and stored uncompressed, as the EPUB container format requires of
    // that entry. Each later Add runs only while ok is still true, so the first failure skips all
    // remaining entries.
    bool ok = zip.Add("mimetype", "application/epub+zip", true);
    ok = ok && zip.Add("META-INF/container.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<container version=\"1.0\" "
                       "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                       "  <rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
                       "media-type=\"application/oebps-package+xml\"/></rootfiles>\n"
                       "</container>\n");
    ok = ok &&
         zip.Add(
             "OEBPS/style.css",
             "body { font-family: \"NanumGothic\", sans-serif; line-height: 1.6; margin: 0 5%; }\n"
             "h1 { font-size: 1.6em; margin: 1.2em 0 0.8em; color: #334; }\n"
             "h2 { font-size: 1.2em; margin: 1em 0 0.5em; color: #446; }\n"
             "p { text-indent: 1em; margin: 0 0 0.6em; }\n"
             ".figure { text-align: center; margin: 1em 0; }\n"
             ".cover { text-align: center; }\n");
    // The cover bytes come from the caller; cover.xhtml and the manifest both refer to them as
    // images/cover.jpg.
    ok = ok && zip.Add("OEBPS/images/cover.jpg", s.cover, true);
    // One PNG per illustrated chapter, never more than the chapter count; seed%7 shifts the figure
    // pattern from book to book.
    for (int f = 1; f <= std::min(s.figures, s.chapters); ++f)
        ok = ok && zip.Add(QString("OEBPS/images/fig%1.png").arg(f),
                           Png(Figure(f + int(s.seed % 7))), true);

    // Version 3 pages use the HTML5 doctype and the epub namespace that the nav's epub:type needs;
    // version 2 uses the XHTML 1.1 DTD.
    const QString xhtmlHead =
        s.version == 3
            ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html "
              "xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
              "xml:lang=\"ko\" lang=\"ko\">\n"
            : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD "
              "XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html "
              "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"ko\">\n";
    // Wraps a body in the shared head with its title and stylesheet link and returns UTF-8 bytes.
    // body must already be escaped markup.
    auto page = [&](const QString& title, const QString& body) {
        return (xhtmlHead + "<head><title>" + XmlEscape(title) +
                "</title><link rel=\"stylesheet\" type=\"text/css\" "
                "href=\"style.css\"/></head>\n<body>\n" +
                body + "</body>\n</html>\n")
            .toUtf8();
    };
    ok = ok && zip.Add("OEBPS/cover.xhtml",
                       page(s.title, "<div class=\"cover\"><img src=\"images/cover.jpg\" alt=\"" +
                                         XmlEscape(s.title) + "\"/></div>\n"));
    for (const SChapter& ch : chapters)
        ok = ok && zip.Add("OEBPS/" + ch.file, page(ch.title, ch.body));

    // Manifest, spine, contents.
    QString manifest =
        "    <item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
        "    <item id=\"cover-image\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"" +
        QString(s.version == 3 ? " properties=\"cover-image\"" : "") +
        "/>\n"
        "    <item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
    for (int f = 1; f <= std::min(s.figures, s.chapters); ++f)
        manifest +=
            QString("    <item id=\"fig%1\" href=\"images/fig%1.png\" media-type=\"image/png\"/>\n")
                .arg(f);
    // The cover is in the spine but marked non-linear, so the reading order starts at the first
    // chapter.
    QString spine = "    <itemref idref=\"cover\" linear=\"no\"/>\n";
    // The manifest ids c1, c2, ... are what the spine's itemrefs point at; building both in the
    // same loop keeps them in step.
    for (size_t i = 0; i < chapters.size(); ++i) {
        manifest +=
            QString("    <item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                .arg(i + 1)
                .arg(chapters[i].file);
        spine += QString("    <itemref idref=\"c%1\"/>\n").arg(i + 1);
    }
    // identifier is inserted unescaped. It is the urn built in main, and it also fills the NCX
    // dtb:uid, so the two always match.
    QString metadata =
        QString(
            "    <dc:identifier id=\"bookid\">%1</dc:identifier>\n"
            "    <dc:title>%2</dc:title>\n    <dc:creator>%3</dc:creator>\n"
            "    <dc:publisher>%4</dc:publisher>\n    <dc:language>ko</dc:language>\n")
            .arg(s.identifier, XmlEscape(s.title), XmlEscape(s.writer), XmlEscape(s.publisher));
    // EPUB 3 needs a nav document flagged properties="nav" and a dcterms:modified meta. The nav
    // nests each chapter's sections in an inner list.
    if (s.version == 3) {
        manifest +=
            "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
            "properties=\"nav\"/>\n";
        metadata += "    <meta property=\"dcterms:modified\">2026-11-01T09:00:00Z</meta>\n";
        QString nav = "<nav epub:type=\"toc\" id=\"toc\"><h1>차례</h1>\n<ol>\n";
        for (const SChapter& ch : chapters) {
            nav += QString("  <li><a href=\"%1\">%2</a>\n    <ol>\n")
                       .arg(ch.file, XmlEscape(ch.title));
            for (const SSection& sec : ch.sections)
                nav += QString("      <li><a href=\"%1#%2\">%3</a></li>\n")
                           .arg(ch.file, sec.id, XmlEscape(sec.title));
            nav += "    </ol>\n  </li>\n";
        }
        nav += "</ol></nav>\n";
        ok = ok && zip.Add("OEBPS/nav.xhtml", page("차례", nav));
    } else {
        // EPUB 2 uses an NCX instead, which the spine's toc attribute references, and names the
        // cover image through a meta element.
        manifest +=
            "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
        metadata += "    <meta name=\"cover\" content=\"cover-image\"/>\n";
        QString points;
        // playOrder counts chapters and sections in one sequence. With three sections per chapter,
        // chapter 1 is np1, its sections are np2 to np4, and chapter 2 is np5.
        int order = 1;
        for (size_t i = 0; i < chapters.size(); ++i) {
            const SChapter& ch = chapters[i];
            points +=
                QString(
                    "    <navPoint id=\"np%1\" "
                    "playOrder=\"%1\"><navLabel><text>%2</text></navLabel><content src=\"%3\"/>\n")
                    .arg(order++)
                    .arg(XmlEscape(ch.title), ch.file);
            for (const SSection& sec : ch.sections)
                points += QString(
                              "      <navPoint id=\"np%1\" "
                              "playOrder=\"%1\"><navLabel><text>%2</text></navLabel><content "
                              "src=\"%3#%4\"/></navPoint>\n")
                              .arg(order++)
                              .arg(XmlEscape(sec.title), ch.file, sec.id);
            // Closes the chapter's navPoint after its nested section points.
            points += "    </navPoint>\n";
        }
        // A depth of 2 matches the chapter and section levels; the page counts are 0 because no
        // page list is written.
        const QString ncx =
            QString(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
                "  <head><meta name=\"dtb:uid\" content=\"%1\"/><meta name=\"dtb:depth\" "
                "content=\"2\"/>"
                "<meta name=\"dtb:totalPageCount\" content=\"0\"/><meta name=\"dtb:maxPageNumber\" "
                "content=\"0\"/></head>\n"
                "  <docTitle><text>%2</text></docTitle>\n  <navMap>\n%3  </navMap>\n</ncx>\n")
                .arg(s.identifier, XmlEscape(s.title), points);
        ok = ok && zip.Add("OEBPS/toc.ncx", ncx.toUtf8());
    }
    // The package file ties everything together: version 3.0 or 2.0, and, for version 2, toc="ncx"
    // on the spine.
    const QString opf =
        QString(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"%1\" "
            "unique-identifier=\"bookid\">\n"
            "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:opf=\"http://www.idpf.org/2007/opf\">\n%2  </metadata>\n"
            "  <manifest>\n%3  </manifest>\n  <spine%4>\n%5  </spine>\n</package>\n")
            .arg(s.version == 3 ? "3.0" : "2.0", metadata, manifest,
                 s.version == 3 ? "" : " toc=\"ncx\"", spine);
    ok = ok && zip.Add("OEBPS/content.opf", opf.toUtf8());
    // Close is evaluated first, so the archive is still closed when an earlier Add failed.
    return zip.Close() && ok;
}

// ---- PDF ------------------------------------------------------------------------------------

struct SPdfSpec {
    QString path, title, writer;
    int pages = 10;
    std::vector<QPageSize::PageSizeId> sizes{QPageSize::A4};  // cycled over the pages
    std::vector<int> rotatedPages;                            // get /Rotate 90
    // Chapters divide the pages evenly; pages left over after chapters times pages-per-chapter
    // carry no heading.
    int chapters = 3;
    quint64 seed = 1;
    int sentencesPerPage = 30;
};

// Draws every page into memory with QPdfWriter and hands the outline it built back through
// outlineOut. It then adds outline and rotation to the bytes and writes the file. outlineOut is
// filled even when that post-processing fails.
bool WritePdf(const SPdfSpec& s, std::vector<SOutlineItem>* outlineOut)
{
    CRandom r(s.seed);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so the layout can use page sizes in
        // points directly. With zero margins the origin is the page corner.
        writer.setResolution(72);
        writer.setCreator("Larkspire demo catalogue");
        writer.setTitle(s.title);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The first page's size must be set before the painter is created on the writer.
        writer.setPageSize(QPageSize(s.sizes[0]));
        QPainter p(&writer);
        const QFont titleFont("NanumGothic", 20, QFont::Bold);
        const QFont headFont("NanumGothic", 14, QFont::Bold);
        const QFont bodyFont("NanumGothic", 11);
        const QFont smallFont("NanumGothic", 8);
        // Pages per chapter. For example, 10 pages in 3 chapters gives 3, so headings fall on
        // pages 0, 3 and 6; page 9 has none because its chapter index, 3, is not below 3.
        const int perChapter = std::max(1, s.pages / s.chapters);
        std::vector<SOutlineItem> outline;
        for (int i = 0; i < s.pages; ++i) {
            if (i > 0) {
                // Later pages pick their sizes cyclically. The size is set before newPage so the
                // new page takes it. With the sample's five sizes, page 5 gets the first size
                // again.
                writer.setPageSize(QPageSize(s.sizes[size_t(i) % s.sizes.size()]));
                writer.newPage();
            }
            const QSizeF size =
                QPageSize(s.sizes[size_t(i) % s.sizes.size()]).size(QPageSize::Point);
            // The text area sits 50 points in from each side and 60 from the top and bottom.
            const QRectF area(50, 60, size.width() - 100, size.height() - 120);
            double y = area.top();
            // The first page starts with the title and writer, which pushes the body 120 points
            // down.
            if (i == 0) {
                p.setFont(titleFont);
                p.drawText(QRectF(area.left(), y, area.width(), 60),
                           Qt::AlignCenter | Qt::TextWordWrap, s.title);
                p.setFont(bodyFont);
                p.drawText(QRectF(area.left(), y + 70, area.width(), 24), Qt::AlignCenter,
                           s.writer);
                y += 120;
            }
            const int chapter = i / perChapter;
            if (i % perChapter == 0 && chapter < s.chapters) {
                const QString head =
                    QString("제%1장 %2").arg(chapter + 1).arg(Sentence(r).left(12).trimmed());
                // Outline entries hold zero-based page indexes, the same i the loop counts.
                SOutlineItem item{head, i, {}};
                // Two child entries per chapter, added only while the page exists. The first
                // points at the heading's page; the second points half a chapter later, at least
                // one page on, clamped to the last page. With 20 pages per chapter they land on i
                // and i+10.
                for (int k = 0; k < 2 && i + k < s.pages; ++k)
                    item.children.push_back(
                        {QString("%1.%2 %3")
                             .arg(chapter + 1)
                             .arg(k + 1)
                             .arg(QString::fromUtf8(
                                 kKoreanWords[r.Below(int(std::size(kKoreanWords)))])),
                         std::min(s.pages - 1, i + k * std::max(1, perChapter / 2)),
                         {}});
                outline.push_back(item);
                p.setFont(headFont);
                p.drawText(QRectF(area.left(), y, area.width(), 30),
                           Qt::AlignLeft | Qt::AlignVCenter, head);
                y += 40;
            }
            p.setFont(bodyFont);
            QString text;
            for (int k = 0; k < s.sentencesPerPage; ++k)
                text += Sentence(r) + (k % 6 == 5 ? "\n\n" : " ");
            // The body text fills the area below whatever the title and heading used.
            p.drawText(QRectF(area.left(), y, area.width(), area.bottom() - y), Qt::TextWordWrap,
                       text);
            p.setFont(smallFont);
            // Footer page numbers are one-based: page index 0 shows "- 1 -".
            p.drawText(QRectF(0, size.height() - 40, size.width(), 20), Qt::AlignCenter,
                       QString("- %1 -").arg(i + 1));
        }
        p.end();
        *outlineOut = outline;
    }
    std::vector<std::pair<int, int>> rotations;
    // Every listed page gets 90 degrees, as pairs of page and angle for AddOutlineAndRotation.
    for (int page : s.rotatedPages) rotations.push_back({page, 90});
    QString error;
    // On failure the error is printed with the file path, and no file is written.
    if (!lks::storesim::AddOutlineAndRotation(&bytes, *outlineOut, rotations, &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(s.path), qPrintable(error));
        return false;
    }
    lks::storesim::FixPdfDates(&bytes);
    QFile file(s.path);
    // The file is written only after all changes to the bytes; a short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ---- catalogue ------------------------------------------------------------------------------

struct SGenre {
    int id;
    const char* name;
};
// Ids run 1 to 8 in order, so kGenres[genre - 1] finds a genre by its id, which is how main looks
// up the category name.
const SGenre kGenres[] = {{1, "소설"},      {2, "경제/경영"}, {3, "자기계발"}, {4, "인문/사회"},
                          {5, "과학/기술"}, {6, "만화"},      {7, "잡지"},     {8, "어린이"}};

// One catalogue book. The initialisers in kBooks fill the fields by position, so a field after
// genre keeps its default unless a row lists every field up to it in this order.
struct SBookDef {
    const char* title;
    const char* writer;
    const char* publisher;
    const char* kind;  // epub2, epub3, long, pdf, largepdf, samplepdf
    int genre;
    int pblctTp = 1;
    int ebSaleTp = 1;
    int downCntPolicy = 0;
    int downCntStart = 0;
    const char* downEndDts = "";
    const char* fileVer = "1.0";
    int serialGroup = 0;  // same prdNo for instalments of one serial
};

// Each row's position sets the book's ebFileNo, stackNo, prdNo, seeds and purchase stamp in main.
// The shelf XML names books by their keys and the recommendations by row, so inserting or
// reordering rows changes what those refer to.
const SBookDef kBooks[] = {
    {"바람의 정원", "김하늘", "라크출판", "epub3", 1},
    {"The Quiet Harbour", "Ann Rivers", "North Press", "epub2", 1},
    {"오래된 골목의 편지", "이도윤", "라크출판", "epub2", 1},
    {"새벽 기차", "박서진", "푸른숲길", "epub3", 1},
    {"작은 회사의 큰 전략", "정민호", "경영나무", "epub2", 2},
    {"Numbers that Matter", "Paul Stone", "North Press", "epub3", 2},
    {"하루 한 걸음", "최유나", "마음서재", "epub2", 3},
    {"Morning Habits", "Clara Wells", "Lantern Books", "epub3", 3},
    {"도시와 사람들", "한지우", "인문각", "epub2", 4},
    {"생각의 지도", "윤태경", "인문각", "epub3", 4},
    {"별빛 물리학", "오승현", "과학동아리", "pdf", 5},
    {"Signals and Systems Primer", "M. Compass", "Orchard Tech", "pdf", 5},
    {"고양이 탐정 1", "강보라", "만화마을", "epub3", 6},
    {"월간 책과 여행 11월호", "편집부", "여행잡지사", "pdf", 7, 3},
    {"숲속 친구들", "문하람", "어린이숲", "epub2", 8},
    {"달빛 연재 1화", "서은비", "웹소설랩", "epub3", 1, 2, 1, 0, 0, "", "1.0", 1},
    {"달빛 연재 2화", "서은비", "웹소설랩", "epub3", 1, 2, 1, 0, 0, "", "1.0", 1},
    {"달빛 연재 3화", "서은비", "웹소설랩", "epub3", 1, 2, 1, 0, 0, "", "1.1", 1},
    {"긴 강의 연대기", "장하준", "라크출판", "long", 1},
    {"한국어 문서 견본", "라크스파이어", "라크출판", "samplepdf", 4},
    {"대형 도감 500", "백과편집부", "과학동아리", "largepdf", 5},
    {"대여 소설: 흐린 오후", "임채원", "푸른숲길", "epub3", 1, 1, 2, 0, 0, "20271231235959"},
    {"대여 만료: 지난 여름", "임채원", "푸른숲길", "epub2", 1, 1, 2, 0, 0, "20250630235959"},
    {"Rental: Silver River", "Tom Bridge", "Lantern Books", "pdf", 1, 1, 2, 0, 0, "20280331235959"},
    {"다운로드 한도 소진", "정민호", "경영나무", "epub2", 2, 1, 1, 3, 3},
    {"다운로드 두 번까지", "최유나", "마음서재", "epub3", 3, 1, 1, 2, 0},
    {"The Letter Station", "Ann Rivers", "North Press", "epub2", 1},
    {"과학 실험 노트", "오승현", "과학동아리", "pdf", 5},
    {"만화로 보는 경제", "강보라", "만화마을", "pdf", 6},
    {"주간 테크 리포트", "편집부", "Orchard Tech", "pdf", 7, 3},
    {"Winter Meadow Tales", "Clara Wells", "Lantern Books", "epub3", 8},
    {"여름 방학 탐험대", "문하람", "어린이숲", "epub3", 8},
    {"제목 없는 책", "무명", "라크출판", "epub2", 4},  // no cover address: the client uses noimage
};

// Overwrites any existing file. The directory must already exist, which main ensures by creating
// the subdirectories first.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QString Stamp(int index)
{
    // Purchase times spread over autumn 2026, in order.
    const int day = 1 + index % 28, hour = 9 + index % 10;
    // Yields 14 digits: the year, then two digits each for month, day, hour, minute and second.
    // Month is 9 plus index/28, day 1 plus index%28, hour 9 plus index%10, minute index*7 mod 60.
    // Index 30 gives month 10, day 03, hour 09, minute 30, second 00.
    return QString("2026%1%2%3%4%5")
        .arg(9 + index / 28, 2, 10, QChar('0'))
        .arg(day, 2, 10, QChar('0'))
        .arg(hour, 2, 10, QChar('0'))
        .arg((index * 7) % 60, 2, 10, QChar('0'))
        .arg(0, 2, 10, QChar('0'));
}

// Shows the date parts of two such stamps as dotted year.month.day joined by " ~ "; the time
// digits are dropped.
QString PeriodText(const QString& buy, const QString& end)
{
    auto dotted = [](const QString& s) {
        return s.left(4) + "." + s.mid(4, 2) + "." + s.mid(6, 2);
    };
    return dotted(buy) + " ~ " + dotted(end);
}

// Absolute form of the output directory, used only in the final message.
QString Pretty(const QString& dir)
{
    return QDir(dir).absolutePath();
}

}  // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before fonts are loaded and text is painted onto images and PDF
    // pages.
    QGuiApplication app(argc, argv);
    // Wrong usage exits with 2; every later failure returns 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: storesim-gencatalogue OUTDIR [FONTFILE]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString fontFile = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                      : "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    // A font that cannot be loaded only triggers a warning; generation continues with whatever
    // font Qt finds for the requested family.
    if (QFontDatabase::addApplicationFont(fontFile) < 0)
        std::fprintf(stderr, "warning: cannot load %s\n", qPrintable(fontFile));
    // Creates the output tree up front, because neither WriteFile nor the archive and PDF writers
    // create directories.
    for (const char* sub : {"books", "covers", "banners", "images", "fixtures"})
        QDir().mkpath(out + "/" + sub);

    QJsonArray books;
    // Indexed by genre id 1 to 8, with slot 0 unused; it is checked after the loop so that every
    // genre has at least one book.
    int genreUsed[9] = {};
    QString samplePdf, largePdf, longEpub, sampleEpub2, sampleEpub3;
    QString sampleReadingKey;
    for (size_t i = 0; i < std::size(kBooks); ++i) {
        const SBookDef& def = kBooks[i];
        // These numbers come from the row index: row 0 gives 10001 and 50001, key 10001_50001; row
        // 10 gives 10011_50031. Serial rows share prdNo 90500 plus their group, so all three
        // instalments of group 1 get 90501.
        const int ebFileNo = 10001 + int(i);
        const int stackNo = 50001 + int(i) * 3;
        const int prdNo = def.serialGroup ? 90500 + def.serialGroup : 90001 + int(i);
        const QString key = QString("%1_%2").arg(ebFileNo).arg(stackNo);
        const QString title = QString::fromUtf8(def.title);
        const QString writer = QString::fromUtf8(def.writer);
        const QString kind = QString::fromLatin1(def.kind);
        // The kinds pdf, largepdf and samplepdf become PDF files; every other kind, long included,
        // becomes an EPUB.
        const bool isPdf = kind.contains("pdf");
        const QString fileRel = "books/" + key + (isPdf ? ".pdf" : ".epub");
        const QString coverRel = "covers/" + key + ".jpg";
        // A cover is drawn for every book, even one that gets no separate cover file, because the
        // EPUBs embed it.
        const QByteArray cover = Jpeg(CoverImage(title, writer, int(i), isPdf ? "PDF" : "EPUB"));
        genreUsed[def.genre] = 1;

        bool ok = true;
        QString reading;
        if (isPdf) {
            SPdfSpec spec;
            spec.path = out + "/" + fileRel;
            spec.title = title;
            spec.writer = writer;
            // Seeds of 1000+i for PDFs and 2000+i for EPUBs keep each book's text distinct and
            // reproducible.
            spec.seed = 1000 + i;
            // The large PDF has 520 pages in 26 chapters, 20 pages each.
            if (kind == "largepdf") {
                spec.pages = 520;
                spec.chapters = 26;
                spec.sentencesPerPage = 18;
                spec.sizes = {QPageSize::A4};
                largePdf = spec.path;
            } else if (kind == "samplepdf") {
                spec.pages = 12;
                spec.chapters = 4;
                spec.sizes = {QPageSize::A4, QPageSize::A4, QPageSize::A5, QPageSize::Letter,
                              QPageSize::B5};
                spec.rotatedPages = {2};
                samplePdf = spec.path;
                reading =
                    "<ebookcontent><lastpage pageno=\"2\" pagecount=\"12\"/><annotations>"
                    "<annotation type=\"Highlight\" pageno=\"1\" l=\"50\" t=\"700\" r=\"300\" "
                    "b=\"680\" color=\"65535\" opacity=\"50\">"
                    "<Author><![CDATA[Larkspire]]></Author><Subject><![CDATA[하이라이트]]></"
                    "Subject>"
                    "<Contents><![CDATA[중요한 문단]]></Contents></annotation>"
                    "<annotation type=\"Note\" pageno=\"4\" l=\"60\" t=\"500\" r=\"80\" b=\"480\" "
                    "color=\"255\" opacity=\"100\">"
                    "<Author><![CDATA[Larkspire]]></Author><Subject><![CDATA[메모]]></Subject>"
                    "<Contents><![CDATA[다시 읽어 볼 것]]></Contents></annotation></annotations>"
                    "<bookmarks><bookmark pageno=\"5\" l=\"0\" t=\"20\" r=\"20\" "
                    "b=\"0\"><Contents><![CDATA[제2장 시작]]></Contents></bookmark></bookmarks>"
                    "</ebookcontent>";
                sampleReadingKey = key;
            } else {
                // Ordinary PDFs get 8, 11, 14, 17 or 20 pages depending on the row. Row 13 has 17
                // pages alternating A4 and A5. Row 27 has 14 pages on A4 and A5, with page 1
                // rotated because 27 is a multiple of 3.
                spec.pages = 8 + int(i % 5) * 3;
                spec.chapters = 3;
                if (i % 2)
                    spec.sizes = {QPageSize::A4, QPageSize::A5};
                else
                    spec.sizes = {QPageSize::Letter, QPageSize::Letter, QPageSize::B5};
                if (i % 3 == 0)
                    spec.rotatedPages = {1};
            }
            std::vector<SOutlineItem> outline;
            ok = WritePdf(spec, &outline);
        } else {
            SEpubSpec spec;
            spec.path = out + "/" + fileRel;
            spec.title = title;
            spec.writer = writer;
            spec.publisher = QString::fromUtf8(def.publisher);
            // The last group of the urn is ebFileNo padded to 12 digits, which makes each book's
            // identifier different.
            spec.identifier =
                QString("urn:uuid:6c6b7300-0000-4000-8000-%1").arg(ebFileNo, 12, 10, QChar('0'));
            spec.version = kind == "epub2" ? 2 : 3;
            spec.seed = 2000 + i;
            spec.cover = cover;
            // 60 chapters of 5 sections, each with 50 paragraphs of 6 sentences: 90,000 sentences
            // in all.
            if (kind == "long") {
                // Long enough for well over 2,000 pages at the reader's default size.
                spec.chapters = 60;
                spec.sectionsPerChapter = 5;
                spec.paragraphsPerSection = 50;
                spec.sentencesPerParagraph = 6;
                spec.figures = 3;
                longEpub = spec.path;
            } else {
                // Other EPUBs get 4 to 7 chapters of 2 to 4 sections each, by row; row 5, for
                // example, has 5 chapters of 4 sections.
                spec.chapters = 4 + int(i % 4);
                spec.sectionsPerChapter = 2 + int(i % 3);
            }
            ok = WriteEpub(spec);
            // The first epub2 row and the first epub3 row become the sample fixtures; the long
            // book counts as neither.
            if (kind == "epub2" && sampleEpub2.isEmpty())
                sampleEpub2 = spec.path;
            if (kind == "epub3" && sampleEpub3.isEmpty())
                sampleEpub3 = spec.path;
        }
        // Any book that fails stops the run before catalogue.json exists.
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(fileRel));
            return 1;
        }
        // This book is recognised by its title, so changing that row's title in kBooks requires
        // changing this string too. Its cover field is then left empty.
        const bool noCover = QString::fromUtf8(def.title) == QString::fromUtf8("제목 없는 책");
        if (!noCover && !WriteFile(out + "/" + coverRel, cover))
            return 1;

        const QString buy = Stamp(int(i));
        // The file and cover paths are relative to the output directory.
        QJsonObject b{{"prdNo", prdNo},
                      {"ebFileNo", ebFileNo},
                      {"stackNo", stackNo},
                      {"prdNm", title},
                      {"ebFileName", title},
                      {"writer", writer},
                      {"ebPrdTp", def.genre},
                      {"pblctTp", def.pblctTp},
                      {"ebSaleTp", def.ebSaleTp},
                      {"downloadTp", 1},
                      {"downCntPolicy", def.downCntPolicy},
                      {"downCntStart", def.downCntStart},
                      {"buyDts", buy},
                      {"fileVer", QString::fromLatin1(def.fileVer)},
                      {"publisher", QString::fromUtf8(def.publisher)},
                      {"category", QString::fromUtf8(kGenres[def.genre - 1].name)},
                      {"fileType", isPdf ? "pdf" : "epub"},
                      {"file", fileRel},
                      {"cover", noCover ? QString() : coverRel}};
        // Books with ebSaleTp 2 use their end stamp for both end fields and get a period text from
        // purchase to end. All others get empty end fields and the unlimited text.
        if (def.ebSaleTp == 2) {
            const QString end = QString::fromLatin1(def.downEndDts);
            b["downEndDts"] = end;
            b["readEndDts"] = end;
            b["usePeriodStr"] = PeriodText(buy, end);
        } else {
            b["downEndDts"] = "";
            b["readEndDts"] = "";
            b["usePeriodStr"] = QString::fromUtf8("무제한");
        }
        // Only the sample PDF has a reading record, so only its entry carries this key.
        if (!reading.isEmpty())
            b["reading"] = reading;
        books.append(b);
    }
    // The run fails if any genre id from 1 to 8 has no book.
    for (int g = 1; g <= 8; ++g)
        if (!genreUsed[g]) {
            std::fprintf(stderr, "genre %d unused\n", g);
            return 1;
        }

    // Notices, recommendations, banners.
    QJsonArray notices{
        QJsonObject{{"title", "PC뷰어 새 버전 안내"}, {"link", "/notice/1.do"}},
        QJsonObject{{"title", "11월 서버 점검 안내 (11/20 02:00~04:00)"}, {"link", "/notice/2.do"}},
        QJsonObject{{"title", "Larkspire 전자책 이용 가이드"}, {"link", "/notice/3.do"}},
    };
    QJsonArray recommended;
    // Rows 0, 3, 9, 18 and 26 are recommended. Their links use 90001 plus the row, which equals
    // prdNo only because none of these rows belongs to a serial.
    for (int i : {0, 3, 9, 18, 26})
        recommended.append(
            QJsonObject{{"title", QString::fromUtf8(kBooks[i].title)},
                        {"link", QString("/product/detail.do?prdNo=%1").arg(90001 + i)}});
    QJsonArray banners;
    const char* const bannerTitles[] = {"가을 독서 축제", "신간 50% 할인", "연재물 첫 화 무료",
                                        "Global Book Week", "어린이 도서전"};
    // Five banners, written as banner_0 to banner_4 and linked to event pages 1 to 5.
    for (int i = 0; i < 5; ++i) {
        const QString rel = QString("banners/banner_%1.jpg").arg(i);
        if (!WriteFile(out + "/" + rel, Jpeg(BannerImage(QString::fromUtf8(bannerTitles[i]), i))))
            return 1;
        banners.append(QJsonObject{{"title", QString::fromUtf8(bannerTitles[i])},
                                   {"link", QString("/event/%1.do").arg(i + 1)},
                                   {"image", rel}});
    }
    if (!WriteFile(out + "/images/noimage.jpg", Jpeg(NoImage())))
        return 1;

    // Shelves name books by their ebFileNo_stackNo keys: rows 0, 2 and 3 in the first folder, rows
    // 10 and 11 in the second.
    const QString shelves =
        "<MyLibrary><Folder stackNo=\"0\"><FolderName><![CDATA[소설_0]]></FolderName>"
        "<ebFileNo>10001_50001</ebFileNo><ebFileNo>10003_50007</ebFileNo><ebFileNo>10004_50010</"
        "ebFileNo></Folder>"
        "<Folder stackNo=\"1\"><FolderName><![CDATA[Study_1]]></FolderName>"
        "<ebFileNo>10011_50031</ebFileNo><ebFileNo>10012_50034</ebFileNo></Folder></MyLibrary>";
    // Two accounts, one for each group, LKS and USA; only the first has shelves.
    QJsonArray accounts{
        QJsonObject{{"id", "demo"},
                    {"password", "demo1234"},
                    {"memberNo", "100001"},
                    {"country", "LKS"},
                    {"userNo", "U100001"},
                    {"shelves", shelves}},
        QJsonObject{{"id", "globaldemo"},
                    {"password", "demo1234"},
                    {"memberNo", "200001"},
                    {"country", "USA"},
                    {"userNo", "U200001"},
                    {"shelves", ""}},
    };
    QJsonObject root{{"books", books},     {"accounts", accounts},
                     {"notices", notices}, {"recommended", recommended},
                     {"banners", banners}, {"noimage", "images/noimage.jpg"}};

    // Fixed names for the engine tests and benchmarks.
    const std::pair<QString, QString> fixtures[] = {{longEpub, "long.epub"},
                                                    {largePdf, "large.pdf"},
                                                    {sampleEpub2, "sample-epub2.epub"},
                                                    {sampleEpub3, "sample-epub3.epub"},
                                                    {samplePdf, "sample.pdf"}};
    // An existing fixture is removed first because link fails on an existing name. A hard link is
    // tried, then a copy. If a kind never appeared, its source path is empty, both attempts fail
    // and the run stops.
    for (const auto& [from, name] : fixtures) {
        const QString to = out + "/fixtures/" + name;
        QFile::remove(to);
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
            !QFile::copy(from, to)) {
            std::fprintf(stderr, "cannot place %s\n", qPrintable(to));
            return 1;
        }
    }
    // Written last: its presence marks a complete catalogue.
    if (!WriteFile(out + "/catalogue.json", QJsonDocument(root).toJson(QJsonDocument::Indented)))
        return 1;
    // Reports the number of book entries written and the absolute output directory.
    std::printf("catalogue: %d books in %s\n", int(books.size()), qPrintable(Pretty(out)));
    return 0;
}
