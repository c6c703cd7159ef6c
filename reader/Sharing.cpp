/*
 * Builds the address a selected text is sent to and the host it goes to. ShareAddress
 * percent-encodes the text and appends it to a path for each target. ShareHost takes the host from
 * the registry or falls back to a built-in default.
 */
#include "reader/Sharing.h"

#include "common/net/URLEncode.h"
#include "common/text/Cp949.h"
#include "platform/Registry.h"

namespace lks::reader {

namespace {

QString Encoded(const QByteArray& bytes)
{
    return QString::fromLatin1(lks::net::CURLEncode().Encode(bytes));
}

}  // namespace

QString ShareAddress(ShareTarget target, const QString& base, const QString& text,
                     const QString& ebFileNo, bool bLibraryBook)
{
    // The CP949 bytes and their encoding are computed once and reused by every target except the
    // dictionary.
    const QByteArray ansi = lks::text::ToCp949(text);
    const QString q = Encoded(ansi);
    switch (target) {
        case ShareTarget::Sns:
            // A local file sends the literal 0 instead of an encoded file number.
            return base + QStringLiteral("&ebFileNo=") +
                   (bLibraryBook ? Encoded(lks::text::ToCp949(ebFileNo)) : QStringLiteral("0")) +
                   QStringLiteral("&text=") + q;
        case ShareTarget::Dictionary:
            // ANSI first, as every other text leaves the program, then UTF-8 for this page.
            return base + QStringLiteral("/search.do?q=") +
                   Encoded(lks::text::FromCp949(ansi.constData(), ansi.size()).toUtf8());
        case ShareTarget::WebSearch:
            return base + QStringLiteral("/search?w=tot&t__nil_searchbox=btn&sug=&q=") + q;
        case ShareTarget::SearchEngine:
            // The same encoded text goes into both q and oq.
            return base + QStringLiteral("/#sclient=psy-ab&hl=ko&newwindow=1&source=hp&q=") + q +
                   QStringLiteral("&pbx=1&oq=") + q;
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

QString ShareHost(ShareTarget target)
{
    const char* name = nullptr;
    QString fallback;
    switch (target) {
        case ShareTarget::Dictionary:
            name = "DictionaryUrl";
            fallback = QStringLiteral("https://dic.daum.net");
            break;
        case ShareTarget::WebSearch:
            name = "PortalSearchUrl";
            fallback = QStringLiteral("https://search.daum.net");
            break;
        case ShareTarget::SearchEngine:
            name = "SearchEngineUrl";
            fallback = QStringLiteral("https://www.google.com");
            break;
        case ShareTarget::Sns:
            return QString();
    }
    QString value;
    if (lks::platform::RegQueryString(QString::fromLatin1(lks::platform::kProductKey),
                                      QString::fromLatin1(name), &value) &&
        !value.trimmed().isEmpty()) {
        // Trailing slashes are cut so the paths above, which begin with a slash, do not double it:
        // a value of host// becomes host. A blank or missing value falls back to the default.
        value = value.trimmed();
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        return value;
    }
    return fallback;
}

}  // namespace lks::reader
