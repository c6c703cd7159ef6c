/*
 * Loads and saves the EPUB view settings as a single XML element whose attributes hold the
 * typeface, the size and the background colour. Reading rejects a file that fails to load or has a
 * different root, and replaces a bad size or colour with its default. Writing builds the whole
 * document in memory and then replaces the file atomically.
 */
#include "engines/epub/EpubViewSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include "common/text/IntParse.h"
#include "common/text/Xml.h"
#include "platform/AtomicFile.h"

namespace lks::epub {

bool ReadEpubViewSettings(const QString& path, EpubViewSettings* settings)
{
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    const pugi::xml_node root = doc.Root();
    // Any other root is refused, and *settings is left untouched.
    if (QLatin1String(root.name()) != QLatin1String("epubview"))
        return false;
    // The values are gathered in a fresh struct and copied out only at the end, so every false
    // return leaves the caller's settings unchanged.
    EpubViewSettings v;
    v.strFamily = doc.Attribute(root, "font").trimmed();
    const int scale = lks::text::ToInt(doc.Attribute(root, "size"));
    // A size outside 50–300 becomes 100 rather than being clamped. For example, 320 is read as
    // 100, not 300.
    v.nScale = scale >= 50 && scale <= 300 ? scale : 100;
    const QColor colour = QColor::fromString(doc.Attribute(root, "background").trimmed());
    // rgb() drops any alpha, so the stored colour is always opaque. An unparsable colour gives
    // white.
    v.crBackground = colour.isValid() ? QColor(colour.rgb()) : QColor(Qt::white);
    *settings = v;
    return true;
}

bool WriteEpubViewSettings(const QString& path, const EpubViewSettings& settings)
{
    // The document is built fully in memory first, so the file is only ever replaced whole.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("epubview"));
    xml.writeAttribute(QStringLiteral("font"), settings.strFamily);
    xml.writeAttribute(QStringLiteral("size"), QString::number(settings.nScale));
    // name() writes the colour as #rrggbb, a form that QColor::fromString reads back.
    xml.writeAttribute(QStringLiteral("background"), settings.crBackground.name());
    xml.writeEndElement();
    xml.writeEndDocument();
    // The folder is created first because the atomic write needs it to exist. A failure here shows
    // up as a failed write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return lks::text::WriteFileAtomic(path, bytes);
}

}  // namespace lks::epub
