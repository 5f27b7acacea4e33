#pragma once

#include "runtime/bytetext.h"

#include <QString>

#include <string>
#include <string_view>

namespace tombolix {

// The one way between the core's bytes and the windows' text: lossless in
// both directions (see runtime/bytetext.h), so a marker, a name or a path
// with bytes that are not UTF-8 comes back exactly as it went in.
inline QString qStringFromBytes(std::string_view bytes)
{
    const std::u16string text = decodeBytes(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string bytesFromQString(const QString& text)
{
    return encodeBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

} // namespace tombolix
