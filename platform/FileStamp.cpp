/*
 * Fills an SFileStamp from stat, which follows links; a failed stat or a non-regular file returns
 * it invalid, with zero fields.
 */
#include "platform/FileStamp.h"

#include <QFile>

namespace lks::platform {

SFileStamp FileStampOf(const QString& path)
{
    SFileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.bValid = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

}  // namespace lks::platform
