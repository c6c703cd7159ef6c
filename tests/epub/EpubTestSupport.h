#pragma once

#include <QString>
#include <QTemporaryDir>

#include "engines/epub/harness/TestBook.h"

namespace epubtest {

// Books written into a temporary folder for one test.
class Books {
public:
    Books();
    QString Dir() const { return m_dir.path(); }
    QString Epub3();
    QString Epub2();
    QString Write(const QString& name, const QVector<lks::epub::testbook::Entry>& entries);
    QString Damaged();     // not a zip at all
    QString Truncated();   // a real book cut in half
    QString MissingOpf();  // container.xml names a package document that is not there
    QString Hostile();     // entries and references that climb out of the book
    QString Ipd(const QString& name = "book.ipd") const { return Dir() + "/" + name; }

private:
    QTemporaryDir m_dir;
};

// The demo catalogue's EPUB, or empty when it has not been generated.
QString CatalogueBook(const QString& name);

// Waits (processing events) until done() or the time-out; generous for a loaded machine.
bool WaitUntil(const std::function<bool()>& done, int ms = 30000);

}  // namespace epubtest
