// The generated demo catalogue: what the demo and the engine tests rely on.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <set>

#include "tools/store-sim/SimCatalogue.h"
#include "tools/store-sim/StoreSim.h"

using lks::storesim::SSimBook;
using lks::storesim::SSimCatalogue;

namespace {

// Uses EXPECT instead of ASSERT because gtest's ASSERT macros need a void function. If loading
// fails, the test carries on with whatever the catalogue holds.
SSimCatalogue Load()
{
    SSimCatalogue c;
    QString error;
    EXPECT_TRUE(
        lks::storesim::LoadCatalogue(lks::storesim::CStoreSim::DefaultCatalogueDir(), &c, &error))
        << error.toStdString();
    return c;
}

// A zip opened read-only, with whole-entry reads.
class CZipReader {
public:
    // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive. If opening fails,
    // m_pZip stays null and err is dropped, so callers check IsOpen before using the other
    // members, none of which test for null.
    explicit CZipReader(const QString& path)
    {
        int err = 0;
        m_pZip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    }
    ~CZipReader()
    {
        if (m_pZip)
            zip_close(m_pZip);
    }
    bool IsOpen() const { return m_pZip != nullptr; }
    bool Has(const QString& name) const
    {
        return zip_name_locate(m_pZip, name.toUtf8().constData(), 0) >= 0;
    }
    // Reads the entry's size with zip_stat, then reads that many bytes in one call. A missing
    // entry, a failed open or a short read all return an empty array, so an empty result cannot
    // tell a missing entry apart from an empty one.
    QByteArray Read(const QString& name) const
    {
        zip_stat_t st;
        if (zip_stat(m_pZip, name.toUtf8().constData(), 0, &st) != 0)
            return {};
        zip_file_t* f = zip_fopen(m_pZip, name.toUtf8().constData(), 0);
        if (!f)
            return {};
        QByteArray data(qsizetype(st.size), '\0');
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        return n == zip_int64_t(st.size) ? data : QByteArray();
    }
    QString NameAt(int i) const
    {
        return QString::fromUtf8(zip_get_name(m_pZip, zip_uint64_t(i), 0));
    }
    // Gives out the raw handle for libzip calls this class does not wrap, such as zip_stat_index
    // in CheckEpub.
    zip_t* Zip() const { return m_pZip; }

private:
    zip_t* m_pZip = nullptr;
};

// An empty base means href is relative to the archive root. cleanPath folds away ".." parts, so
// base "OEBPS/text" with href "../nav.xhtml" gives "OEBPS/nav.xhtml".
QString Resolve(const QString& base, const QString& href)
{
    return QDir::cleanPath(base.isEmpty() ? href : base + "/" + href);
}

// Checks that a link "file#anchor" (relative to base) points into the book.
void ExpectTarget(const CZipReader& zip, const QString& base, const QString& href,
                  const QString& book)
{
    // For "ch1.xhtml#s2" the file is base/ch1.xhtml and the anchor is "s2". The anchor is found by
    // searching the file's bytes for the literal text id="s2", so single quotes or extra spaces
    // around the equals sign would not match.
    const QString file = Resolve(base, href.section('#', 0, 0));
    ASSERT_TRUE(zip.Has(file)) << book.toStdString() << ": " << href.toStdString();
    const QString anchor = href.section('#', 1);
    if (!anchor.isEmpty()) {
        EXPECT_TRUE(zip.Read(file).contains(("id=\"" + anchor + "\"").toUtf8()))
            << book.toStdString() << ": " << href.toStdString();
    }
}

// version is the first digit of the package's version attribute, or 0 if it was never read.
// tocEntries counts every table-of-contents link. For EPUB 3, nestedEntries counts links that
// carry a '#'; for any other version it counts navPoints below the top level.
struct SEpubFacts {
    int version = 0;
    int tocEntries = 0;
    int nestedEntries = 0;
    qint64 textChars = 0;  // characters of text outside the markup
};

// Follows the chain container.xml, then the OPF package, then the manifest and spine, then the nav
// document or the NCX, checking each step. It returns the facts gathered so far as soon as the
// archive, the rootfile element or the package element is missing.
SEpubFacts CheckEpub(const QString& path)
{
    SEpubFacts facts;
    const QString name = QFileInfo(path).fileName();
    CZipReader zip(path);
    EXPECT_TRUE(zip.IsOpen()) << name.toStdString();
    if (!zip.IsOpen())
        return facts;
    // The mimetype entry comes first, stored.
    EXPECT_EQ(zip.NameAt(0), "mimetype");
    zip_stat_t st;
    // Reads entry 0's compression method by index, which CZipReader does not wrap.
    zip_stat_index(zip.Zip(), 0, 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
    EXPECT_EQ(zip.Read("mimetype"), "application/epub+zip");

    pugi::xml_document container;
    const QByteArray containerXml = zip.Read("META-INF/container.xml");
    container.load_buffer(containerXml.constData(), size_t(containerXml.size()));
    // Walks container, then rootfiles, then rootfile. If any step is missing, rootfile ends up
    // empty and the check stops early.
    pugi::xml_node rootfile =
        container.document_element() ? container.document_element().child("rootfiles") : pugi::xml_node();
    rootfile = rootfile ? rootfile.child("rootfile") : pugi::xml_node();
    EXPECT_TRUE(rootfile) << name.toStdString();
    if (!rootfile)
        return facts;
    const QString opfPath = QString::fromUtf8(rootfile.attribute("full-path").value());
    // base is the folder of the OPF file. When the OPF sits at the archive root, the path is "."
    // and is replaced by an empty string, so Resolve uses hrefs as they are.
    const QString base = QFileInfo(opfPath).path() == "." ? QString() : QFileInfo(opfPath).path();
    pugi::xml_document opf;
    const pugi::xml_parse_result opfParsed = opf.load_string(zip.Read(opfPath).constData());
    EXPECT_TRUE(opfParsed) << name.toStdString() << " " << opfParsed.description();
    pugi::xml_node package = opf.document_element();
    if (!package)
        return facts;
    // Takes the first character only, so "3.0" gives 3 and "2.0" gives 2. A missing or non-numeric
    // attribute gives 0.
    facts.version = QString(package.attribute("version").value()).left(1).toInt();
    // Both maps are keyed by manifest id. One holds the href and the other holds the media type.
    std::map<QString, QString> manifest, types;
    QString navHref, ncxHref;
    for (pugi::xml_node item = package.child("manifest").child("item");
         item; item = item.next_sibling("item")) {
        const QString id = item.attribute("id").value(), href = QString::fromUtf8(item.attribute("href").value());
        manifest[id] = href;
        types[id] = item.attribute("media-type").value();
        EXPECT_TRUE(zip.Has(Resolve(base, href)))
            << name.toStdString() << ": " << href.toStdString();
        // The item whose properties contain "nav" is taken as the EPUB 3 navigation document. The
        // NCX is found by its media type. If several items match, the last one wins.
        if (QString(item.attribute("properties").value())
                .contains("nav"))
            navHref = href;
        if (types[id] == "application/x-dtbncx+xml")
            ncxHref = href;
    }
    int spineItems = 0;
    pugi::xml_node spine = package.child("spine");
    for (pugi::xml_node ref = spine.child("itemref"); ref;
         ref = ref.next_sibling("itemref")) {
        ++spineItems;
        const QString idref = ref.attribute("idref").value();
        // The count check comes before types[idref] and manifest[idref] are used, because
        // operator[] inserts an empty entry for an unknown id. An unknown id therefore also fails
        // the media-type check and reads an empty entry.
        EXPECT_TRUE(manifest.count(idref)) << name.toStdString() << ": " << idref.toStdString();
        EXPECT_EQ(types[idref], "application/xhtml+xml");
        const QByteArray xhtml = zip.Read(Resolve(base, manifest[idref]));
        pugi::xml_document page;
        EXPECT_TRUE(page.load_buffer(xhtml.constData(), size_t(xhtml.size()))) << name.toStdString() << ": " << manifest[idref].toStdString();
        static const QRegularExpression tag("<[^>]*>");
        // Strips tags with a regular expression and collapses whitespace with simplified, then
        // counts the UTF-16 units that remain. Entities such as &amp; are counted as their literal
        // characters.
        facts.textChars += QString::fromUtf8(xhtml).remove(tag).simplified().size();
    }
    EXPECT_GE(spineItems, 4) << name.toStdString();

    // Nav links are relative to the nav document's own folder, not the OPF folder. That is why the
    // base passed to ExpectTarget is worked out from navHref.
    if (facts.version == 3) {
        EXPECT_FALSE(navHref.isEmpty()) << name.toStdString();
        const QString nav = QString::fromUtf8(zip.Read(Resolve(base, navHref)));
        static const QRegularExpression link("<a href=\"([^\"]+)\"");
        for (auto it = link.globalMatch(nav); it.hasNext();) {
            const QString href = it.next().captured(1);
            ExpectTarget(zip,
                         QFileInfo(Resolve(base, navHref)).path() == "."
                             ? QString()
                             : QFileInfo(Resolve(base, navHref)).path(),
                         href, name);
            ++facts.tocEntries;
            if (href.contains('#'))
                ++facts.nestedEntries;
        }
    } else {
        // This branch runs for any version other than 3, including 0 when the version could not be
        // read.
        EXPECT_EQ(QString(spine.attribute("toc").value()), "ncx");
        EXPECT_FALSE(ncxHref.isEmpty());
        pugi::xml_document ncx;
        EXPECT_TRUE(ncx.load_string(zip.Read(Resolve(base, ncxHref)).constData()))
            << name.toStdString();
        // Held in a std::function so the lambda can call itself. The navMap's direct navPoints are
        // depth 0, and every deeper navPoint counts as nested.
        std::function<void(pugi::xml_node, int)> walk = [&](pugi::xml_node parent, int depth) {
            for (pugi::xml_node np = parent.child("navPoint"); np;
                 np = np.next_sibling("navPoint")) {
                ExpectTarget(zip, base,
                             QString::fromUtf8(np.child("content").attribute("src").value()),
                             name);
                ++facts.tocEntries;
                if (depth > 0)
                    ++facts.nestedEntries;
                walk(np, depth + 1);
            }
        };
        if (ncx.document_element() && ncx.document_element().child("navMap"))
            walk(ncx.document_element().child("navMap"), 0);
    }
    // Every checked book must have at least one nested table-of-contents entry.
    EXPECT_GT(facts.nestedEntries, 0) << name.toStdString();
    return facts;
}

}  // namespace

// Checks that the catalogue has at least 30 books, that its genre set is exactly 1 to 8, and that
// it has unique keys, non-empty files, categories and covers of the right size. It also checks the
// two accounts, the placeholder image and every banner.
TEST(StoreSimCatalogue, BooksCoverEveryKindTheDemoNeeds)
{
    const SSimCatalogue c = Load();
    ASSERT_GE(c.books.size(), 30u);
    std::set<int> genres;
    std::map<int, int> serialStacks;
    std::set<QString> keys;
    bool rental = false, korean = false, latin = false, epub = false, pdf = false;
    for (const SSimBook& b : c.books) {
        genres.insert(b.ebPrdTp);
        // Counts books per prdNo among those with pblctTp 2. Exactly one such product must exist,
        // and it needs at least three books.
        if (b.pblctTp == 2)
            serialStacks[b.prdNo] += 1;
        // A book counts as a rental only if ebSaleTp is 2 and both its end date and its use period
        // are filled in.
        rental =
            rental || (b.ebSaleTp == 2 && !b.downEndDts.isEmpty() && !b.usePeriodStr.isEmpty());
        korean = korean || b.prdNm.contains(QRegularExpression("[가-힣]"));
        // Matches titles made only of ASCII letters, spaces and colons.
        latin = latin || QRegularExpression("^[A-Za-z :]+$").match(b.prdNm).hasMatch();
        epub = epub || b.fileType == "epub";
        pdf = pdf || b.fileType == "pdf";
        // insert returns false in .second when the key is already present, which flags a
        // duplicate.
        EXPECT_TRUE(keys.insert(b.Key()).second) << b.Key().toStdString();
        EXPECT_TRUE(QFileInfo(c.dir + "/" + b.file).size() > 0) << b.file.toStdString();
        EXPECT_FALSE(b.category.isEmpty());
        if (!b.cover.isEmpty()) {
            QImage cover(c.dir + "/" + b.cover);
            // Covers are optional, but every cover given must decode to exactly 200 by 280 pixels.
            EXPECT_EQ(cover.size(), QSize(200, 280)) << b.cover.toStdString();
        }
    }
    EXPECT_EQ(genres, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(serialStacks.size(), 1u);
    EXPECT_GE(serialStacks.begin()->second, 3);
    EXPECT_TRUE(rental && korean && latin && epub && pdf);
    ASSERT_EQ(c.accounts.size(), 2u);
    EXPECT_EQ(c.accounts[0].id, "demo");
    EXPECT_EQ(c.accounts[0].country, "LKS");
    EXPECT_EQ(c.accounts[1].id, "globaldemo");
    EXPECT_EQ(c.accounts[1].country, "USA");
    EXPECT_FALSE(QImage(c.dir + "/" + c.noimage).isNull());
    for (const auto& banner : c.banners) EXPECT_FALSE(QImage(c.dir + "/" + banner.image).isNull());
}

// Runs CheckEpub on every EPUB book and counts the versions found. At least five of each of
// versions 2 and 3 must be present.
TEST(StoreSimCatalogue, EveryEpubOpensAndItsContentsResolve)
{
    const SSimCatalogue c = Load();
    int epub2 = 0, epub3 = 0;
    for (const SSimBook& b : c.books) {
        if (b.fileType != "epub")
            continue;
        const SEpubFacts facts = CheckEpub(c.dir + "/" + b.file);
        epub2 += facts.version == 2;
        epub3 += facts.version == 3;
    }
    EXPECT_GE(epub2, 5);
    EXPECT_GE(epub3, 5);
}

TEST(StoreSimCatalogue, LongEpubIsLong)
{
    const SEpubFacts facts =
        CheckEpub(lks::storesim::CStoreSim::DefaultCatalogueDir() + "/fixtures/long.epub");
    EXPECT_EQ(facts.version, 3);
    // Well over 2,000 pages at 1,000 characters a page.
    EXPECT_GT(facts.textChars, 2'400'000);
    // At least 300 table-of-contents links, all checked by ExpectTarget to point at an existing
    // file and anchor.
    EXPECT_GE(facts.tocEntries, 300);
}

TEST(StoreSimCatalogue, FixturesForEnginesAndBenchmarks)
{
    const QString dir = lks::storesim::CStoreSim::DefaultCatalogueDir() + "/fixtures/";
    EXPECT_TRUE(QFileInfo(dir + "large.pdf").isFile());  // its pages: CataloguePdfTest
    EXPECT_EQ(CheckEpub(dir + "sample-epub2.epub").version, 2);
    EXPECT_EQ(CheckEpub(dir + "sample-epub3.epub").version, 3);
}
