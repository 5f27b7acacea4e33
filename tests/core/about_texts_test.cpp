/*
 * Compares the about and usage texts, byte for byte, with copies written out here. The copies are
 * raw strings whose lines end in LF, so withCrLf turns them into the CR LF form that the program's
 * texts have. One test covers both texts whole; the other puts different addresses into the usage
 * text and looks only at how it ends.
 */
#include "about/abouttexts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Written out as a reader sees them; trailing blanks matter.
const char* const expectedAbout = R"(Tombolix can parse competitors
from textual files and pick random winners.
You can save the competitors and the winners.
It is ideal for forum administrators, since
the user names can be parsed and you can
automatically find your competitors.)";

// A raw string runs to the first closing parenthesis followed by a double quote, so the text may
// hold either character but not that pair. The address in its last line has to match the one the
// first test passes to usageText.
const char* const expectedUsage = R"(a) Competitors

Before loading any competitors fill the
excluded competitors box from the settings.
Add one competitor for exclusion per line. Ex :
Player Name 1
Player Name 3
...
Now, use the "Add competitors" button in order
to load any textual (txt) file.
Now the program scans each line of the text
with the pattern :
"ParseFromSTRING_TO_FINDParse To".
So for example if you want to parse the "SUBSTRING"
which is between ...xyzSUBSTRINGabc...
Then you have to set at the settings
as parse from : "xyz" and as parse to : "abc"
Limitation: up to one substring per line
can be parsed.
If you want manually to add competitors then
create a simple text file like this : 
Player Name 1
Player Name 2
Player Name 3
...
As parse from/to, set the cells blank.
Notice that if you need to parse unicode
strings then the text file should be 
encoded as UTF-8.
Use decent txt editors like Npp or Pspad in order to
generate UTF-8 text files. Notepad does NOT work.
You can load more competitor files by re-using
the "Add competitors" button.

Use the "Save all competitors" button in order
to save the loaded competitors.
The saved competitors list can be reloaded at the 
application using the "Add competitors" button.

Use the "Clear all competitors" button in order
to delete all competitors.

b) Extractions (winners)

Once loaded your competitors from the settings
set how many winners you want.
Decide if you want duplicate winners or not.
You can also set a visual effect.
Now press the "Make extractions."

The extractions can be saved into txt files by the 
dedicated button.

Use the X button in order to clear the extraction.

Use the "Save" button in order to save the
program settings into an ini file.

Use the "Load" button in order to load specific
program settings.
Notice that the default settings are stored into
the same location where "Tombolix" is
with name "Settings.ini".

More info can be found at the official website.
(www.example.test).)";

// Expects bare LF line ends: "a\nb" becomes "a\r\nb", while a text that already had CR LF would
// end up with "\r\r\n".
std::string withCrLf(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

TEST(AboutTexts, AreTheProgramsLinesJoinedByCrLf)
{
    EXPECT_EQ(tombolix::aboutText(), withCrLf(expectedAbout));
    EXPECT_EQ(tombolix::usageText("www.example.test"), withCrLf(expectedUsage));
}

TEST(AboutTexts, UsageTextEndsWithTheMakersAddress)
{
    for (const std::string address : {"", "https://maker.example.org/a?b=c"}) {
        const std::string text = tombolix::usageText(address);
        const std::string last = "\r\n(" + address + ").";
        // Stops the test when the text is shorter than its expected ending; the unsigned
        // subtraction below would wrap round and substr would throw.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << address;
    }
}
