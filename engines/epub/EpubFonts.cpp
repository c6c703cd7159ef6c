#include "engines/epub/EpubFonts.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <atomic>

#include "engines/epub/EpubPackage.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/ucdn.h>
}

namespace lks::epub {

namespace {

// Trims the text, strips one pair of quotes only when both ends hold the same quote character,
// then trims again: ` "My Font" ` becomes `My Font`, while `"abc'` stays unchanged.
QString Unquote(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    return text.trimmed();
}

// Load skips font entries larger than 32 MiB, as well as empty ones.
constexpr qint64 kMaxFontBytes = 32 * 1024 * 1024;

// Set only after the static initializer below has registered its fonts; it is atomic because any
// thread may read it.
std::atomic<bool> g_bBuiltinRegistered{false};

}  // namespace

QStringList RegisterBuiltinFallbackFonts()
{
    // The lambda runs on the first call only; C++ makes concurrent first callers wait for it, and
    // every later call returns the same list.
    static const QStringList families = [] {
        QStringList out;
        fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        // Without a context the empty list becomes the cached result for good, and the flag is
        // never set.
        if (!ctx)
            return out;
        QVector<QByteArray> fonts;
        // Several scripts can share one embedded font, so duplicates are found by the address of
        // their data, not by their bytes, and each distinct font is registered once.
        auto add = [&](const unsigned char* data, int len) {
            if (!data || len <= 0)
                return;
            // The data lives in the library's image for the whole process: no copy.
            const QByteArray bytes =
                QByteArray::fromRawData(reinterpret_cast<const char*>(data), len);
            for (const QByteArray& known : std::as_const(fonts)) {
                if (known.constData() == bytes.constData())
                    return;
            }
            fonts.append(bytes);
        };
        for (int script = UCDN_SCRIPT_LATIN; script <= UCDN_LAST_SCRIPT; ++script) {
            // The system's fonts (Nanum, DejaVu) cover these, and the reader's font comes first.
            if (script == UCDN_SCRIPT_LATIN || script == UCDN_SCRIPT_GREEK ||
                script == UCDN_SCRIPT_CYRILLIC || script == UCDN_SCRIPT_HANGUL ||
                script == UCDN_SCRIPT_INHERITED)
                continue;
            int len = 0, subfont = 0;
            // Han asks for the simplified Chinese face; every other script takes no language.
            const int lang = script == UCDN_SCRIPT_HAN ? FZ_LANG_zh_Hans : FZ_LANG_UNSET;
            // A plain table look-up that throws nothing.
            const unsigned char* data = fz_lookup_noto_font(ctx, script, lang, &len, &subfont);
            add(data, len);
        }
        using Lookup = const unsigned char* (*)(fz_context*, int*);
        // Symbol, math, music and emoji fonts are not found by script, so they are fetched through
        // a common function-pointer type.
        for (Lookup lookup :
             {Lookup(fz_lookup_noto_symbol1_font), Lookup(fz_lookup_noto_symbol2_font),
              Lookup(fz_lookup_noto_math_font), Lookup(fz_lookup_noto_music_font),
              Lookup(fz_lookup_noto_emoji_font)}) {
            int len = 0;
            const unsigned char* data = lookup(ctx, &len);
            add(data, len);
        }
        fz_drop_context(ctx);
        for (const QByteArray& font : std::as_const(fonts)) {
            // A font Qt rejects (id < 0) adds no family; an accepted one may add several.
            const int id = QFontDatabase::addApplicationFontFromData(font);
            if (id >= 0)
                out += QFontDatabase::applicationFontFamilies(id);
        }
        g_bBuiltinRegistered = true;
        return out;
    }();
    return families;
}

bool BuiltinFallbackFontsRegistered()
{
    return g_bBuiltinRegistered;
}

bool TextNeedsBuiltinFonts(QStringView text, const QFont& font)
{
    // Built only when a character passes every filter below; if none does, no raw font is made and
    // false is returned.
    QRawFont raw;  // made for the first character that asks for it
    QSet<char32_t> checked;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Latin-1 and the extended Latin letters; the document's own mark for a picture.
        if (c < 0x250 || c == QChar::ObjectReplacementCharacter)
            continue;
        // A surrogate pair becomes one code point; an unpaired surrogate is skipped by the checks
        // below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::script(c)) {
            case QChar::Script_Latin:
            case QChar::Script_Greek:
            case QChar::Script_Cyrillic:
            case QChar::Script_Hangul:
            case QChar::Script_Inherited:
            case QChar::Script_Unknown:
                continue;
            // Common-script characters below U+2000, such as digits and basic punctuation, pass;
            // from U+2000 on they are checked.
            case QChar::Script_Common:
                if (c < 0x2000)
                    continue;
                break;
            default:
                break;
        }
        switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Format:
            case QChar::Other_Surrogate:
            case QChar::Other_PrivateUse:
            case QChar::Other_NotAssigned:
            case QChar::Separator_Space:
            case QChar::Separator_Line:
            case QChar::Separator_Paragraph:
                continue;
            default:
                break;
        }
        // Each distinct character is tested against the font once: "漢字漢" makes two look-ups.
        if (checked.contains(c))
            continue;
        checked.insert(c);
        if (checked.size() == 1)
            raw = QRawFont::fromFont(font);
        // An invalid raw font counts as lacking the character, so the first character checked
        // returns true.
        if (!raw.isValid() || !raw.supportsCharacter(uint(c)))
            return true;
    }
    return false;
}

