#include "Measurement.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

Figures summarise(const QList<Sample> &samples)
{
    Figures figures;
    QList<double> walls, cpus;
    for (const Sample &sample : samples) {
        if (sample.failed) {
            ++figures.failures;
            continue;
        }
        walls.append(sample.wall);
        cpus.append(sample.cpu);
        figures.peakKiB = std::max(figures.peakKiB, sample.peakKiB);
    }
    figures.runs = int(walls.size());
    if (walls.isEmpty())
        return figures;
    figures.wall = median(walls);
    figures.cpu = median(cpus);
    figures.minWall = *std::min_element(walls.begin(), walls.end());
    figures.maxWall = *std::max_element(walls.begin(), walls.end());
    return figures;
}

Figures repeat(int runs, const std::function<Sample()> &once)
{
    QList<Sample> samples;
    for (int i = 0; i < runs; ++i)
        samples.append(once());
    return summarise(samples);
}

Sample timeHere(const std::function<void()> &work)
{
    const double cpuStart = processSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    Sample sample;
    sample.wall = std::chrono::duration<double>(end - start).count();
    sample.cpu = processSeconds() - cpuStart;
    return sample;
}
