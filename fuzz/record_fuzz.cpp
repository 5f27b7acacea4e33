// Draw records from any bytes: reading one either succeeds or raises
// ERecordError, and a record that reads is written back to the same record.
// Values of any bytes go through the escapes and come back whole, as text
// without control bytes, line breaks or invalid UTF-8.
#include "record/drawrecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool validText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7f)
            return false;
        std::size_t length = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string escaped = tombolix::escapeRecordValue(bytes);
    if (tombolix::unescapeRecordValue(escaped) != bytes || !validText(escaped))
        std::abort();
    if (!escaped.empty() && (escaped.front() == ' ' || escaped.back() == ' '))
        std::abort();

    tombolix::DrawRecord record;
    try {
        record = tombolix::parseDrawRecord(bytes);
    } catch (const tombolix::ERecordError&) {
        return 0;
    }
    const std::string text = tombolix::writeDrawRecord(record);
    if (tombolix::writeDrawRecord(tombolix::parseDrawRecord(text)) != text)
        std::abort();
    return 0;
}
