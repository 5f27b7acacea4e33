#include "competitors/players.h"

#include <algorithm>

namespace tombolix {

bool TPlayers::contains(std::string_view name) const
{
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void TPlayers::append(std::string_view name)
{
    names_.emplace_back(name);
}

void TPlayers::clear()
{
    names_.clear();
}

} // namespace tombolix
