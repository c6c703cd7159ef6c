// Every kit test starts from the same state whatever ran before it in this process: the pointer
// away from every window with no button held, no kit hooks installed, no top-level window left
// over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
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
        // A button a test left down (its release went to a window that had gone) is let go.
        const Qt::MouseButtons held = QGuiApplication::mouseButtons();
        if (held != Qt::NoButton) {
            QWidget sink;
            sink.resize(10, 10);
            sink.show();
            for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
                if (held & b)
                    QTest::mouseRelease(&sink, b, {}, QPoint(5, 5));
        }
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
