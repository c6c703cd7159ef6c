#pragma once

#include <QStringList>
#include <functional>
#include <memory>

namespace lks::platform {
class CNamedMutex;
}

namespace lks::reader {

class CLarkspireTessalyManagerDlg;
class CReaderMsgBox;
class CViewCtrlDlg;

// Called first thing, before Qt starts: a PDF book named on the command line is opened and its
// first page interpreted on a thread meanwhile; the book view takes that work when it opens the
// same file (see lks::pdf::CPdfOpenAhead); an EPUB book's package likewise
// (lks::epub::CEpubOpenAhead).
void StartOpeningBookAhead(const QStringList& arguments);
// Ends that work if nothing took it (before the program ends).
void EndOpeningBookAhead();

// The reader's application object: parses the command line, takes the per-book mutex, makes
// the book view and runs the main window while the process lives.
class CLarkspireTessalyManagerApp {
public:
    CLarkspireTessalyManagerApp();
    ~CLarkspireTessalyManagerApp();

    // Runs the program for these arguments (without the program name); the exit code.
    int Run(const QStringList& arguments);

    // Called once the book view is made, before the first window that draws text.
    std::function<void()> m_fnBeforeText;
    CLarkspireTessalyManagerDlg* m_pMainDlg = nullptr;
    CViewCtrlDlg* m_pViewCtrlDlg = nullptr;
    // The skinned message box, made once at start-up; the reader's messages go through the
    // standard boxes.
    std::unique_ptr<CReaderMsgBox> m_pMsgBox;
    std::unique_ptr<lks::platform::CNamedMutex> m_pBookMutex;
};

}  // namespace lks::reader
