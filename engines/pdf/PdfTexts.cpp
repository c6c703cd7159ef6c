/*
 * Gives the control's texts: a built-in English table, overridden by what a language file
 * supplies. Load replaces the overrides only after the file parses with the expected root, and
 * keeps only ids the defaults have. Get prefers a non-empty loaded text, then the default, then an
 * empty string for an unknown id.
 */
#include "engines/pdf/PdfTexts.h"

#include "common/text/Xml.h"

namespace lks::pdf {

const std::map<QString, QString>& CPdfTexts::Defaults()
{
    static const std::map<QString, QString> texts = {
        {QStringLiteral("menu.copy"), QStringLiteral("Copy")},
        {QStringLiteral("menu.hand"), QStringLiteral("Hand Tool")},
        {QStringLiteral("menu.select"), QStringLiteral("Select Text Tool")},
        {QStringLiteral("menu.fitwidth"), QStringLiteral("Fit Width")},
        {QStringLiteral("menu.fitpage"), QStringLiteral("Fit Page")},
        {QStringLiteral("menu.rotate"), QStringLiteral("Rotate Clockwise")},
        {QStringLiteral("msg.pagefailed"), QStringLiteral("This page cannot be shown.")},
        {QStringLiteral("note.placeholder"), QStringLiteral("Type the note here.")},
    };
    return texts;
}

bool CPdfTexts::Load(const QString& file)
{
    lks::text::CXmlDoc doc;
    if (!doc.LoadFile(file) || QLatin1String(doc.Root().name()) != QLatin1String("language"))
        return false;
    std::map<QString, QString> loaded;
    for (pugi::xml_node n = doc.Root().child("text"); n; n = n.next_sibling("text")) {
        const QString id = doc.Attribute(n, "id");
        // Ids missing from the defaults are dropped. With a duplicate id, the later element wins.
        if (Defaults().count(id))  // only texts the control has
            loaded[id] = doc.Text(n);
    }
    // This replaces earlier overrides entirely, so ids absent from the new file fall back to the
    // defaults.
    m_map = std::move(loaded);
    return true;
}

QString CPdfTexts::Get(const QString& id) const
{
    // A text left empty in the file falls back to the default.
    if (const auto it = m_map.find(id); it != m_map.end() && !it->second.isEmpty())
        return it->second;
    const auto def = Defaults().find(id);
    return def == Defaults().end() ? QString() : def->second;
}

}  // namespace lks::pdf
