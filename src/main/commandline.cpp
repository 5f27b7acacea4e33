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
constexpr const char* qtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

QString programName(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front().empty())
        return QStringLiteral("tombolix");
    const std::string& path = arguments.front();
    return qStringFromBytes(path.substr(path.find_last_of('/') + 1));
}

} // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words ("-platform xcb"); ours have both
    // forms, "-h" and "--help".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "A random winner picker: draws random winners from lists of competitors read from text files.\n"
        "\n"
        "Without --draw, --commit or --verify it opens its window and adds the FILEs at start.\n"
        "  <executable_name> --commit [OPTIONS] --seed-source TEXT --seed-numbers N --record COMMIT FILE...\n"
        "      fixes the competitors and options before the seed exists\n"
        "  <executable_name> --draw --commitment COMMIT --seed SEED [--record DRAW] [FILE...]\n"
        "      draws from a commitment\n"
        "  <executable_name> --draw [OPTIONS] FILE...   draws from the FILEs, no window\n"
        "  <executable_name> --verify DRAW [--commitment COMMIT]\n"
        "      runs a recorded draw again and checks it against its commitment"));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption draw(QStringLiteral("draw"),
        QStringLiteral("Load the FILEs as \"Add competitors\" does, draw as \"Make extractions\" does and print "
                       "the winners list; no window."));
    const QCommandLineOption verify(QStringLiteral("verify"),
        QStringLiteral("Check the draw record DRAW: its commitment, its files, its competitors and every winner "
                       "line. Exit 0: checks out; 3: reproduces, but does not show the draw was made once; 1: "
                       "does not check out."));
    const QCommandLineOption commit(QStringLiteral("commit"),
        QStringLiteral("Load the FILEs as --draw does and write a commitment to the --record file, to publish "
                       "before the seed exists; prints the competitors' count and the commitment's fingerprint."));
    const QCommandLineOption seedSource(QStringLiteral("seed-source"),
        QStringLiteral("With --commit: where the seed will come from, in your words."), QStringLiteral("TEXT"));
    const QCommandLineOption seedForm(QStringLiteral("seed-form"),
        QStringLiteral("With --commit: \"numbers\" (default), the seed's numbers sorted, exactly --seed-numbers of "
                       "them, or \"hex\", exactly --seed-length hexadecimal digits."),
        QStringLiteral("FORM"));
    const QCommandLineOption seedNumbers(QStringLiteral("seed-numbers"),
        QStringLiteral("With --commit --seed-form numbers: how many numbers the seed gives, 1 to 1000 (required)."),
        QStringLiteral("N"));
    const QCommandLineOption seedLength(QStringLiteral("seed-length"),
        QStringLiteral("With --commit --seed-form hex: how many hexadecimal digits the seed is, 1 to 1000 "
                       "(required)."),
        QStringLiteral("L"));
    const QCommandLineOption commitment(QStringLiteral("commitment"),
        QStringLiteral("With --draw: draw from this commitment's files and options. With --verify: check against "
                       "it."),
        QStringLiteral("COMMIT"));
    const QCommandLineOption winners(QStringLiteral("winners"),
        QStringLiteral("With --draw: how many winners, 1 to 99999 (default: the profile's, else 1)."),
        QStringLiteral("N"));
    const QCommandLineOption from(QStringLiteral("from"),
        QStringLiteral("With --draw: the \"Parse from\" marker (default empty)."), QStringLiteral("TEXT"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("With --draw: the \"to\" marker (default empty)."),
        QStringLiteral("TEXT"));
    const QCommandLineOption allowDuplicates(
        QStringLiteral("allow-duplicates"), QStringLiteral("With --draw: one competitor may win more than once."));
    const QCommandLineOption exclude(QStringLiteral("exclude"),
        QStringLiteral("With --draw: excluded competitors, one per line (may be repeated)."), QStringLiteral("FILE"));
    const QCommandLineOption profile(QStringLiteral("profile"),
        QStringLiteral("With --draw: markers, winners, duplicates and excluded competitors from a settings or "
                       "profile file; the options above override it."),
        QStringLiteral("FILE"));
    const QCommandLineOption seed(QStringLiteral("seed"),
        QStringLiteral("With --draw: the seed, printable ASCII words separated by single spaces; without "
                       "--commitment decimal digits up to 4294967295 are a number, anything else is text (default: "
                       "the millisecond tick count, as the window)."),
        QStringLiteral("SEED"));
    const QCommandLineOption output(QStringLiteral("output"),
        QStringLiteral("With --draw: also save the winners list to FILE, as \"Save all winners\" does."),
        QStringLiteral("FILE"));
    const QCommandLineOption record(QStringLiteral("record"),
        QStringLiteral("With --draw: write the draw record to FILE, for --verify. With --commit: the commitment's "
                       "file."),
        QStringLiteral("FILE"));
    for (const QCommandLineOption* option :
        {&help, &version, &draw, &commit, &verify, &winners, &from, &to, &allowDuplicates, &exclude, &profile, &seed,
            &seedSource, &seedForm, &seedNumbers, &seedLength, &commitment, &output, &record})
        parser.addOption(*option);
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
    parser.addPositionalArgument(QStringLiteral("FILE"),
        QStringLiteral("Competitor files to add at start, in this order, as "
                       "\"Add competitors\" adds them; with --draw, the files to draw from."),
        QStringLiteral("[FILE...]"));

    QStringList texts;
    for (const std::string& argument : arguments)
        texts << qStringFromBytes(argument);
    const QString name = programName(arguments);

    CommandLine result;
    const auto usageError = [&](const QString& text) {
        result.exitCode = 2;
        // Through the display rule: the text may quote what was typed.
        result.err = escapedText(bytesFromQString(name)) + ": " + escapedText(bytesFromQString(text)) + "\nTry '"
            + escapedText(bytesFromQString(name)) + " --help' for more information.\n";
        return result;
    };
    if (!parser.parse(texts))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), name);
        result.exitCode = 0;
        result.out = bytesFromQString(text);
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        result.out = std::string("Tombolix ") + build::version + "\n";
        return result;
    }
    for (const QString& file : parser.positionalArguments())
        result.files.push_back(bytesFromQString(file));
    const auto end = std::find(arguments.begin(), arguments.end(), std::string("--"));
    result.toolkitArguments.assign(arguments.begin(), end);
    // Qt reads "-platform" and "--platform" alike, with the value apart or
    // after "=".
    result.platformGiven = std::any_of(arguments.begin(), end, [](const std::string& a) {
        return a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0 || a.rfind("--platform=", 0) == 0;
    });

    // Which options go with which mode.
    const QList<const QCommandLineOption*> listOptions{&winners, &from, &to, &allowDuplicates, &exclude, &profile};
    const bool drawing = parser.isSet(draw);
    const bool committing = parser.isSet(commit);
    const bool verifying = parser.isSet(verify);
    if (int(drawing) + int(committing) + int(verifying) > 1)
        return usageError(QStringLiteral("--draw, --commit and --verify do not go together."));
    const auto needs = [&](const QCommandLineOption& option, bool allowed, const QString& modes) {
        return parser.isSet(option) && !allowed ? std::optional<CommandLine>(usageError(QStringLiteral("--")
                   + option.names().front() + QStringLiteral(" needs ") + modes + QStringLiteral(".")))
                                                : std::nullopt;
    };
    for (const QCommandLineOption* option : listOptions)
        if (auto error = needs(*option, drawing || committing, QStringLiteral("--draw")))
            return *error;
    for (const QCommandLineOption* option : {&seed, &output})
        if (auto error = needs(*option, drawing, QStringLiteral("--draw")))
            return *error;
    if (auto error = needs(record, drawing || committing, QStringLiteral("--draw")))
        return *error;
    for (const QCommandLineOption* option : {&seedSource, &seedForm, &seedNumbers, &seedLength})
        if (auto error = needs(*option, committing, QStringLiteral("--commit")))
            return *error;
    if (auto error = needs(commitment, drawing || verifying, QStringLiteral("--draw or --verify")))
        return *error;
    // The last value counts where an option is given twice, as usual.
    const auto last = [&](const QCommandLineOption& option) -> std::optional<std::string> {
        if (!parser.isSet(option))
            return std::nullopt;
        return bytesFromQString(parser.values(option).constLast());
    };
    result.commitment = last(commitment);
    if (verifying) {
        if (result.files.size() != 1)
            return usageError(QStringLiteral("--verify takes one RECORD."));
        result.mode = CommandLine::Mode::Verify;
        return result;
    }
    if (!drawing && !committing)
        return result;

    result.mode = drawing ? CommandLine::Mode::Draw : CommandLine::Mode::Commit;
    if (result.commitment) {
        // The commitment fixed all of them.
        for (const QCommandLineOption* option : listOptions)
            if (parser.isSet(*option))
                return usageError(QStringLiteral("--") + option->names().front()
                    + QStringLiteral(" does not go with --commitment, which fixes it."));
        if (!parser.isSet(seed))
            return usageError(QStringLiteral("--draw --commitment needs --seed."));
    } else if (result.files.empty()) {
        return usageError(QStringLiteral("--") + (drawing ? QStringLiteral("draw") : QStringLiteral("commit"))
            + QStringLiteral(" needs at least one FILE."));
    }
    if (const auto text = last(winners)) {
        const bool digits = !text->empty() && text->size() <= 5
            && std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long long value = digits ? std::stoll(*text) : 0;
        if (value < 1 || value > 99999)
            return usageError(QStringLiteral("--winners takes a number from 1 to 99999."));
        result.winners = value;
    }
    const auto oneLine = [](const std::string& text) {
        return text.find_first_of("\r\n") == std::string::npos && text.find("\xE2\x80\xA8") == std::string::npos
            && text.find("\xE2\x80\xA9") == std::string::npos;
    };
    for (const auto& [option, marker] : {std::pair{&from, &result.startMarker}, std::pair{&to, &result.endMarker}}) {
        *marker = last(*option);
        // A marker is one line, as its field in the window is.
        if (*marker && !oneLine(**marker))
            return usageError(QStringLiteral("--") + option->names().front()
                + QStringLiteral(" takes one line: the marker holds a line break."));
    }
    result.allowDuplicates = parser.isSet(allowDuplicates);
    for (const QString& file : parser.values(exclude))
        result.excludeFiles.push_back(bytesFromQString(file));
    result.profile = last(profile);
    result.seed = last(seed);
    if (result.seed) {
        if (const std::string problem = seedProblem(*result.seed); !problem.empty())
            return usageError(QString::fromStdString("--seed: " + problem + "."));
    }
    result.output = last(output);
    result.record = last(record);
    if (committing) {
        result.seedSource = last(seedSource);
        if (!result.seedSource || result.seedSource->find_first_not_of(" \t") == std::string::npos)
            return usageError(QStringLiteral("--commit needs --seed-source: where the seed will come from."));
        if (!oneLine(*result.seedSource))
            return usageError(QStringLiteral("--seed-source takes one line."));
        if (const auto form = last(seedForm)) {
            if (*form == "text")
                return usageError(QStringLiteral("--seed-form text leaves the seed's spelling to you, so it could "
                                                 "be spelt until a favourite wins: use \"numbers\" with "
                                                 "--seed-numbers, or \"hex\" with --seed-length."));
            if (*form != "numbers" && *form != "hex")
                return usageError(QStringLiteral("--seed-form takes \"numbers\" or \"hex\"."));
            result.seedForm = *form;
        }
        const bool hex = result.seedForm == "hex";
        const QCommandLineOption& countOption = hex ? seedLength : seedNumbers;
        const QCommandLineOption& otherOption = hex ? seedNumbers : seedLength;
        const QString countName = QStringLiteral("--") + countOption.names().front();
        if (parser.isSet(otherOption))
            return usageError(QStringLiteral("--") + otherOption.names().front()
                + QStringLiteral(" does not go with --seed-form ") + QString::fromStdString(result.seedForm)
                + QStringLiteral("; it takes ") + countName + QStringLiteral("."));
        const auto count = last(countOption);
        if (!count)
            return usageError(QStringLiteral("--commit --seed-form ") + QString::fromStdString(result.seedForm)
                + QStringLiteral(" needs ") + countName
                + (hex ? QStringLiteral(": how many hexadecimal digits the seed will be.")
                       : QStringLiteral(": how many numbers the seed will give.")));
        const bool digits = !count->empty() && count->size() <= 4
            && std::all_of(count->begin(), count->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long long value = digits ? std::stoll(*count) : 0;
        if (value < 1 || value > 1000)
            return usageError(countName + QStringLiteral(" takes a number from 1 to 1000."));
        result.seedCount = static_cast<std::size_t>(value);
        if (!result.record)
            return usageError(QStringLiteral("--commit needs --record: the commitment's file."));
    }
    return result;
}

void printCommandLineOutput(const CommandLine& commandLine)
{
    std::fwrite(commandLine.out.data(), 1, commandLine.out.size(), stdout);
    std::fwrite(commandLine.err.data(), 1, commandLine.err.size(), stderr);
    std::fflush(stdout);
}

} // namespace tombolix
