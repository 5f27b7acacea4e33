/*
 * Builds the text on a copy of the message; an empty one gets no full stop.
 */
#include "runtime/errorbox.h"

namespace tombolix {

std::string errorBoxText(const std::string& message)
{
    std::string text = message;
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text + "\r\n\r\n" + "Press OK to ignore and risk data corruption." + "\r\n"
        + "Press Cancel to kill the program.";
}

} // namespace tombolix
