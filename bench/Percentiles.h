// Summary of a set of latency samples: nearest-rank percentiles over the sorted values.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

struct LatencySummary {
    size_t count = 0;
    double p50 = 0, p99 = 0, mean = 0, min = 0, max = 0;
};

// Needs ascending input and a percent of at most 100. Rounding the rank up returns an actual
// sample, without interpolation: with 10 values, percent 99 gives ceil(9.9) = 10, the largest.
inline double NearestRank(const std::vector<double>& sorted, double percent) {
    if (sorted.empty()) return 0;
    size_t rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    // Percent 0 gives rank 0, and rank - 1 would wrap around.
    if (rank < 1) rank = 1;
    return sorted[rank - 1];
}

// Sorts its own copy; an empty set yields all zeros.
inline LatencySummary Summarise(std::vector<double> samples) {
    LatencySummary s;
    s.count = samples.size();
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    s.p50 = NearestRank(samples, 50);
    s.p99 = NearestRank(samples, 99);
    s.min = samples.front();
    s.max = samples.back();
    double sum = 0;
    for (double v : samples) sum += v;
    s.mean = sum / static_cast<double>(samples.size());
    return s;
}
