#include "common/text/Cp949.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace lks::text {

namespace {

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

// One converter pair per thread: iconv_t keeps state and must not be shared between threads.
struct Converters {
    iconv_t toCp949 = iconv_open("CP949", "UTF-8");
    iconv_t fromCp949 = iconv_open("UTF-8", "CP949");
    ~Converters()
    {
        if (toCp949 != kInvalid)
            iconv_close(toCp949);
        if (fromCp949 != kInvalid)
            iconv_close(fromCp949);
    }
};

Converters& ThreadConverters()
{
    thread_local Converters converters;
    return converters;
}

bool IsAscii(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence that starts with lead (at least 1, so a bad byte is skipped).
int Utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Runs cd over in; onBad is called at a byte iconv cannot convert (or an incomplete end), writes
// its replacement into out and returns how many input bytes to skip.
template <typename OnBad>
QByteArray Convert(iconv_t cd, const QByteArray& in, qsizetype outFactor, OnBad onBad)
{
    QByteArray out;
    out.resize(in.size() * outFactor + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    qsizetype used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = static_cast<size_t>(out.size() - used);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = outPtr - out.data();
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ or EINVAL: replace what cannot be converted and go on after it.
        QByteArray replacement;
        const qsizetype skip = std::min<qsizetype>(
            onBad(reinterpret_cast<const unsigned char*>(inPtr), inLeft, &replacement),
            static_cast<qsizetype>(inLeft));
        if (out.size() - used < replacement.size() + 16)
            out.resize(out.size() * 2 + replacement.size() + 16);
        memcpy(out.data() + used, replacement.constData(), replacement.size());
        used += replacement.size();
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

// Every two-byte CP949 character (lead 0x81-0xFE, trail 0x41-0xFE), decoded once through
// iconv; 0 where iconv refuses the pair. Text that holds anything else goes through iconv.
constexpr int kTrailFirst = 0x41;
constexpr int kTrailCount = 0xFE - kTrailFirst + 1;

const char16_t* PairTable()
{
    static char16_t table[126 * kTrailCount];
    static std::once_flag once;
    std::call_once(once, [] {
        const iconv_t cd = iconv_open("UTF-16LE", "CP949");
        if (cd == kInvalid)
            return;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = kTrailFirst; trail <= 0xFE; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char16_t out[4] = {};
                char* inPtr = in;
                size_t inLeft = 2;
                char* outPtr = reinterpret_cast<char*>(out);
                size_t outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                    inLeft == 0 && outLeft == sizeof out - 2)
                    table[(lead - 0x81) * kTrailCount + trail - kTrailFirst] = out[0];
            }
        }
        iconv_close(cd);
    });
    return table;
}

QString FromCp949ViaIconv(const QByteArray& bytes)
{
    const iconv_t cd = ThreadConverters().fromCp949;
    if (cd == kInvalid)
        return QString::fromLatin1(bytes);
    // A bad pair is replaced as a whole, but an ASCII byte after a bad lead byte is kept:
    // it is most likely markup or text of its own.
    const QByteArray utf8 =
        Convert(cd, bytes, 3, [](const unsigned char* p, size_t left, QByteArray* replacement) {
            *replacement = "\xEF\xBF\xBD";
            if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x80 && p[1] <= 0xFE)
                return qsizetype(2);
            return qsizetype(1);
        });
    return QString::fromUtf8(utf8);
}

}  // namespace

QString FromCp949(const char* bytes, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < size && p[i] < 0x80) ++i;
    if (i == size)
        return QString::fromLatin1(bytes, size);
    // Table lookups for well-formed text; anything else is converted by iconv as a whole.
    const char16_t* table = PairTable();
    QString out(size, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < i; ++k) *o++ = p[k];
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        const unsigned char t = i + 1 < size ? p[i + 1] : 0;
        const char16_t u = c >= 0x81 && c <= 0xFE && t >= kTrailFirst && t <= 0xFE
                               ? table[(c - 0x81) * kTrailCount + t - kTrailFirst]
                               : 0;
        if (!u)
            return FromCp949ViaIconv(QByteArray(bytes, size));
        *o++ = u;
        i += 2;
    }
    out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
    return out;
}

QByteArray ToCp949(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (IsAscii(utf8.constData(), utf8.size()))
        return utf8;
    const iconv_t cd = ThreadConverters().toCp949;
    if (cd == kInvalid)
        return QByteArray(text.size(), '?');
    // A character outside CP949 becomes one "?"; the rest of the text converts in bulk.
    return Convert(cd, utf8, 2, [](const unsigned char* p, size_t left, QByteArray* replacement) {
        *replacement = "?";
        return static_cast<qsizetype>(Utf8Length(p[0]));
    });
}

QString FromCp949(const QByteArray& bytes)
{
    return FromCp949(bytes.constData(), bytes.size());
}

bool FitsCp949(const QString& text)
{
    return FromCp949(ToCp949(text)) == text;
}

// Each character converts on its own (the code page has no state): from a table filled as
// characters are first met, instead of a conversion call per text.
void AppendCp949(const QString& text, QByteArray* out)
{
    // 0: not met yet; else the byte count in the top byte and the bytes below it.
    thread_local std::vector<quint32> table(65536, 0);
    const qsizetype start = out->size();
    // At most two bytes a character, written in place: no check per byte.
    out->resize(start + 2 * text.size());
    char* p = out->data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            *p++ = char(u);
            continue;
        }
        quint32 entry = c.isSurrogate() ? 0xFFFFFFFF : table[u];
        if (entry == 0) {
            const QByteArray one = ToCp949(QString(c));
            entry = one.isEmpty() || one.size() > 2
                        ? 0xFFFFFFFF
                        : quint32(one.size()) << 24 | quint32(uchar(one[0])) << 8 |
                              (one.size() > 1 ? quint32(uchar(one[1])) : 0);
            table[u] = entry;
        }
        if (entry == 0xFFFFFFFF) {
            // Beyond the table (a pair of surrogates): the whole text in one call.
            out->truncate(start);
            out->append(ToCp949(text));
            return;
        }
        *p++ = char((entry >> 8) & 0xFF);
        if ((entry >> 24) > 1)
            *p++ = char(entry & 0xFF);
    }
    out->truncate(p - out->constData());
}

}  // namespace lks::text
