#include "main/commandline.h"

#include "buildinfo.h"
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
    parser.setApplicationDescription(
        QStringLiteral("A random winner picker: draws random winners from lists of competitors read from text files.\n"
                       "\n"
                       "Without --draw or --verify it opens its window and adds the FILEs at start.\n"
                       "  <executable_name> --draw [OPTIONS] FILE...   draws from the FILEs, no window\n"
                       "  <executable_name> --verify RECORD            runs a recorded draw again and compares"));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption draw(QStringLiteral("draw"),
        QStringLiteral("Load the FILEs as \"Add competitors\" does, draw as \"Make extractions\" does and print "
                       "the winners list; no window."));
    const QCommandLineOption verify(QStringLiteral("verify"),
        QStringLiteral("Check the draw record RECORD: its files, its competitors and every winner line."));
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
        QStringLiteral("With --draw: the seed; decimal digits up to 4294967295 are a number, anything else is text "
                       "(default: the millisecond tick count, as the window)."),
        QStringLiteral("SEED"));
    const QCommandLineOption output(QStringLiteral("output"),
        QStringLiteral("With --draw: also save the winners list to FILE, as \"Save all winners\" does."),
        QStringLiteral("FILE"));
    const QCommandLineOption record(QStringLiteral("record"),
        QStringLiteral("With --draw: write the draw record to FILE, for --verify."), QStringLiteral("FILE"));
    for (const QCommandLineOption* option : {&help, &version, &draw, &verify, &winners, &from, &to, &allowDuplicates,
             &exclude, &profile, &seed, &output, &record})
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
        result.err = bytesFromQString(name + QStringLiteral(": ") + text + QStringLiteral("\nTry '") + name
            + QStringLiteral(" --help' for more information.\n"));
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

    const QList<const QCommandLineOption*> drawOptions{
        &winners, &from, &to, &allowDuplicates, &exclude, &profile, &seed, &output, &record};
    const bool drawing = parser.isSet(draw);
    if (drawing && parser.isSet(verify))
        return usageError(QStringLiteral("--draw and --verify do not go together."));
    if (!drawing) {
        for (const QCommandLineOption* option : drawOptions)
            if (parser.isSet(*option))
                return usageError(QStringLiteral("--") + option->names().front() + QStringLiteral(" needs --draw."));
    }
    if (parser.isSet(verify)) {
        if (result.files.size() != 1)
            return usageError(QStringLiteral("--verify takes one RECORD."));
        result.mode = CommandLine::Mode::Verify;
        return result;
    }
    if (!drawing)
        return result;

    result.mode = CommandLine::Mode::Draw;
    if (result.files.empty())
        return usageError(QStringLiteral("--draw needs at least one FILE."));
    // The last value counts where an option is given twice, as usual.
    const auto last = [&](const QCommandLineOption& option) -> std::optional<std::string> {
        if (!parser.isSet(option))
            return std::nullopt;
        return bytesFromQString(parser.values(option).constLast());
    };
    if (const auto text = last(winners)) {
        const bool digits = !text->empty() && text->size() <= 5
            && std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
        const long long value = digits ? std::stoll(*text) : 0;
        if (value < 1 || value > 99999)
            return usageError(QStringLiteral("--winners takes a number from 1 to 99999."));
        result.winners = value;
    }
    for (const auto& [option, marker] : {std::pair{&from, &result.startMarker}, std::pair{&to, &result.endMarker}}) {
        *marker = last(*option);
        // A marker is one line, as its field in the window is.
        if (*marker
            && (marker->value().find_first_of("\r\n") != std::string::npos
                || marker->value().find("\xE2\x80\xA8") != std::string::npos
                || marker->value().find("\xE2\x80\xA9") != std::string::npos))
            return usageError(QStringLiteral("--") + option->names().front()
                + QStringLiteral(" takes one line: the marker holds a line break."));
    }
    result.allowDuplicates = parser.isSet(allowDuplicates);
    for (const QString& file : parser.values(exclude))
        result.excludeFiles.push_back(bytesFromQString(file));
    result.profile = last(profile);
    result.seed = last(seed);
    result.output = last(output);
    result.record = last(record);
    if (result.output && result.record && *result.output == *result.record)
        return usageError(QStringLiteral("--output and --record name the same file."));
    return result;
}

void printCommandLineOutput(const CommandLine& commandLine)
{
    std::fwrite(commandLine.out.data(), 1, commandLine.out.size(), stdout);
    std::fwrite(commandLine.err.data(), 1, commandLine.err.size(), stderr);
    std::fflush(stdout);
}

} // namespace tombolix
