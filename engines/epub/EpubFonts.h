#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace lks::epub {

class CEpubPackage;

// One @font-face rule of a style sheet: the family it names and the font entry it points at.
struct FontFace {
    QString strFamily;  // as the sheet writes it, unquoted
    QString strPath;    // zip path of the font
};

// The @font-face rules of a sheet found at sheetPath (sources resolved against it; only
// entries of the book, never local() or web fonts).
QVector<FontFace> ParseFontFaces(const QString& css, const QString& sheetPath);

// Undoes the font obfuscation EPUB allows: "http://www.idpf.org/2008/embedding" XORs the first
// 1040 bytes with the SHA-1 of the book's unique identifier (white space removed);
// "http://ns.adobe.com/pdf/enc#RC" XORs the first 1024 bytes with the 16 bytes of its UUID.
// Other algorithms leave the bytes as they are.
QByteArray Deobfuscate(const QByteArray& font, const QString& algorithm, const QString& identifier);

// Registers the fonts built into the PDF library (Noto, one per script, symbols and emoji) with
// the application once, so that text in a script no system font covers is drawn the way the
// PDF engine draws it instead of as boxes. Returns the families registered. Any thread.
QStringList RegisterBuiltinFallbackFonts();

// Whether the built-in fonts are registered in this process yet.
bool BuiltinFallbackFontsRegistered();

// Whether text holds a character that `font` lacks, outside the scripts the system's own fonts
// cover here (Latin, Greek, Cyrillic, Hangul and the common punctuation).
bool TextNeedsBuiltinFonts(QStringView text, const QFont& font);

// Registers the built-in fonts when text needs them and they are not registered yet (their
// registration is costly: only books that use them pay for it). True when it registered them
// now: a layout of the text made before is to be redone. Any thread.
bool EnsureBuiltinFontsFor(QStringView text, const QFont& font);

// The book's embedded fonts, registered with the application for as long as the book is open.
// Maps each family name the book's sheets use (lower case) to the family Qt knows it by.
class CEpubFonts {
public:
    CEpubFonts() = default;
    ~CEpubFonts();
    CEpubFonts(const CEpubFonts&) = delete;
    CEpubFonts& operator=(const CEpubFonts&) = delete;

    void Load(const CEpubPackage& package);
    const QHash<QString, QString>& Families() const { return m_mapFamilies; }

private:
    QHash<QString, QString> m_mapFamilies;
    QVector<int> m_arrIds;
};

}  // namespace lks::epub
