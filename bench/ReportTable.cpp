#include "ReportTable.h"

#include <algorithm>

namespace {

const QStringList measurementColumns = {QStringLiteral("what"),      QStringLiteral("size"),
                                        QStringLiteral("runs"),      QStringLiteral("median s"),
                                        QStringLiteral("min-max s"), QStringLiteral("cpu s"),
                                        QStringLiteral("peak MiB"),  QStringLiteral("note")};

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

void ReportTable::addSection(const QString &title)
{
    m_rows.append({title});
}

void ReportTable::addMeasurement(const QString &what, const QString &size, const Figures &figures,
                                 const QString &note)
{
    QString fullNote = note;
    if (figures.failures > 0)
        fullNote = QStringLiteral("%1 FAILED RUN(S) %2").arg(figures.failures).arg(note);
    if (figures.runs == 0) {
        m_rows.append({what, size, QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("-"),
                       QStringLiteral("-"), QStringLiteral("-"), fullNote});
        return;
    }
    m_rows.append({what, size, QString::number(figures.runs), seconds(figures.wall),
                   seconds(figures.minWall) + QLatin1Char('-') + seconds(figures.maxWall),
                   seconds(figures.cpu),
                   figures.peakKiB > 0 ? QString::number(double(figures.peakKiB) / 1024, 'f', 0)
                                       : QStringLiteral("-"),
                   fullNote});
}

void ReportTable::addNote(const QString &what, const QString &size, const QString &note)
{
    m_rows.append({what, size, QString(), QString(), QString(), QString(), QString(), note});
}

void ReportTable::addRatio(const QString &what, std::optional<double> value,
                           std::optional<double> target, const QString &note)
{
    QString verdict;
    if (value && target)
        verdict = *value <= *target ? QStringLiteral("met") : QStringLiteral("NOT met");
    m_rows.append({what, QString(), QString(),
                   value ? QString::number(*value, 'f', 2) : QStringLiteral("n/a"),
                   target ? QStringLiteral("<= ") + QString::number(*target) : QString(), verdict,
                   QString(), note});
}

QString ReportTable::text() const
{
    QList<qsizetype> widths(measurementColumns.size(), 0);
    for (int c = 0; c < measurementColumns.size(); ++c)
        widths[c] = measurementColumns[c].size();
    for (const QStringList &row : m_rows)
        if (row.size() > 1)
            for (int c = 0; c < row.size() - 1; ++c) // the note is not padded
                widths[c] = std::max(widths[c], row[c].size());

    auto line = [&](const QStringList &cells) {
        QString out;
        for (int c = 0; c < cells.size(); ++c) {
            const bool numeric = c >= 2 && c <= 6;
            const QString &cell = cells[c];
            if (c == cells.size() - 1)
                out += cell;
            else
                out += (numeric ? cell.rightJustified(widths[c]) : cell.leftJustified(widths[c])) +
                       QStringLiteral("  ");
        }
        return out.trimmed() + QLatin1Char('\n');
    };
    qsizetype total = 0;
    for (qsizetype w : widths)
        total += w + 2;
    const QString rule = QString(total, QLatin1Char('-')) + QLatin1Char('\n');

    QString out = rule + line(measurementColumns) + rule;
    for (const QStringList &row : m_rows) {
        if (row.size() == 1)
            out += QStringLiteral("== ") + row[0] + QLatin1Char('\n');
        else
            out += line(row);
    }
    return out + rule;
}
