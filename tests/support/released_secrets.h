/*
 * Installs a release observer on SecretBytes for its lifetime and records the size of each
 * released storage, plus whether every byte seen was zero; the destructor removes the observer
 * again.
 */
#pragma once

// Sees every piece of secret storage released while it lives, with whether
// all of it was wiped.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "common/secret_bytes.h"

namespace vaspen::test {

class ReleasedSecrets {
public:
    ReleasedSecrets() {
        SecretBytes::set_release_observer_for_testing(
            [this](std::span<const unsigned char> storage) {
                sizes.push_back(storage.size());
                // Once any released storage held a non-zero byte, this stays false.
                all_zero = all_zero && std::all_of(storage.begin(), storage.end(),
                                                   [](unsigned char b) { return b == 0; });
            });
    }
    ~ReleasedSecrets() { SecretBytes::set_release_observer_for_testing(nullptr); }

    bool saw(std::size_t size) const {
        return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
    }
    // Counts releases of exactly this size: sizes {32, 64, 32} give 2 for 32.
    int released(std::size_t size) const {
        return static_cast<int>(std::count(sizes.begin(), sizes.end(), size));
    }

    std::vector<std::size_t> sizes;
    bool all_zero = true;
};

}  // namespace vaspen::test
