#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

// A growable list of byte strings that keeps the order of insertion,
// indexed from 0. Two names are equal when they hold the same bytes.
class TPlayers {
public:
    std::size_t size() const noexcept { return names_.size(); }
    bool empty() const noexcept { return names_.empty(); }
    std::string_view operator[](std::size_t i) const noexcept { return names_[i]; }

    // True when an entry holds exactly these bytes.
    bool contains(std::string_view name) const;
    // Appends the name at the end, without any test.
    void append(std::string_view name);
    void clear();

private:
    std::vector<std::string> names_;
};

} // namespace tombolix
