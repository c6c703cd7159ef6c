#pragma once

#include <QColor>
#include <QString>

namespace lks::epub {

// What the user chose in the EPUB view's settings dialog, kept per account:
// <epubview font="..." size="120" background="#fbf4e4"/> (UTF-8).
struct EpubViewSettings {
    QString strFamily;  // empty: the book font
    int nScale = 100;   // text size, percent
    QColor crBackground = Qt::white;
    bool operator==(const EpubViewSettings&) const = default;
};

// False when the file is missing or not such a file; values out of range fall back to defaults.
bool ReadEpubViewSettings(const QString& path, EpubViewSettings* settings);
// Replaces the file atomically (making its folder when missing).
bool WriteEpubViewSettings(const QString& path, const EpubViewSettings& settings);

}  // namespace lks::epub
