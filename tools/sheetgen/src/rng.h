// Seeded random numbers with distributions written out here, so a seed gives
// the same sheets with any standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sheetgen {

// splitmix64 step: spreads a seed and a stream number over all bits.
inline std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Rng {
  public:
    explicit Rng(std::uint64_t seed, std::uint64_t stream = 0)
        : engine_(static_cast<std::uint32_t>(mixSeed(seed, stream) >> 32)) {}

    std::uint32_t bits() { return engine_(); }

    // Uniform in [0, 1) with 53 random bits.
    double uniform() {
        const std::uint64_t a = bits() >> 5;
        const std::uint64_t b = bits() >> 6;
        return static_cast<double>(a * 67108864ULL + b) * (1.0 / 9007199254740992.0);
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

    // Uniform integer in [lo, hi], both included.
    int between(int lo, int hi) {
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        return lo + static_cast<int>((static_cast<std::uint64_t>(bits()) * span) >> 32);
    }

    bool chance(double p) { return uniform() < p; }

    // Standard normal by the Box-Muller transform.
    double normal() {
        double u = uniform();
        while (u <= 0.0) {
            u = uniform();
        }
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
    double normal(double mean, double sd) { return mean + sd * normal(); }

    // Index drawn with the given non-negative weights.
    std::size_t weighted(const std::vector<double>& weights) {
        double total = 0;
        for (double w : weights) {
            total += w;
        }
        double r = uniform() * total;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i]) {
                return i;
            }
            r -= weights[i];
        }
        return weights.empty() ? 0 : weights.size() - 1;
    }

    // Seed for a generator owned by something else (OpenCV's RNG, a child Rng).
    std::uint64_t childSeed() { return (static_cast<std::uint64_t>(bits()) << 32) | bits(); }

  private:
    std::mt19937 engine_;
};

}  // namespace sheetgen
