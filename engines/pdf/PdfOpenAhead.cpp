#include "engines/pdf/PdfOpenAhead.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <mutex>
#include <thread>

namespace lks::pdf {

namespace {

// What tells a file apart from another one, or from itself changed.
struct FileStamp {
    bool bValid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp& o) const
    {
        return bValid && o.bValid && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileStamp StampOf(const QString& strPath)
{
    FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(strPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.bValid = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

QString CleanPath(const QString& strFile)
{
    return strFile.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(strFile).absoluteFilePath());
}

struct Work {
    std::mutex cs;  // the fields below; the thread writes pDoc only
    std::thread thread;
    std::atomic<bool> bStop{false};
    QString strPath;
    QString strCjkFont;
    FileStamp stamp;
    std::shared_ptr<CPdfDocument> pDoc;
    bool bPending = false;
};

Work& TheWork()
{
    static Work w;
    return w;
}

// Called with the work's lock held: ends the thread and hands over what it made.
std::shared_ptr<CPdfDocument> EndWork(Work& w)
{
    w.bStop = true;
    if (w.thread.joinable())
        w.thread.join();
    w.bPending = false;
    return std::move(w.pDoc);
}

}  // namespace

void CPdfOpenAhead::Start(const QString& strFile)
{
    Work& w = TheWork();
    std::shared_ptr<CPdfDocument> old;
    std::lock_guard lock(w.cs);
    old = EndWork(w);
    w.bStop = false;
    w.strPath = CleanPath(strFile);
    w.strCjkFont = CPdfDocument::CjkFontFile();
    // Stamped before it is opened: a change after this is seen when the view comes to take it.
    w.stamp = StampOf(w.strPath);
    w.bPending = true;
    w.thread = std::thread([&w, path = w.strPath] {
        auto doc = CPdfDocument::Open(path, QString());
        if (doc) {
            doc->PreparePage(0);
            // The other pages' sizes too, while there is time: the view then needs no worker
            // for them.
            doc->ReadPageSizes(&w.bStop);
        }
        w.pDoc = std::move(doc);  // read once the thread is joined
    });
}

std::shared_ptr<CPdfDocument> CPdfOpenAhead::Take(const QString& strFile,
                                                  const QString& strPassword)
{
    Work& w = TheWork();
    std::shared_ptr<CPdfDocument> doc;
    bool bSame = false;
    {
        std::lock_guard lock(w.cs);
        if (!w.bPending)
            return nullptr;
        doc = EndWork(w);
        bSame = doc && strPassword.isEmpty() && CleanPath(strFile) == w.strPath &&
                CPdfDocument::CjkFontFile() == w.strCjkFont && StampOf(w.strPath) == w.stamp;
    }
    if (!bSame)
        return nullptr;  // the document made ahead closes here
    doc->AdoptOnThisThread();
    return doc;
}

void CPdfOpenAhead::Drop()
{
    Work& w = TheWork();
    std::shared_ptr<CPdfDocument> doc;
    std::lock_guard lock(w.cs);
    doc = EndWork(w);
}

bool CPdfOpenAhead::Pending()
{
    Work& w = TheWork();
    std::lock_guard lock(w.cs);
    return w.bPending;
}

}  // namespace lks::pdf
