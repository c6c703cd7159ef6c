#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/FileStamp.h"

namespace lks::platform {

// A file opened on a thread of its own while the program starts, for the window that opens the
// same file a moment later: it takes the result only when the file is the one started with,
// unchanged since (path, device and inode, size, time of change), and the taker's own checks
// agree; otherwise the work is dropped and the window opens the file itself. One file at a
// time. T is what opening makes (a document).
template <class T>
class COpenAhead {
public:
    // Opens a file; bStop asks it to end early (what it made so far is still taken).
    using OpenFn =
        std::function<std::shared_ptr<T>(const QString& path, const std::atomic<bool>& bStop)>;

    ~COpenAhead() { Drop(); }

    // Starts the work for a file; work started earlier is dropped.
    void Start(const QString& strFile, OpenFn fnOpen)
    {
        std::shared_ptr<T> old;
        std::lock_guard lock(m_cs);
        old = EndWork();
        m_bStop = false;
        m_strPath = CleanPath(strFile);
        // Stamped before it is opened: a change after this is seen when the file is taken.
        m_stamp = FileStampOf(m_strPath);
        m_bPending = true;
        m_thread = std::thread([this, path = m_strPath, fn = std::move(fnOpen)] {
            m_pResult = fn(path, m_bStop);  // read once the thread is joined
        });
    }
    // What the work made, when it is this file as described above and bSame (the taker's own
    // checks, after the work has ended) agrees; null otherwise. Either way the work is over.
    std::shared_ptr<T> Take(const QString& strFile, const std::function<bool()>& fnSame = {})
    {
        std::shared_ptr<T> result;
        bool bSame = false;
        {
            std::lock_guard lock(m_cs);
            if (!m_bPending)
                return nullptr;
            result = EndWork();
            bSame = result && CleanPath(strFile) == m_strPath &&
                    FileStampOf(m_strPath) == m_stamp && (!fnSame || fnSame());
        }
        return bSame ? result : nullptr;  // what is not taken is dropped here
    }
    // Ends and forgets the work.
    void Drop()
    {
        std::shared_ptr<T> old;
        std::lock_guard lock(m_cs);
        old = EndWork();
    }
    bool Pending() const
    {
        std::lock_guard lock(m_cs);
        return m_bPending;
    }

private:
    static QString CleanPath(const QString& strFile)
    {
        return strFile.isEmpty() ? QString()
                                 : QDir::cleanPath(QFileInfo(strFile).absoluteFilePath());
    }
    // Called with m_cs held: ends the thread and hands over what it made.
    std::shared_ptr<T> EndWork()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        m_bPending = false;
        return std::move(m_pResult);
    }

    mutable std::mutex m_cs;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    QString m_strPath;
    SFileStamp m_stamp;
    std::shared_ptr<T> m_pResult;
    bool m_bPending = false;
};

}  // namespace lks::platform
