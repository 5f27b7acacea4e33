#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// The rules of a line of an INI file that reading and writing share (see
// inifile.h).
namespace tombolix::ini {

inline std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

inline bool findable(std::string_view name) noexcept
{
    return !name.empty() && name.front() != ';';
}

inline bool holdsLineBreak(std::string_view text) noexcept
{
    // memchr looks a block at a time: a value of megabytes is quick to cross.
    return !text.empty()
        && (std::memchr(text.data(), '\n', text.size()) != nullptr
            || std::memchr(text.data(), '\r', text.size()) != nullptr);
}

// True when the line "name=value" reads back as this same name with the
// value trimmed, whatever the value (as long as it holds no line break).
inline bool keepsItsName(std::string_view name) noexcept
{
    return findable(name) && name.front() != '[' && trimmed(name).size() == name.size()
        && name.find('=') == std::string_view::npos && !holdsLineBreak(name);
}

inline std::string_view unquoted(std::string_view value) noexcept
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value.remove_prefix(1), value.remove_suffix(1);
    return value;
}

} // namespace tombolix::ini
