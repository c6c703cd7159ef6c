// kit-bench [rows] [rounds]: the theme list control with 10,000 rows of a list pane (twelve
// columns). Each round times, side by side with a floor:
//   sort     a header sort of the title column   vs  std::stable_sort of the same texts
//   scroll   one page down, painted              vs  QTableWidget scrolled and painted
//   memory   heap growth for filling the list    vs  QTableWidget filled with the same texts
// Medians over the rounds. Goals: sort < 50 ms, scroll a page < 16 ms, growth < 20 MB.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bin/kit-bench
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

#include "common/controls/ThemeListCtrl.h"

using namespace lks::kit;

namespace {

constexpr int kColumns = 12;

// Heap in use (RSS would hide growth that reuses memory freed by the previous round).
double HeapMb()
{
    return double(mallinfo2().uordblks) / 1048576.0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString Cell(int row, int column)
{
    static const char* words[] = {"나무", "바다", "하늘", "가을", "편지", "도시", "Zebra", "봄날"};
    switch (column) {
        case 0:
            return QString::number(row + 1);
        case 1:
            return QString::fromUtf8(words[(row * 7) % 8]) + QStringLiteral(" 이야기 ") +
                   QString::number((row * 7919) % 10007);
        case 2:
            return QStringLiteral("작가 %1").arg(row % 313);
        case 10:
            return QStringLiteral("완료");
        case 11:
            return QStringLiteral("K%1").arg(row, 8, 10, QLatin1Char('0'));
        default:
            return QString::number((row * 31 + column) % 977);
    }
}

void Fill(CThemeListCtrl* list, int rows)
{
    for (int c = 0; c < kColumns; ++c)
        list->InsertColumn(c, QStringLiteral("열 %1").arg(c), LVCFMT_LEFT, c < 3 ? 150 : 40);
    for (int r = 0; r < rows; ++r) {
        list->InsertItem(r, Cell(r, 0));
        for (int c = 1; c < kColumns; ++c) list->SetItemText(r, c, Cell(r, c));
    }
}

void Fill(QTableWidget* table, int rows)
{
    table->setColumnCount(kColumns);
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c) table->setItem(r, c, new QTableWidgetItem(Cell(r, c)));
}

template <class F>
double TimeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    const QSize size(900, 600);

    std::vector<double> sortList, sortFloor, scrollList, scrollFloor, memList, memFloor;
    for (int round = 0; round < rounds; ++round) {
        // Memory: fill each from scratch and read the RSS growth.
        double before = HeapMb();
        auto* list = new CThemeListCtrl;
        list->resize(size);
        Fill(list, rows);
        list->show();
        QApplication::processEvents();
        memList.push_back(HeapMb() - before);

        before = HeapMb();
        auto* table = new QTableWidget;
        table->resize(size);
        Fill(table, rows);
        table->show();
        QApplication::processEvents();
        memFloor.push_back(HeapMb() - before);

        // Sort: the header's sort of the title column against sorting the bare texts.
        list->m_header.m_nSortCode = 3;
        sortList.push_back(TimeMs([&] { list->m_header.SortColumn(1); }));
        std::vector<QString> texts;
        for (int r = 0; r < rows; ++r) texts.push_back(Cell(r, 1));
        sortFloor.push_back(TimeMs([&] { std::stable_sort(texts.begin(), texts.end()); }));

        // Scroll a page down and paint it.
        QImage canvas(size, QImage::Format_RGB32);
        const int start = rows / 2;
        list->verticalScrollBar()->setValue(start);
        table->verticalScrollBar()->setValue(start);
        list->render(&canvas);
        table->render(&canvas);
        scrollList.push_back(TimeMs([&] {
            QScrollBar* v = list->verticalScrollBar();
            v->setValue(v->value() + v->pageStep());
            list->render(&canvas);
        }));
        scrollFloor.push_back(TimeMs([&] {
            QScrollBar* v = table->verticalScrollBar();
            v->setValue(v->value() + v->pageStep());
            table->render(&canvas);
        }));
        delete list;
        delete table;
        QApplication::processEvents();
    }
    std::printf("kit-bench: %d rows x %d columns, %d rounds (medians)\n", rows, kColumns, rounds);
    std::printf("%-22s %12s %12s %8s %10s\n", "measure", "list ctrl", "floor", "ratio", "goal");
    auto line = [](const char* what, double mine, double floor, const char* goal, bool met) {
        std::printf("%-22s %12.2f %12.2f %8.2f %10s %s\n", what, mine, floor,
                    floor > 0 ? mine / floor : 0.0, goal, met ? "met" : "MISSED");
    };
    const double s = Median(sortList), sc = Median(scrollList), m = Median(memList);
    line("sort title (ms)", s, Median(sortFloor), "< 50", s < 50);
    line("scroll a page (ms)", sc, Median(scrollFloor), "< 16", sc < 16);
    line("memory growth (MB)", m, Median(memFloor), "< 20", m < 20);
    return 0;
}
