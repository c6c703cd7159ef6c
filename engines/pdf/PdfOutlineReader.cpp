#include "engines/pdf/PdfOutlineReader.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>

namespace lks::pdf {

namespace {
constexpr int kMaxEntries = 100000;
constexpr int kMaxDepth = 64;
constexpr int kMaxTitle = 4096;

// QtPdf's outline model warns for every entry whose destination has no explicit position,
// which is most of them; keep those out of the program's log.
QLoggingCategory::CategoryFilter g_pfnPreviousFilter = nullptr;
void BookmarkFilter(QLoggingCategory* category)
{
    if (g_pfnPreviousFilter)
        g_pfnPreviousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.pdf.bookmarks") == 0)
        category->setEnabled(QtWarningMsg, false);
}
void SilenceBookmarkWarnings()
{
    static const bool bInstalled = [] {
        g_pfnPreviousFilter = QLoggingCategory::installFilter(BookmarkFilter);
        return true;
    }();
    (void)bInstalled;
}

// Threads inside QtPdf, and forks waiting for them to leave (a waiting fork keeps new ones out).
std::mutex g_csUse;
std::condition_variable g_cvUse;
int g_nUsers = 0;
int g_nForksWaiting = 0;
bool g_bForking = false;

pid_t ForkWithQtPdfIdle()
{
    {
        std::unique_lock lock(g_csUse);
        ++g_nForksWaiting;
        g_cvUse.wait(lock, [] { return g_nUsers == 0 && !g_bForking; });
        --g_nForksWaiting;
        g_bForking = true;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        return pid;  // the child never touches the gate
    {
        std::lock_guard lock(g_csUse);
        g_bForking = false;
    }
    g_cvUse.notify_all();
    return pid;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace

CQtPdfUse::CQtPdfUse()
{
    std::unique_lock lock(g_csUse);
    g_cvUse.wait(lock, [] { return g_nForksWaiting == 0 && !g_bForking; });
    ++g_nUsers;
}

CQtPdfUse::~CQtPdfUse()
{
    {
        std::lock_guard lock(g_csUse);
        --g_nUsers;
    }
    g_cvUse.notify_all();
}

std::vector<PdfOutlineItem> ReadOutline(QPdfDocument* pDoc)
{
    std::vector<PdfOutlineItem> out;
    if (!pDoc)
        return out;
    SilenceBookmarkWarnings();
    QPdfBookmarkModel model;
    model.setDocument(pDoc);
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        if (depth >= kMaxDepth)
            return;
        const int rows = model.rowCount(parent);
        for (int row = 0; row < rows && int(out.size()) < kMaxEntries; ++row) {
            const QModelIndex idx = model.index(row, 0, parent);
            PdfOutlineItem item;
            item.nDepth = depth;
            item.strTitle =
                model.data(idx, int(QPdfBookmarkModel::Role::Title)).toString().left(kMaxTitle);
            item.nPage = model.data(idx, int(QPdfBookmarkModel::Role::Page)).toInt();
            out.push_back(item);
            walk(idx, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return out;
}

std::vector<PdfOutlineItem> ReadOutlineIsolated(QPdfDocument* pDoc, int nTimeoutMs)
{
    if (!pDoc)
        return {};
    SilenceBookmarkWarnings();
    // Close-on-exec: a program started meanwhile by another thread must not hold the write end,
    // or the end of the child's output would not be seen until that program ends.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ForkWithQtPdfIdle();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        // Child: read, send as (depth, page, length, UTF-16 title) records, and leave at once
        // without running any of the parent's exit handlers.
        // Nothing may unwind out of here into the parent's code.
        ::close(fds[0]);
        try {
            for (const PdfOutlineItem& item : ReadOutline(pDoc)) {
                const qint32 head[3] = {item.nDepth, item.nPage, qint32(item.strTitle.size())};
                if (!WriteAll(fds[1], head, sizeof head) ||
                    !WriteAll(fds[1], item.strTitle.utf16(), size_t(item.strTitle.size()) * 2))
                    ::_exit(1);
            }
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    bool bDone = false;
    while (!bDone) {
        const qint64 left = nTimeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[65536];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            bDone = n == 0;
        else
            data.append(buf, n);
        if (!bDone && n <= 0)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    if (!bDone)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!bDone || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};

    std::vector<PdfOutlineItem> out;
    qsizetype pos = 0;
    while (pos + 12 <= data.size() && int(out.size()) < kMaxEntries) {
        qint32 head[3];
        memcpy(head, data.constData() + pos, sizeof head);
        pos += 12;
        if (head[2] < 0 || head[2] > kMaxTitle || pos + qsizetype(head[2]) * 2 > data.size())
            return {};
        PdfOutlineItem item;
        item.nDepth = head[0];
        item.nPage = head[1];
        item.strTitle = QString(reinterpret_cast<const QChar*>(data.constData() + pos), head[2]);
        pos += qsizetype(head[2]) * 2;
        // Depth may grow by one step at a time only.
        const int maxDepth = out.empty() ? 0 : out.back().nDepth + 1;
        if (item.nDepth < 0 || item.nDepth > maxDepth)
            return {};
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace lks::pdf
