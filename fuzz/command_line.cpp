// The reader's command line, one argument a line: whatever it holds, what the launch accepts
// names a book, and the per-book names made from it stay inside their rules.
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/CommandLine.h"

using namespace lks::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList arguments =
        QString::fromUtf8(lksfuzz::Bytes(data, size)).split(QLatin1Char('\n'));
    CMyCommandLineInfo cmd;
    cmd.Parse(arguments);
    if (cmd.contentType < -1 || cmd.contentType > 1)
        std::abort();
    if (!IsLaunchableCommandLine(cmd))
        return 0;
    if (cmd.m_strFileName.isEmpty())
        std::abort();
    const QString mutex = BookMutexName(cmd.stackNo, cmd.ebFileNo, cmd.m_strFileName);
    if (mutex.isEmpty())
        std::abort();
    if (!cmd.stackNo.isEmpty() && !(IsBookNumber(cmd.stackNo) && IsBookNumber(cmd.ebFileNo)))
        std::abort();  // library numbers go into file names and requests
    if (!IpdPathOf(cmd.m_strFileName).endsWith(QStringLiteral(".ipd")))
        std::abort();
    ReaderWindowTitle(cmd.ebName);
    return 0;
}
