#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>

// One timed run: wall and processor time in seconds, peak resident memory when known.
struct Sample
{
    double wall = 0;
    double cpu = 0;     // user + system, all threads of the process measured
    qint64 peakKiB = 0; // 0 when not measured
    bool failed = false;
};

// Medians of several runs; the peak is the highest seen.
struct Figures
{
    int runs = 0;
    int failures = 0;
    double wall = 0;
    double minWall = 0;
    double maxWall = 0;
    double cpu = 0;
    qint64 peakKiB = 0;
};

Figures summarise(const QList<Sample> &samples);

// Runs `once` the given number of times and summarises.
Figures repeat(int runs, const std::function<Sample()> &once);

// Times work done in this process: wall clock and this process's processor time.
Sample timeHere(const std::function<void()> &work);
