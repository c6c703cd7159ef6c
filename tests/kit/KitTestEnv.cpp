// Every kit test starts from the same state whatever ran before it in this process: the pointer
// away from every window, no kit hooks installed, no top-level window left over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "common/controls/KitHooks.h"

namespace {

class KitTestReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { Reset(); }
    void OnTestEnd(const testing::TestInfo&) override { Reset(); }

    static void Reset()
    {
        if (!qApp)
            return;
        lks::kit::SetKitHooks(nullptr);
        QCursor::setPos(QPoint(-5000, -5000));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
        QApplication::processEvents();
    }
};

const bool g_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new KitTestReset);
    return true;
}();

}  // namespace
