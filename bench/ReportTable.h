#pragma once

#include "Measurement.h"

#include <QList>
#include <QString>
#include <optional>

// The benchmark's one table: measured rows, then the ratios with their targets.
class ReportTable
{
public:
    void addSection(const QString &title);
    void addMeasurement(const QString &what, const QString &size, const Figures &figures,
                        const QString &note = {});
    void addNote(const QString &what, const QString &size, const QString &note);
    // A ratio with no value (not measured) is shown as such. `target` is the highest good value,
    // or none when there is no target.
    void addRatio(const QString &what, std::optional<double> value,
                  std::optional<double> target = {}, const QString &note = {});

    QString text() const;

private:
    QList<QStringList> m_rows; // one cell a column; a single cell is a section title
};
