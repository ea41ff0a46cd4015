#pragma once

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

// Timing and printing shared by the benchmarks.
namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whole numbers from 100, two decimals from 1, three significant digits below.
inline QString shown(double v) {
    if (v >= 100) return QString::number(v, 'f', 0);
    if (v >= 1) return QString::number(v, 'f', 2);
    return QString::number(v, 'g', 3);
}

// A figure on standard output, at once.
inline void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// What the benchmark is doing, on standard error.
inline void progress(const QString& line) {
    std::fprintf(stderr, "  %s\n", line.toUtf8().constData());
}

}  // namespace bench
