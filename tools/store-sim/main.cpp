// store-sim: the store's servers on 127.0.0.1 for the demo and for tests.
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "tools/store-sim/StoreSim.h"

namespace {

// Self-pipe that turns SIGINT or SIGTERM into a readable byte; both ends stay -1 until pipe()
// fills them just before the server starts.
int g_stopPipe[2] = {-1, -1};

// Calls only write(), which is async-signal-safe; its result is dropped because a handler has
// nothing useful to do on failure.
void OnSignal(int)
{
    const char c = 0;
    [[maybe_unused]] auto n = write(g_stopPipe[1], &c, 1);
}

void Usage()
{
    std::fprintf(
        stderr,
        "usage: store-sim [--port N] [--catalogue DIR] [--state DIR] [--faults FILE]\n"
        "                 [--log FILE] [--write-interface PATH] [--version V]\n"
        "                 [--interface-version V] [--offer-version V]\n"
        "                 [--offer-interface-version V]\n"
        "       store-sim --port N --interface-only PATH   (write Interface.xml, serve nothing)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    lks::storesim::SSimOptions options;
    QString interfacePath, interfaceOnlyPath, offerVersion, offerInterfaceVersion;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the flag and advances i past it, so the loop does not read it
        // as a flag; false when the flag is last.
        auto value = [&](QString* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == "--port") {
            ok = value(&v);
            // toInt leaves number false for text such as "abc", and the range check turns "--port
            // 70000" into a usage error as well.
            bool number = false;
            options.port = v.toInt(&number);
            ok = ok && number && options.port >= 0 && options.port < 65536;
        } else if (a == "--catalogue") {
            ok = value(&options.catalogueDir);
        } else if (a == "--state") {
            ok = value(&options.stateDir);
        } else if (a == "--faults") {
            ok = value(&options.faultsFile);
        } else if (a == "--log") {
            ok = value(&options.logFile);
        } else if (a == "--write-interface") {
            ok = value(&interfacePath);
        } else if (a == "--interface-only") {
            ok = value(&interfaceOnlyPath);
        } else if (a == "--version") {
            ok = value(&options.version);
        } else if (a == "--interface-version") {
            ok = value(&options.interfaceVersion);
        } else if (a == "--offer-version") {
            ok = value(&offerVersion);
        } else if (a == "--offer-interface-version") {
            ok = value(&offerInterfaceVersion);
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            ok = false;
        }
        // Any unknown flag, missing value or bad port prints usage and exits with 2 before
        // anything has been started.
        if (!ok) {
            Usage();
            return 2;
        }
    }

    // Writes only the file built from the options parsed so far and exits with 0 or 1; no server
    // starts and no signal handlers are set.
    if (!interfaceOnlyPath.isEmpty()) {
        const bool written = lks::text::WriteFileAtomic(
            interfaceOnlyPath, lks::storesim::CStoreSim::InterfaceXmlFor(options), 0644);
        if (!written)
            std::fprintf(stderr, "store-sim: cannot write %s\n",
                         interfaceOnlyPath.toLocal8Bit().constData());
        return written ? 0 : 1;
    }

    // Ignoring SIGPIPE makes a write to a closed connection return an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe(g_stopPipe) != 0)
        return 1;

    lks::storesim::CStoreSim sim;
    QString error;
    if (!sim.Start(options, &error)) {
        std::fprintf(stderr, "store-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    sim.SetOfferedVersions(offerVersion, offerInterfaceVersion);
    if (!interfacePath.isEmpty() && !sim.WriteInterfaceXml(interfacePath, &error)) {
        std::fprintf(stderr, "store-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Ready for a stop request before anyone can know the port: a caller may stop it at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on 127.0.0.1:%d\n", sim.Port());
    for (const auto& account : sim.Catalogue().accounts)
        std::printf("demo account: %s / %s (%s)\n", account.id.toUtf8().constData(),
                    account.password.toUtf8().constData(), account.country.toUtf8().constData());
    // stdout is block-buffered when it is a pipe, so the flush lets a caller reading it see the
    // port at once.
    std::fflush(stdout);

    char c;
    // Loops while read fails, for example when a signal interrupts it with EINTR; a byte from the
    // handler or end of file ends the wait.
    while (read(g_stopPipe[0], &c, 1) < 0) {
    }
    sim.Stop();
    return 0;
}
