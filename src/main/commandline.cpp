#include "main/commandline.h"

#include "buildinfo.h"
#include "ui/qtbytes.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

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
    parser.setApplicationDescription(QStringLiteral("A random winner picker: draws random winners from lists of "
                                                    "competitors read from text files."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the program's version and exit."));
    parser.addOption(help);
    parser.addOption(version);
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
                       "\"Add competitors\" adds them."),
        QStringLiteral("[FILE...]"));

    QStringList texts;
    for (const std::string& argument : arguments)
        texts << qStringFromBytes(argument);
    const QString name = programName(arguments);

    CommandLine result;
    if (!parser.parse(texts)) {
        result.exitCode = 2;
        result.err = bytesFromQString(name + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '")
            + name + QStringLiteral(" --help' for more information.\n"));
        return result;
    }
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
    return result;
}

void printCommandLineOutput(const CommandLine& commandLine)
{
    std::fwrite(commandLine.out.data(), 1, commandLine.out.size(), stdout);
    std::fwrite(commandLine.err.data(), 1, commandLine.err.size(), stderr);
    std::fflush(stdout);
}

} // namespace tombolix
