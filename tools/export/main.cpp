// scales-export: writes the weighing journal, the summary per product or the catalogue of a data
// folder to a CSV or XLSX file. It only reads: the tables are opened read-only, so it takes no
// write lock and can run while the program weighs.
#include "app/AppError.h"
#include "data/ConnectionString.h"
#include "data/Database.h"
#include "export/CsvWriter.h"
#include "export/ExportFile.h"
#include "export/ExportSources.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// Printed on standard output for --help, and on standard error after any argument error, which
// ends with exit code 2.
const char* const Usage =
    "Usage: scales-export [options] journal|summary|catalogue <data folder>\n"
    "\n"
    "Writes the weighing journal (every weighing, one row each, with the product's name from the\n"
    "catalogue, empty when the product has been deleted), the summary per product as the reports\n"
    "window shows it, or the catalogue of the data folder (the folder holding Products.DBF and\n"
    "Protocol.DBF) as CSV (UTF-8, ';', decimal comma, dd.mm.yyyy) or XLSX.\n"
    "\n"
    "Options:\n"
    "  --from DATE         first day of the period (dd.mm.yyyy or yyyy-mm-dd); default: no limit\n"
    "  --to DATE           last day of the period, included; default: no limit\n"
    "  --type TYPE         in (Приход, 1) or out (Расход, 2); default: both\n"
    "  --all-rows          include the weighings marked deleted (cancelled)\n"
    "  --format csv|xlsx   default: the extension of --output, else csv\n"
    "  --output FILE       the file to write; default: CSV to standard output\n"
    "  --help              show this text\n"
    "\n"
    "The period and the type apply to the journal and the summary. Exit status: 0 done,\n"
    "1 the tables could not be read or the file not written, 2 bad arguments.\n";

// Kept separate from AppError so that main can return exit code 2 for argument mistakes and exit
// code 1 for data or file failures.
struct BadArguments
{
    QString text;
};

// Tries the day-first dotted form first, then the ISO form. The first valid parse wins. Text that
// matches neither form throws, naming the option.
QDate parseDate(const QString& option, const QString& text)
{
    for (const char* format : {"dd.MM.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    throw BadArguments {QStringLiteral("%1: not a date: \"%2\" (use dd.mm.yyyy or yyyy-mm-dd)").arg(option, text)};
}

// Trimmed and matched without regard to case, so " Приход " and "IN" both give 1. "all" and "both"
// give 0, which means no filter by type.
int parseType(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("in") || t == QLatin1String("1") || t == QStringLiteral("приход"))
        return 1;
    if (t == QLatin1String("out") || t == QLatin1String("2") || t == QStringLiteral("расход"))
        return 2;
    if (t == QLatin1String("all") || t == QLatin1String("both"))
        return 0;
    throw BadArguments {QStringLiteral("--type: unknown operation type \"%1\" (use in, out or both)").arg(text)};
}

struct Options
{
    QString what;
    QString folder;
    ExportSources::Period period;
    QString output;
    // An empty format means it is chosen later from the output file's extension.
    QString format;
};

