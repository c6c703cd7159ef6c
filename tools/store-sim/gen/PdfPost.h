#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace lks::storesim {

struct SOutlineItem {
    QString title;
    int page = 0;  // 0-based
    std::vector<SOutlineItem> children;
};

// Adds an outline tree and /Rotate values to a PDF that QPdfWriter wrote (classic xref table),
// as an incremental update. Returns false when the file does not have the expected shape.
bool AddOutlineAndRotation(QByteArray* pdf, const std::vector<SOutlineItem>& outline,
                           const std::vector<std::pair<int, int>>& rotations, QString* error);

// Replaces the creation date's digits with a fixed stamp of the same length, so that generated
// files are the same on every build (offsets stay valid).
void FixPdfDates(QByteArray* pdf);

}  // namespace lks::storesim
