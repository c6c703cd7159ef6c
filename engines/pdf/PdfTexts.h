#pragma once

#include <QString>
#include <map>

namespace lks::pdf {

// The PDF control's own texts (its context menu and the messages it draws). Built in are
// English texts; a language file replaces those it names:
//   <language><text id="menu.copy">...</text>...</language>
class CPdfTexts {
public:
    // False when the file cannot be read as such a file; the texts then stay as they were.
    bool Load(const QString& file);
    QString Get(const QString& id) const;
    // Every id the control uses.
    static const std::map<QString, QString>& Defaults();

private:
    std::map<QString, QString> m_map;
};

}  // namespace lks::pdf
