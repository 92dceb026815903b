#pragma once

#include <algorithm>
#include <vector>

// Order statistics of a sample (empty: zeros).
struct Stats {
    double Median = 0, Low = 0, High = 0, Mean = 0, Min = 0, Max = 0;
    size_t Count = 0;

    // Low and High are the 10th and the 90th percentile.
    static Stats Of(std::vector<double> values)
    {
        Stats s;
        s.Count = values.size();
        if (values.empty()) return s;
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) { return values[static_cast<size_t>(q * (values.size() - 1) + 0.5)]; };
        s.Median = at(0.5);
        s.Low = at(0.1);
        s.High = at(0.9);
        s.Min = values.front();
        s.Max = values.back();
        double sum = 0;
        for (double v : values) sum += v;
        s.Mean = sum / values.size();
        return s;
    }
};
