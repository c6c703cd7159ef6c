#pragma once

#include <QByteArray>
#include <QString>

namespace lks::platform {

// Lock files are "<runtime folder>/<prefix><hash>.lock".
inline constexpr const char* kMutexFilePrefix = "lks-mutex-";

// A named mutex across processes: flock on a lock file in the runtime folder whose name is a
// hash of the mutex name. The kernel drops it when the holder dies (like an abandoned mutex).
// The holder removes the file when it lets go; a killed holder's file is removed by the next.
class CNamedMutex {
public:
    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Takes the mutex. False when another process (or another object) holds it; then
    // AlreadyExists() is true.
    bool Create(const QString& name);
    bool AlreadyExists() const { return m_bAlreadyExists; }
    bool IsOwned() const { return m_nFd >= 0; }
    void Release();

private:
    int m_nFd = -1;
    QByteArray m_path;  // the lock file, while held
    bool m_bAlreadyExists = false;
};

}  // namespace lks::platform