// Walks the arguments after the program name. The value lambda takes the next argument and
// advances i past it, so that argument is never read as an option, even if it starts with '-'. A
// repeated option keeps its last value. A lone "-" counts as a positional word.
Options parse(const QStringList& args)
{
    Options options;
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw BadArguments {QStringLiteral("%1 needs a value").arg(arg)};
            return args.at(++i);
        };
        if (arg == QLatin1String("--from"))
            options.period.from = parseDate(arg, value());
        else if (arg == QLatin1String("--to"))
            options.period.to = parseDate(arg, value());
        else if (arg == QLatin1String("--type"))
            options.period.operType = parseType(value());
        else if (arg == QLatin1String("--all-rows"))
            options.period.allRows = true;
        else if (arg == QLatin1String("--format"))
            options.format = value().toLower();
        else if (arg == QLatin1String("--output") || arg == QLatin1String("-o"))
            options.output = value();
        else if (arg.startsWith(u'-') && arg.size() > 1)
            throw BadArguments {QStringLiteral("unknown option %1").arg(arg)};
        else
            positional << arg;
    }
    // Exactly two positional words are needed, in order: what to export, then the folder.
    if (positional.size() != 2)
        throw BadArguments {QStringLiteral("expected what to export and the data folder")};
    options.what = positional.at(0);
    options.folder = positional.at(1);
    if (options.what != QLatin1String("journal") && options.what != QLatin1String("summary")
        && options.what != QLatin1String("catalogue"))
        throw BadArguments {
            QStringLiteral("unknown export \"%1\" (use journal, summary or catalogue)").arg(options.what)};
    if (!options.format.isEmpty() && options.format != QLatin1String("csv") && options.format != QLatin1String("xlsx"))
        throw BadArguments {QStringLiteral("--format: use csv or xlsx, not \"%1\"").arg(options.format)};
    // The check applies only when both ends are given. Equal dates are allowed and select a single
    // day.
    if (options.period.from.isValid() && options.period.to.isValid() && options.period.to < options.period.from)
        throw BadArguments {QStringLiteral("the period ends before it begins")};
    // Without --output the table goes to standard output as CSV, so asking for XLSX there is
    // refused.
    if (options.output.isEmpty() && options.format == QLatin1String("xlsx"))
        throw BadArguments {QStringLiteral("XLSX needs --output")};
    return options;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --help or -h anywhere on the line wins, even where it stands as another option's value, and
    // nothing else is checked.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    Options options;
    try {
        options = parse(args);
    } catch (const BadArguments& e) {
        std::fprintf(stderr, "scales-export: %s\n\n%s", e.text.toLocal8Bit().constData(), Usage);
        return 2;
    }

    try {
        // Read-only: the tables are read through the program's own data store, without locks.
        const QString folder = QDir(options.folder).absolutePath();
        QString connection = BuildConnectionString(folder);
        // Switches the connection to read-only by editing its text. replace changes it only where
        // that exact substring appears.
        connection.replace(QStringLiteral("ReadOnly=False"), QStringLiteral("ReadOnly=True"));
        Database db(QStringLiteral("export"));
        db.setConnectionString(connection);
        db.open();

        Export::Table table;
        // The period and type options reach only the journal and summary sources; the catalogue
        // ignores them.
        if (options.what == QLatin1String("journal"))
            table = ExportSources::journal(db, options.period);
        else if (options.what == QLatin1String("summary"))
            table = ExportSources::summary(db, options.period);
        else
            table = ExportSources::catalogue(db);

        if (options.output.isEmpty()) {
            const QByteArray bytes = CsvWriter::toCsv(table);
            // A short write or a failed flush turns into an AppError, so a closed pipe ends the
            // tool with exit code 1.
            if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
                || std::fflush(stdout) != 0)
                throw AppError(QStringLiteral("Не удалось записать в стандартный вывод."));
        } else {
            // The fallback is XLSX only when --format xlsx was given, and CSV otherwise.
            const ExportFile::Format fallback =
                options.format == QLatin1String("xlsx") ? ExportFile::Format::Xlsx : ExportFile::Format::Csv;
            // An explicit --format is used as given. Without it, the output path's extension
            // decides, with CSV when that gives no answer.
            const ExportFile::Format format =
                options.format.isEmpty() ? ExportFile::formatOfPath(options.output, fallback) : fallback;
            ExportFile::write(table, options.output, format);
            // The count of written rows goes to standard error and names the output file.
            std::fprintf(stderr,
                         "%s\n",
                         qPrintable(QStringLiteral("Записано строк: %1 в %2")
                                        .arg(table.rows.size())
                                        .arg(QDir::toNativeSeparators(options.output))));
        }
    } catch (const AppError& e) {
        std::fprintf(stderr, "scales-export: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
