#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace lks::net {
class CHttpForm;
}

namespace lks::uninstall {

inline constexpr const char* kProgramName = "LKSUninstallProc";
inline constexpr const char* kDeleteFileSwitch = "LKSDeleteFile";
inline constexpr const char* kImageFileSwitch = "LKSImageFile";

// Exit codes: the removal script tells the outcomes apart by them.
enum ExitCode : int {
    kExitOk = 0,
    kExitBadArgument = 2,
    kExitDeregisterFailed = 3,
    kExitDeleteFailed = 4,
    kExitDeregisterAndDeleteFailed = 5,
};

// The text --help prints (exit codes included).
QString HelpText();

// Text for the console in the encoding of the locale's character set (nl_langinfo(CODESET)):
// UTF-8 as it is, the Korean sets as CP949, others through iconv with "?" for what they lack.
// The plain C locale ("ANSI_X3.4-1968") has no Korean: it gets UTF-8.
QByteArray EncodeForConsole(const QString& text, const QByteArray& codeset);

// The program's one pass. Console lines and message boxes go through the two functions given,
// so tests can watch them; the program itself writes to stdout and shows boxes or, without a
// display, writes the box text to stderr.
class CUninstallTool {
public:
    using PrintFn = std::function<void(const QString& text)>;
    using BoxFn = std::function<void(const QString& text)>;

    CUninstallTool(PrintFn print, BoxFn box);

    // args: the command line without the program name. Returns the exit code.
    int Run(const QStringList& args);

    // Localsettings.xml of the data folder: memberNo, userID and country, read in that order;
    // true only when all three elements are there (texts read before a missing one stay set).
    bool ReadLocalSettings();
    // The address of PCVIEWER_0043 of the country's group ("LKS" for "LKS", else "USA").
    QString ReadInterfaceUrl(const QString& path) const;
    void ReadInstallDir();
    void ReadPuid();
    // True when the reply counts as success: ebook-response/result with resultCode "200" or
    // no resultCode at all.
    static bool ParseResultCode(const QByteArray& reply);
    // Sends the deregistration of this PC's device id for the member number to address.
    bool DeregisterDevice(const QString& address) const;
    // The port the deregistration request uses for address (the scheme's own without one).
    static int DeregistrationPort(const QString& address);
    // Deletes folder with everything in it, only inside root, walked down from root without
    // following a link; an entry that cannot go does not stop the walk. True when everything
    // went, also when there was nothing to delete.
    static bool DeleteTree(const QString& folder, const QString& root);
    // What the programs leave in the system root besides the data folder: the registry's lock
    // file, unheld mutex files in <root>/run, and run/ and ProgramData/ once they are empty.
    static void RemoveLeftovers(const QString& root);

    QString m_strUserId;
    QString m_strMemberNo;
    QString m_strPuid;
    QString m_strCountry;
    QString m_strDataDir;
    QString m_strInstallDir;

private:
    static std::unique_ptr<lks::net::CHttpForm> NewDeregistrationForm(const QString& address);
    void CloseRunningPrograms() const;
    // Both return true on success.
    bool DeregisterForDelete();
    bool DeleteUserCovers(const QString& root);

    PrintFn m_pfnPrint;
    BoxFn m_pfnBox;
};

}  // namespace lks::uninstall
