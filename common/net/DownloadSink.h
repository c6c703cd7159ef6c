#pragma once

#include <QString>

namespace lks::net {

// What a book download changes outside the form: the download-error map, the book's list row,
// its tile and its download.xml entry. The download code implements it; every call comes from
// the downloading thread, so an implementation takes its own locks and reaches windows through
// the GUI bridge.
class CDownloadSink {
public:
    virtual ~CDownloadSink() = default;

    // The download-error map entry of the book.
    virtual void SetDownloadError(const QString& strKey, const QString& strText) = 0;
    // Column 10 of the book's list row: "실패" or "완료".
    virtual void SetRowStatus(const QString& strKey, const QString& strText) = 0;
    // The book's tile: download percent 0, not downloaded, download arrow shown.
    virtual void MarkNotDownloaded(const QString& strKey) = 0;
    // Before the file is written: the tile's waiting step moves on (by 7, below 100).
    virtual void AdvanceWaitingStep(const QString& strKey) = 0;
    // The whole book is on disk: waiting step and download percent 100.
    virtual void SetDownloadComplete(const QString& strKey) = 0;
    // firstDate/lastDate of the download.xml entry and firstDate of the book record
    // ("%04d%02d%02d%02d%02d%02d", local time).
    virtual void SetDownloadDates(const QString& strKey, const QString& strDate) = 0;
    // The book's tile ends its waiting display (strip hidden, its timer stopped, cover shown).
    virtual void EndWaitingDisplay(const QString& strKey) = 0;
    // The same for the tile selected in the application, whichever book it shows.
    virtual void EndSelectedTileWaiting() = 0;
    // Before the downloaded file (strPartFile, complete and flushed) replaces anything: whether
    // it is a whole book of the book's type. A false keeps the old file and fails the download.
    virtual bool IsWholeBook(const QString& strKey, const QString& strPartFile)
    {
        (void)strKey;
        (void)strPartFile;
        return true;
    }
};

}  // namespace lks::net
