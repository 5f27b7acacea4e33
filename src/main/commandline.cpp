/*
 * Turns the program's argument words into one CommandLine value and prints the text such a value
 * carries. A table of option texts, indexed by a local enum, feeds Qt's parser; the outcome is
 * then checked in a fixed order: help and version, the mode, which options go with that mode, and
 * last the values. The first check that fails fills the exit code and the error text and returns,
 * so a caller must look at exitCode before it uses the other fields. Words go into Qt as QString
 * and come back as bytes. No file named on the command line is opened here.
 */
#include "main/commandline.h"

#include "buildinfo.h"
#include "record/seed.h"
#include "runtime/showntext.h"
#include "ui/qtbytes.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tombolix {

namespace {

// Qt's own options, which QApplication takes out of the arguments later:
// the first take a value, the others do not.
constexpr const char* qtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry", "title",
    "name", "visual", "icon", "style", "stylesheet", "fontengine", "dialogs", "ncols", "cmap", "im", "inputstyle"};
// Registered without a value name, so the word after one of them stays a FILE: "-reverse a.txt"
// still adds a.txt.
constexpr const char* qtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

// The last part of the path the program was started by, for the help and the error messages:
// "/usr/bin/tombolix" gives "tombolix".
QString programName(const std::vector<std::string>& arguments)
{
    // The argument list may be empty or start with an empty word; messages still need a name.
    if (arguments.empty() || arguments.front().empty())
        return QStringLiteral("tombolix");
    const std::string& path = arguments.front();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole word is kept.
    return qStringFromBytes(path.substr(path.find_last_of('/') + 1));
}

// An option as its table gives it: its names separated by a blank, its
// description, and the name of its value if it takes one.
struct OptionText {
    // A short name goes before the long one: messages quote the last name of an option.
    const char* names;
    const char* description;
    // Null marks a plain flag, which takes no value.
    const char* value;
};

// Builds Qt's option from a table row; whether a value name is there decides if the parser expects
// a value.
QCommandLineOption optionOf(const OptionText& text)
{
    // "h help" becomes the two names "h" and "help"; a row without a blank gives one name.
    const QStringList names = QString::fromLatin1(text.names).split(u' ');
    const QString description = QString::fromUtf8(text.description);
    return text.value ? QCommandLineOption(names, description, QString::fromLatin1(text.value))
                      : QCommandLineOption(names, description);
}

} // namespace

