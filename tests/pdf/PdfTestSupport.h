#pragma once

#include <QString>
#include <memory>

#include "engines/pdf/OrvexPDFSDK.h"

namespace pdftest {

// A folder for this test's files, removed when the process ends.
QString TempDir();
// The three-page fixture with the nested outline (see PdfFixtures.h), made once per process.
QString StandardFixture();
// A plain book of n pages.
QString BookFixture(int nPages);
// The demo catalogue's file, or an empty text when the catalogue has not been generated.
QString CatalogueFile(const QString& name);

// An engine in a shown 800 x 600 window, as the reader hosts it.
std::unique_ptr<lks::pdf::COrvexPDFSDK> MakeView(int w = 800, int h = 600);
// Paints the viewport now, with every queued render finished, and returns the picture.
QImage Snapshot(lks::pdf::COrvexPDFSDK& view);
// Darkness (0 white .. 255 black) of the darkest pixel around a viewport point.
int DarkestAround(const QImage& img, QPoint at, int radius = 2);

}  // namespace pdftest