bool EnsureBuiltinFontsFor(QStringView text, const QFont& font)
{
    // Once the fonts are registered, the text is not scanned at all.
    if (g_bBuiltinRegistered || !TextNeedsBuiltinFonts(text, font))
        return false;
    RegisterBuiltinFallbackFonts();  // once; a second thread here waits for the first
    return true;
}

QVector<FontFace> ParseFontFaces(const QString& css, const QString& sheetPath)
{
    // `[^}]*` ends a rule at its first closing brace, and the family regex reads up to the first
    // `;`.
    static const QRegularExpression face(R"(@font-face\s*\{([^}]*)\})",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression family(R"(font-family\s*:\s*([^;]+))",
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(R"(url\(\s*([^)]*)\))",
                                        QRegularExpression::CaseInsensitiveOption);
    QVector<FontFace> faces;
    auto it = face.globalMatch(css);
    while (it.hasNext()) {
        const QString body = it.next().captured(1);
        const auto f = family.match(body);
        if (!f.hasMatch())
            continue;
        FontFace entry;
        entry.strFamily = Unquote(f.captured(1));
        auto urls = url.globalMatch(body);
        // Only the first url() that resolves to a non-empty path is kept: `src: url(a.ttf),
        // url(b.woff)` yields a.ttf, resolved against sheetPath.
        while (urls.hasNext() && entry.strPath.isEmpty())
            entry.strPath = CEpubPackage::ResolveHref(sheetPath, Unquote(urls.next().captured(1)));
        // A rule lacking a family or a usable source is dropped.
        if (!entry.strFamily.isEmpty() && !entry.strPath.isEmpty())
            faces.append(entry);
    }
    return faces;
}

QByteArray Deobfuscate(const QByteArray& font, const QString& algorithm, const QString& identifier)
{
    QByteArray key;
    qsizetype length = 0;
    if (algorithm == QLatin1String("http://www.idpf.org/2008/embedding")) {
        QString id = identifier;
        // Space, tab, CR and LF are removed before hashing; SHA-1 gives a 20-byte key.
        id.remove(QRegularExpression(QStringLiteral("[\\x20\\x09\\x0d\\x0a]")));
        key = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1);
        length = 1040;
    } else if (algorithm == QLatin1String("http://ns.adobe.com/pdf/enc#RC")) {
        QString hex = identifier;
        // The "urn:uuid:" prefix, hyphens and colons are stripped before hex decoding; a key other
        // than 16 bytes leaves the font unchanged.
        hex.remove(QStringLiteral("urn:uuid:"), Qt::CaseInsensitive);
        hex.remove('-');
        hex.remove(':');
        key = QByteArray::fromHex(hex.trimmed().toLatin1());
        if (key.size() != 16)
            return font;
        length = 1024;
    } else {
        return font;
    }
    QByteArray out = font;
    // A font shorter than the masked length is XORed whole; the key repeats, so with the 20-byte
    // key byte 20 uses key[0].
    const qsizetype n = qMin(length, out.size());
    for (qsizetype i = 0; i < n; ++i) out[i] = char(out[i] ^ key[i % key.size()]);
    return out;
}

CEpubFonts::~CEpubFonts()
{
    for (int id : std::as_const(m_arrIds)) QFontDatabase::removeApplicationFont(id);
}

void CEpubFonts::Load(const CEpubPackage& package)
{
    // Which fonts are obfuscated, and how.
    QHash<QString, QString> algorithms;
    QXmlStreamReader xml(package.Read(QStringLiteral("META-INF/encryption.xml")));
    QString algorithm;
    // Each CipherReference takes the Algorithm of the nearest EncryptionMethod before it; if the
    // read yields no XML, no font is unmasked.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"EncryptionMethod") {
            algorithm = xml.attributes().value("Algorithm").toString();
        } else if (xml.name() == u"CipherReference") {
            const QString path =
                CEpubPackage::ResolveHref(QString(), xml.attributes().value("URI").toString());
            if (!path.isEmpty())
                algorithms.insert(path, algorithm);
        }
    }

    // Failures are cached too (empty family), so a font named by several rules is read and
    // registered once and a rejected one is not retried.
    QHash<QString, QString> loaded;  // font path -> family Qt gave it
    for (const QString& sheet : package.StyleSheets()) {
        const QByteArray css = package.Read(sheet);
        // A plain byte check skips sheets without @font-face before decoding and parsing.
        if (!css.contains("font-face"))
            continue;
        for (const FontFace& face : ParseFontFaces(QString::fromUtf8(css), sheet)) {
            const QString key = face.strFamily.toLower();
            // The first rule for a family name, compared in lower case, wins across all sheets and
            // earlier Load calls.
            if (m_mapFamilies.contains(key))
                continue;
            auto known = loaded.constFind(face.strPath);
            if (known == loaded.cend()) {
                QByteArray bytes = package.Read(face.strPath);
                if (bytes.isEmpty() || bytes.size() > kMaxFontBytes)
                    continue;
                const auto how = algorithms.constFind(face.strPath);
                if (how != algorithms.cend())
                    bytes = Deobfuscate(bytes, how.value(), package.Identifier());
                const int id = QFontDatabase::addApplicationFontFromData(bytes);
                const QStringList families =
                    id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
                if (id >= 0)
                    m_arrIds.append(id);
                known = loaded.insert(face.strPath, families.value(0));
            }
            // Only families Qt accepted are mapped, so Families() never maps a name to an empty
            // family.
            if (!known.value().isEmpty())
                m_mapFamilies.insert(key, known.value());
        }
    }
}

}  // namespace lks::epub
