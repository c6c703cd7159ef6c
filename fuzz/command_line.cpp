// Both command lines, one argument a line. The reader's: whatever it holds, what the launch
// accepts names a book, and the per-book names made from it stay inside their rules. The
// uninstall tool's: one switch compared exactly; anything else is refused with its exit code
// before the tool does anything (accepted switches do real work and are not run here).
#include <cstdlib>

#include "FuzzSupport.h"
#include "reader/CommandLine.h"
#include "uninstall/UninstallTool.h"

using namespace lks::reader;

namespace {

void UninstallToolArguments(const QStringList& arguments)
{
    using namespace lks::uninstall;
    const QString first = arguments.value(0);
    if (first == QLatin1String(kDeleteFileSwitch) || first == QLatin1String(kImageFileSwitch) ||
        first == QLatin1String("--help"))
        return;
    int prints = 0, boxes = 0;
    CUninstallTool tool([&](const QString&) { ++prints; }, [&](const QString&) { ++boxes; });
    if (tool.Run(arguments) != kExitBadArgument || prints != 0 || boxes != 1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList arguments =
        QString::fromUtf8(lksfuzz::Bytes(data, size)).split(QLatin1Char('\n'));
    UninstallToolArguments(arguments);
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