// The result is filled as the checks go on, so after a usage error some fields may already be set
// and others not.
CommandLine readCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words ("-platform xcb"); ours have both
    // forms, "-h" and "--help".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // <executable_name> is a placeholder; the help branch below puts the program's name in its
    // place.
    parser.setApplicationDescription(QStringLiteral(
        "A random winner picker: draws random winners from lists of competitors read from text files.\n"
        "\n"
        "Without --draw, --commit, --verify or --report it opens its window and adds the FILEs at start.\n"
        "  <executable_name> --commit [OPTIONS] --seed-source TEXT --seed-numbers N --record COMMIT FILE...\n"
        "      fixes the competitors and options before the seed exists\n"
        "  <executable_name> --draw --commitment COMMIT --seed SEED [--backups N] [--record DRAW] [FILE...]\n"
        "      draws from a commitment\n"
        "  <executable_name> --draw [OPTIONS] FILE...   draws from the FILEs, no window\n"
        "  <executable_name> --verify DRAW [--commitment COMMIT]\n"
        "      runs a recorded draw again and checks it against its commitment\n"
        "  <executable_name> --report [--find NAME] [OPTIONS] FILE...\n"
        "      tells who is in and why, or what became of one name"));
    // Our options: names, what each does, and the name of its value for
    // those that take one.
    enum Option {
        help,
        version,
        draw,
        commit,
        verify,
        report,
        winners,
        backups,
        from,
        to,
        allowDuplicates,
        exclude,
        excludeWinners,
        profile,
        seed,
        seedSource,
        seedForm,
        seedNumbers,
        seedLength,
        commitment,
        find,
        output,
        record,
        // Not an option but their number, which sizes the table; a new option goes before it.
        optionCount
    };
    // The rows must stand in the order of Option, since an enumerator is the index of its row. Two
    // rows swapped would make isSet(draw) ask about another option, and a row left out would shift
    // those after it and leave null names at the end.
    const OptionText texts[optionCount] = {
        {"h help", "Show this help and exit.", nullptr},
        {"v version", "Show the program's version and exit.", nullptr},
        {"draw",
            "Load the FILEs as \"Add competitors\" does, draw as \"Make extractions\" does and print the winners "
            "list; no window.",
            nullptr},
        {"commit",
            "Load the FILEs as --draw does and write a commitment to the --record file, to publish before the "
            "seed exists; prints the counts of the lines and the commitment's fingerprint, and warns of an empty "
            "name and of names that look alike.",
            nullptr},
        {"verify",
            "Check the draw record DRAW: its commitment, its files, its competitors and every winner line. Exit 0: "
            "checks out; 3: reproduces, but does not show the draw was made once; 1: does not check out.",
            nullptr},
        {"report",
            "Load the FILEs as --draw does and tell who is in and why: the counts of the lines, names that look "
            "alike, the empty name, and the lines that gave no name or were excluded.",
            nullptr},
        {"winners", "With --draw: how many winners, 1 to 99999 (default: the profile's, else 1).", "N"},
        {"backups",
            "With --draw: how many backups to draw on after the winners, from the same seed, 0 to 99999 (default 0); "
            "each is the next name drawn that is not yet drawn.",
            "N"},
        {"from", "With --draw: the \"Parse from\" marker (default empty).", "TEXT"},
        {"to", "With --draw: the \"to\" marker (default empty).", "TEXT"},
        {"allow-duplicates", "With --draw: one competitor may win more than once.", nullptr},
        {"exclude", "With --draw: excluded competitors, one per line (may be repeated).", "FILE"},
        {"exclude-winners",
            "With --draw: the winners and backups of the draw record RECORD are excluded too (may be repeated).",
            "RECORD"},
        {"profile",
            "With --draw: markers, winners, duplicates and excluded competitors from a settings or profile file; "
            "the options above override it.",
            "FILE"},
        {"seed",
            "With --draw: the seed, printable ASCII words separated by single spaces; without --commitment "
            "decimal digits up to 4294967295 are a number, anything else is text (default: the millisecond tick "
            "count, as the window).",
            "SEED"},
        {"seed-source", "With --commit: where the seed will come from, in your words.", "TEXT"},
        {"seed-form",
            "With --commit: \"numbers\" (default), the seed's numbers sorted, exactly --seed-numbers of them, or "
            "\"hex\", exactly --seed-length hexadecimal digits.",
            "FORM"},
        {"seed-numbers", "With --commit --seed-form numbers: how many numbers the seed gives, 1 to 1000 (required).",
            "N"},
        {"seed-length", "With --commit --seed-form hex: how many hexadecimal digits the seed is, 1 to 1000 (required).",
            "L"},
        {"commitment", "With --draw: draw from this commitment's files and options. With --verify: check against it.",
            "COMMIT"},
        {"find",
            "With --report: what became of NAME: whether it is a competitor, every line that gave it or holds it, "
            "and the competitors that look like it.",
            "NAME"},
        {"output", "With --draw: also save the winners list to FILE, as \"Save all winners\" does.", "FILE"},
        {"record", "With --draw: write the draw record to FILE, for --verify. With --commit: the commitment's file.",
            "FILE"},
    };
    // Kept beside the parser in the same order, so that later questions can be put by enumerator
    // instead of by a spelt name.
    std::vector<QCommandLineOption> options;
    for (const OptionText& text : texts) {
        options.push_back(optionOf(text));
        parser.addOption(options.back());
    }
    // Registered with a value so that the parser neither refuses them nor takes their value for a
    // FILE: in "-platform xcb a.txt" only a.txt is one. Their values are not read from the parser.
    for (const char* name : qtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // This only describes the FILEs in the help; how many a mode needs is checked further down.
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Competitor files to add at start, in this order, as "
                       "\"Add competitors\" adds them; with --draw, the files to draw from."),
        QStringLiteral("[FILE...]"));

    // The program's own name stays in front: parse() expects it there and does not read it as an
    // argument.
    QStringList words;
    for (const std::string& argument : arguments)
        words << qStringFromBytes(argument);
    const QString name = programName(arguments);

    CommandLine result;
    // Fills in exit code 2 and the message and hands back a copy, so a check can end in a single
    // return. The parts are escaped one by one before they are joined, which keeps the line breaks
    // added here real ones.
    const auto usageError = [&](const QString& text) {
        result.exitCode = 2;
        // Through the display rule: the text may quote what was typed.
        result.err = escapedText(bytesFromQString(name)) + ": " + escapedText(bytesFromQString(text)) + "\nTry '"
            + escapedText(bytesFromQString(name)) + " --help' for more information.\n";
        return result;
    };
    // Meaningful only after parse() has run.
    const auto isSet = [&](Option option) { return parser.isSet(options[option]); };
    // The last name is the long one: "h help" is quoted as "--help".
    const auto dashed = [&](Option option) { return QStringLiteral("--") + options[option].names().back(); };
    // parse() only reports an unknown option or a missing value, where process() would print and
    // end the program itself.
    if (!parser.parse(words))
        return usageError(parser.errorText());
    // Asked before the modes are checked, so "--help --draw --verify" shows the help and not an
    // error. An unknown option has already been refused by then.
    if (isSet(help)) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), name);
        result.exitCode = 0;
        result.out = bytesFromQString(text);
        return result;
    }
    if (isSet(version)) {
        result.exitCode = 0;
        result.out = std::string("Tombolix ") + build::version + "\n";
        return result;
    }
    // Words after "--" are files even if they start with a dash: "-- -list.txt" adds "-list.txt".
    for (const QString& file : parser.positionalArguments())
        result.files.push_back(bytesFromQString(file));
    // Searched in the raw words, as the parser does not tell where "--" stood. Without one, end is
    // the end of the list and all words go to the toolkit, the program's name first.
    const auto end = std::find(arguments.begin(), arguments.end(), std::string("--"));
    result.toolkitArguments.assign(arguments.begin(), end);
    // Qt reads "-platform" and "--platform" alike, with the value apart or
    // after "=".
    result.platformGiven = std::any_of(arguments.begin(), end, [](const std::string& a) {
        // rfind from position 0 tests how the word starts. With the "=" included,
        // "-platformtheme=x" does not count as a platform.
        return a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0 || a.rfind("--platform=", 0) == 0;
    });

    // Which options go with which mode.
    const bool drawing = isSet(draw);
    const bool committing = isSet(commit);
    const bool verifying = isSet(verify);
    const bool reporting = isSet(report);
    // None of the four is fine too: that leaves the window mode.
    if (int(drawing) + int(committing) + int(verifying) + int(reporting) > 1)
        return usageError(QStringLiteral("--draw, --commit, --verify and --report do not go together."));
    // Gives the finished error when the option was set in a mode that does not allow it, else
    // nothing. "--winners 3 a.txt" without a mode answers "--winners needs --draw."
    const auto needs = [&](Option option, bool allowed, const QString& modes) {
        return isSet(option) && !allowed
            ? std::optional<CommandLine>(usageError(dashed(option) + QStringLiteral(" needs ") + modes + u'.'))
            : std::nullopt;
    };
    // The loading options go with --report too; the count and repetition
    // do not.
    for (const Option option : {winners, from, to, allowDuplicates, exclude, excludeWinners, profile})
        if (auto error = needs(option,
                drawing || committing || (reporting && option != winners && option != allowDuplicates),
                QStringLiteral("--draw")))
            return *error;
    for (const Option option : {seed, output, backups})
        if (auto error = needs(option, drawing, QStringLiteral("--draw")))
            return *error;
    if (auto error = needs(record, drawing || committing, QStringLiteral("--draw")))
        return *error;
    for (const Option option : {seedSource, seedForm, seedNumbers, seedLength})
        if (auto error = needs(option, committing, QStringLiteral("--commit")))
            return *error;
    if (auto error = needs(commitment, drawing || verifying, QStringLiteral("--draw or --verify")))
        return *error;
    if (auto error = needs(find, reporting, QStringLiteral("--report")))
        return *error;
    // The last value counts where an option is given twice, as usual.
    const auto last = [&](Option option) -> std::optional<std::string> {
        // Tested first because an option that was not given has no last value to take. An empty
        // value, as in --from "", is still a value and differs from none.
        if (!isSet(option))
            return std::nullopt;
        return bytesFromQString(parser.values(options[option]).constLast());
    };
    // Read before the modes part, as both --verify and --draw use it.
    result.commitment = last(commitment);
    if (verifying) {
        // runVerifyCommand takes the first file as its record and relies on there being one.
        if (result.files.size() != 1)
            return usageError(QStringLiteral("--verify takes one RECORD."));
        result.mode = CommandLine::Mode::Verify;
        return result;
    }
    // The window mode ends here, with or without files; options that need another mode were
    // refused above.
    if (!drawing && !committing && !reporting)
        return result;

    // Exactly one of the three is set by now, so the last case must be --report.
    result.mode = drawing ? CommandLine::Mode::Draw
        : committing      ? CommandLine::Mode::Commit
                          : CommandLine::Mode::Report;
    // Only a draw can get here with a commitment: --verify has returned and the other modes refuse
    // the option. The FILEs may be left out then, since runDrawCommand takes them from the
    // commitment.
    if (result.commitment) {
        // The commitment fixed all of them.
        for (const Option option : {winners, from, to, allowDuplicates, exclude, excludeWinners, profile})
            if (isSet(option))
                return usageError(dashed(option) + QStringLiteral(" does not go with --commitment, which fixes it."));
        // runDrawCommand checks the seed against the commitment and needs one; the default tick
        // count is no substitute there.
        if (!isSet(seed))
            return usageError(QStringLiteral("--draw --commitment needs --seed."));
    } else if (result.files.empty()) {
        return usageError(dashed(drawing       ? draw
                                  : committing ? commit
                                               : report)
            + QStringLiteral(" needs at least one FILE."));
    }
    // A count of up to five digits, or -1.
    const auto countOf = [](const std::string& text) {
        // Five digits at most keep the value within 99999 and std::stoll clear of overflow. "007"
        // gives 7; "+5", an empty text and "100000" give -1.
        const bool digits = !text.empty() && text.size() <= 5
            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? std::stoll(text) : -1;
    };
    if (const auto text = last(winners)) {
        const long long value = countOf(*text);
        // Refuses 0 and the -1 of a malformed count alike. If the option is absent the field stays
        // empty, and requestOf uses the profile's count or 1.
        if (value < 1)
            return usageError(QStringLiteral("--winners takes a number from 1 to 99999."));
        result.winners = value;
    }
    if (const auto text = last(backups)) {
        result.backups = countOf(*text);
        // Zero is allowed here, so only the -1 of a malformed count is refused.
        if (result.backups < 0)
            return usageError(QStringLiteral("--backups takes a number from 0 to 99999."));
    }
    // Besides CR and LF, the UTF-8 forms of U+2028 and U+2029, the line and paragraph separators,
    // count as line breaks.
    const auto oneLine = [](const std::string& text) {
        return text.find_first_of("\r\n") == std::string::npos && text.find("\xE2\x80\xA8") == std::string::npos
            && text.find("\xE2\x80\xA9") == std::string::npos;
    };
    // Each option is paired with the address of its field, so one loop fills and checks both. A
    // marker given as empty stays set and so overrides the profile's.
    for (const auto& [option, marker] : {std::pair{from, &result.startMarker}, std::pair{to, &result.endMarker}}) {
        *marker = last(option);
        // A marker is one line, as its field in the window is.
        if (*marker && !oneLine(**marker))
            return usageError(dashed(option) + QStringLiteral(" takes one line: the marker holds a line break."));
    }
    // False means only that the option was not given; requestOf then keeps the profile's setting.
    result.allowDuplicates = isSet(allowDuplicates);
    // Unlike last(), values() gives every occurrence, in the order typed.
    for (const QString& file : parser.values(options[exclude]))
        result.excludeFiles.push_back(bytesFromQString(file));
    for (const QString& file : parser.values(options[excludeWinners]))
        result.excludeWinners.push_back(bytesFromQString(file));
    result.profile = last(profile);
    result.find = last(find);
    result.seed = last(seed);
    if (result.seed) {
        // An empty answer means no problem. Whether the seed fits a commitment's form is checked
        // later, in runDrawCommand, once the commitment has been read.
        if (const std::string problem = seedProblem(*result.seed); !problem.empty())
            return usageError(QString::fromStdString("--seed: " + problem + "."));
    }
    result.output = last(output);
    result.record = last(record);
    if (committing) {
        result.seedSource = last(seedSource);
        // A source of nothing but blanks and tabs counts as missing.
        if (!result.seedSource || result.seedSource->find_first_not_of(" \t") == std::string::npos)
            return usageError(QStringLiteral("--commit needs --seed-source: where the seed will come from."));
        if (!oneLine(*result.seedSource))
            return usageError(QStringLiteral("--seed-source takes one line."));
        // Without the option, seedForm keeps its default of "numbers". The form "text" is tested
        // first so that it gets its own explanation instead of the general message.
        if (const auto form = last(seedForm)) {
            if (*form == "text")
                return usageError(QStringLiteral("--seed-form text leaves the seed's spelling to you, so it could "
                                                 "be spelt until a favourite wins: use \"numbers\" with "
                                                 "--seed-numbers, or \"hex\" with --seed-length."));
            if (*form != "numbers" && *form != "hex")
                return usageError(QStringLiteral("--seed-form takes \"numbers\" or \"hex\"."));
            result.seedForm = *form;
        }
        // Each form has its own count option: --seed-length for hex, --seed-numbers for numbers.
        // The other one is refused, not ignored.
        const bool hex = result.seedForm == "hex";
        const Option countOption = hex ? seedLength : seedNumbers;
        const Option otherOption = hex ? seedNumbers : seedLength;
        const QString countName = dashed(countOption);
        // Comes before the test for a missing count, so "--seed-form hex --seed-numbers 6" is told
        // that --seed-numbers does not go with hex and that --seed-length does.
        if (isSet(otherOption))
            return usageError(dashed(otherOption) + QStringLiteral(" does not go with --seed-form ")
                + QString::fromStdString(result.seedForm) + QStringLiteral("; it takes ") + countName + u'.');
        const auto count = last(countOption);
        if (!count)
            return usageError(QStringLiteral("--commit --seed-form ") + QString::fromStdString(result.seedForm)
                + QStringLiteral(" needs ") + countName
                + (hex ? QStringLiteral(": how many hexadecimal digits the seed will be.")
                       : QStringLiteral(": how many numbers the seed will give.")));
        // Four digits are enough for the limit of 1000 and cannot overflow. Other text becomes 0
        // and fails the range test below, as "1001" does by its value.
        const bool digits = !count->empty() && count->size() <= 4
            && std::all_of(count->begin(), count->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long long value = digits ? std::stoll(*count) : 0;
        if (value < 1 || value > 1000)
            return usageError(countName + QStringLiteral(" takes a number from 1 to 1000."));
        result.seedCount = static_cast<std::size_t>(value);
        // runCommitCommand writes its commitment to this path and has no default for it.
        if (!result.record)
            return usageError(QStringLiteral("--commit needs --record: the commitment's file."));
    }
    // exitCode is still empty here, which tells the caller to run the mode.
    return result;
}

// Writes by length, so the text is never read as a format, and an empty one prints nothing.
void printCommandLineOutput(const CommandLine& commandLine)
{
    std::fwrite(commandLine.out.data(), 1, commandLine.out.size(), stdout);
    std::fwrite(commandLine.err.data(), 1, commandLine.err.size(), stderr);
    // Standard output may still hold its text in a buffer; standard error is not fully buffered.
    std::fflush(stdout);
}

} // namespace tombolix
