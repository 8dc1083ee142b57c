#include "CopperGrid.h"
#include "shapes/RectMerger.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <vector>

namespace {

// The rectangles of rows [from, to) from one merger, checking that each is handed out as soon
// as the row below stops continuing it.
std::vector<RectShape> merge(const CopperRows &rows, std::int32_t from, std::int32_t to,
                             QString *fault = nullptr)
{
    std::vector<RectShape> rects;
    RectMerger merger(rows.width(), from);
    std::int32_t row = from;
    const RectMerger::OnRect sink = [&](const RectShape &rect) {
        if (fault && rect.bottom != row && fault->isEmpty())
            *fault = QStringLiteral("a rectangle ending at %1 came out at row %2")
                         .arg(rect.bottom)
                         .arg(row);
        rects.push_back(rect);
    };
    for (; row < to; ++row)
        merger.addRow(rows.row(row), sink);
    merger.finish(sink);
    return rects;
}

QString describe(std::vector<RectShape> rects)
{
    std::sort(rects.begin(), rects.end(), [](const RectShape &a, const RectShape &b) {
        return std::tie(a.top, a.left) < std::tie(b.top, b.left);
    });
    QStringList parts;
    for (const RectShape &r : rects)
        parts << QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
    return parts.join(' ');
}

// How many rectangles merging equal runs of consecutive rows gives: one for every run not equal
// to a run in the row above.
int equalRunRects(const CopperRows &rows)
{
    int count = 0;
    for (std::int32_t y = 0; y < rows.height(); ++y) {
        for (const PixelRun &run : rows.row(y)) {
            const auto above = y > 0 ? rows.row(y - 1) : std::span<const PixelRun>();
            count += std::find(above.begin(), above.end(), run) == above.end();
        }
    }
    return count;
}

} // namespace

class TestRectMerger : public QObject
{
    Q_OBJECT

private slots:
    void builtPictures_data();
    void builtPictures();
    void randomPicturesAreCoveredOnce_data();
    void randomPicturesAreCoveredOnce();
};

void TestRectMerger::builtPictures_data()
{
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<QString>("rects"); // left,top,right,bottom by top, then left
    QTest::addRow("no copper") << QStringList{"...", "..."} << QString();
    QTest::addRow("equal runs merge") << QStringList{"##..", "##..", "##.."} << "0,0,2,3";
    QTest::addRow("right edge and last row") << QStringList{"..##", "..##"} << "2,0,4,2";
    QTest::addRow("a narrower run starts afresh") << QStringList{"###", ".#."} << "0,0,3,1 1,1,2,2";
    QTest::addRow("a run that splits below")
        << QStringList{"###", "#.#"} << "0,0,3,1 0,1,1,2 2,1,3,2";
    QTest::addRow("a wider run goes on beside the rectangle above")
        << QStringList{"#..", "###"} << "0,0,1,2 1,1,3,2";
    QTest::addRow("narrowing back keeps the first rectangle")
        << QStringList{"#..", "###", "#.."} << "0,0,1,3 1,1,3,2";
    QTest::addRow("rectangles that tile a run both go on")
        << QStringList{"#..", "###", "###"} << "0,0,1,3 1,1,3,3";
    QTest::addRow("a gap between two rectangles above is filled")
        << QStringList{"#.#", "###"} << "0,0,1,2 2,0,3,2 1,1,2,2";
    QTest::addRow("wider on both sides: one new rectangle")
        << QStringList{".#.", "###"} << "1,0,2,1 0,1,3,2";
    QTest::addRow("several gaps: the end rectangles go on, one piece between")
        << QStringList{"#.#.#", "#####"} << "0,0,1,2 2,0,3,1 4,0,5,2 1,1,4,2";
}

void TestRectMerger::builtPictures()
{
    QFETCH(QStringList, picture);
    QFETCH(QString, rects);
    const CopperRows rows = CopperGrid::fromText(picture).rows();
    QCOMPARE(describe(merge(rows, 0, rows.height())), rects);
}

void TestRectMerger::randomPicturesAreCoveredOnce_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("blocks");
    QTest::addRow("pixel by pixel") << 9 << 7 << 1;
    QTest::addRow("blobs") << 40 << 30 << 4;
}

void TestRectMerger::randomPicturesAreCoveredOnce()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, blocks);
    QRandomGenerator random(5);
    for (int p = 0; p < 500; ++p) {
        const CopperGrid grid =
            CopperGrid::random(random, width, height, int(random.bounded(10, 91)), blocks);
        const CopperRows rows = grid.rows();
        // Whole, and in two bands that meet at a random row.
        const std::int32_t split = std::int32_t(random.bounded(height + 1));
        QString fault;
        const std::vector<RectShape> whole = merge(rows, 0, height, &fault);
        std::vector<RectShape> banded = merge(rows, 0, split, &fault);
        const std::vector<RectShape> lower = merge(rows, split, height, &fault);
        banded.insert(banded.end(), lower.begin(), lower.end());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const auto &[name, rects] : {std::pair{"whole", &whole}, {"in bands", &banded}}) {
            CopperGrid covered(width, height);
            for (const RectShape &r : *rects)
                for (std::int32_t y = r.top; y < r.bottom; ++y)
                    for (std::int32_t x = r.left; x < r.right; ++x)
                        ++covered.at(x, y);
            QVERIFY2(covered == grid, qPrintable(QStringLiteral("picture %1 %2\n%3covered as\n%4")
                                                     .arg(p)
                                                     .arg(name, grid.text(), covered.text())));
        }
        QVERIFY2(int(whole.size()) <= equalRunRects(rows),
                 "never more rectangles than merging equal runs only");
    }
}

QTEST_APPLESS_MAIN(TestRectMerger)
#include "test_rect_merger.moc"
