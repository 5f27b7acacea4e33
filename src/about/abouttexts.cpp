/*
 * Builds the two long texts that the About window puts into its labels each time it is shown. The
 * wording sits in fixed tables of lines, and one helper joins a table into a single string with
 * breaks only between the lines. The about text is its joined table and nothing more, while the
 * usage text gets one further line at run time, since the address in it comes from the caller.
 * Nothing is cached or shared, so each call returns a fresh string and the calls may come in any
 * order.
 */
#include "about/abouttexts.h"

#include <array>

namespace tombolix {

namespace {

// Lines are kept as the user reads them, trailing blanks and quotes
// included: the window shows them unchanged.
constexpr std::array<std::string_view, 6> aboutLines{
    "Tombolix can parse competitors",
    "from textual files and pick random winners.",
    "You can save the competitors and the winners.",
    "It is ideal for forum administrators, since",
    "the user names can be parsed and you can",
    "automatically find your competitors.",
};

// The usage text without its last line, which carries the maker's address.
constexpr std::array<std::string_view, 65> usageLines{
    "a) Competitors",
    "",
    "Before loading any competitors fill the",
    "excluded competitors box from the settings.",
    "Add one competitor for exclusion per line. Ex :",
    "Player Name 1",
    "Player Name 3",
    "...",
    "Now, use the \"Add competitors\" button in order",
    "to load any textual (txt) file.",
    "Now the program scans each line of the text",
    "with the pattern :",
    "\"ParseFromSTRING_TO_FINDParse To\".",
    "So for example if you want to parse the \"SUBSTRING\"",
    "which is between ...xyzSUBSTRINGabc...",
    "Then you have to set at the settings",
    "as parse from : \"xyz\" and as parse to : \"abc\"",
    "Limitation: up to one substring per line",
    "can be parsed.",
    "If you want manually to add competitors then",
    "create a simple text file like this : ",
    "Player Name 1",
    "Player Name 2",
    "Player Name 3",
    "...",
    "As parse from/to, set the cells blank.",
    "Notice that if you need to parse unicode",
    "strings then the text file should be ",
    "encoded as UTF-8.",
    "Use decent txt editors like Npp or Pspad in order to",
    "generate UTF-8 text files. Notepad does NOT work.",
    "You can load more competitor files by re-using",
    "the \"Add competitors\" button.",
    "",
    "Use the \"Save all competitors\" button in order",
    "to save the loaded competitors.",
    "The saved competitors list can be reloaded at the ",
    "application using the \"Add competitors\" button.",
    "",
    "Use the \"Clear all competitors\" button in order",
    "to delete all competitors.",
    "",
    "b) Extractions (winners)",
    "",
    "Once loaded your competitors from the settings",
    "set how many winners you want.",
    "Decide if you want duplicate winners or not.",
    "You can also set a visual effect.",
    "Now press the \"Make extractions.\"",
    "",
    "The extractions can be saved into txt files by the ",
    "dedicated button.",
    "",
    "Use the X button in order to clear the extraction.",
    "",
    "Use the \"Save\" button in order to save the",
    "program settings into an ini file.",
    "",
    "Use the \"Load\" button in order to load specific",
    "program settings.",
    "Notice that the default settings are stored into",
    "the same location where \"Tombolix\" is",
    "with name \"Settings.ini\".",
    "",
    "More info can be found at the official website.",
};

// N comes from the table's type, so the size written there must follow its lines: too small does
// not compile, too large leaves empty views at the end, which would show up here as trailing line
// breaks.
template <std::size_t N>
std::string joinCrLf(const std::array<std::string_view, N>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        // The break goes before every line but the first, so none follows the last: "a", "", "b"
        // gives "a\r\n\r\nb", the empty entry becoming a blank line.
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

} // namespace

std::string aboutText()
{
    return joinCrLf(aboutLines);
}

// The address is copied into the result, so the view need only stay valid during the call. The
// window decodes the whole text as UTF-8, so the address has to be UTF-8 too.
std::string usageText(std::string_view makerAddress)
{
    std::string text = joinCrLf(usageLines);
    // The joined table ends without a break, so this one starts the last line. An address "x"
    // gives "(x)."; an empty one still leaves "().".
    text += "\r\n(";
    text += makerAddress;
    text += ").";
    return text;
}

} // namespace tombolix
