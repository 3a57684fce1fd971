// lorvane: cross-tables and tables from CSV files and workbooks, on the command line.
//
//   lorvane crosstab sales.csv --x region,product --y month --value amount -o sales.xlsx
//   lorvane table sales.csv -o table.xlsx --name sales --title "Sales"
//   lorvane info book.xlsx
//
// Exit status: 0 on success, 2 for bad usage or input, 1 for a failure while working.
#include <sys/ioctl.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "crosstab/crosstab.h"
#include "crosstab/csv_source.h"
#include "crosstab/input_files.h"
#include "crosstab/multi_source.h"
#include "crosstab/output_terminal.h"
#include "crosstab/table_output.h"
#include "crosstab/workbook_info.h"
#include "crosstab/workbook_io.h"
#include "crosstab/workbook_rows.h"
#include "crosstab_flags.h"
#include "interrupt_cleanup.h"
#include "libreoffice_output.h"
#include "lorvane/error.h"
#include "platform/temporary_name.h"
#include "progress_display.h"
#include "server/save_progress.h"

using namespace lorvane;
using namespace lorvane::crosstab;
using lorvane::cli::ProgressDisplay;

namespace {

// Turns a command line into one of three jobs: building a cross-table, writing a table workbook,
// or describing an existing workbook. main binds the options of the subcommands to local
// variables, parses, and then runs the chosen job as a lambda inside guarded, which converts
// exceptions to an exit status. The two building jobs read rows through a RowSource that
// open_source picks from the input's form. Progress goes to standard error through one
// ProgressDisplay, which is cleared before a result is printed on standard output.
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;

struct InputOptions {
  std::vector<std::string> inputs;
  std::string delimiter;
  bool no_header = false;
};

void add_input_options(CLI::App& cmd, InputOptions& in) {
  cmd.add_option("INPUT", in.inputs,
                 "CSV or TSV files (also .gz), - for standard input, book.xlsx[:Sheet or table name], a "
                 "quoted pattern ('logs/*.csv') or a folder of part files (month=2001-01/part-0.csv: the "
                 "folder keys become columns); several inputs need the same columns")
      ->required();
  cmd.add_option("--delimiter", in.delimiter,
                 "field delimiter of a CSV input (default: tab for .tsv, else comma; \\t for tab)");
  cmd.add_flag("--no-header", in.no_header, "the first row is data; columns are named 1, 2, ...");
}

std::unique_ptr<RowSource> open_one(const std::string& input, const InputOptions& in, bool quiet);

std::unique_ptr<RowSource> open_source(const InputOptions& in, bool quiet) {
  std::vector<InputFile> files = expand_inputs(in.inputs);
  if (std::count_if(files.begin(), files.end(), [](const InputFile& f) { return f.path == "-"; }) > 1)
    raise_input("- (standard input) can be read once only");
  if (files.size() == 1 && files[0].keys.empty()) return open_one(files[0].path, in, quiet);
  return std::make_unique<MultiSource>(std::move(files), [&in, quiet](const InputFile& f) {
    std::unique_ptr<RowSource> one = open_one(f.path, in, quiet);
    // Each file is parsed on threads of its own, as a single file is.
    if (auto* csv = dynamic_cast<CsvSource*>(one.get()); csv && csv->can_read_ahead()) csv->parse_ahead();
    return one;
  });
}

std::unique_ptr<RowSource> open_one(const std::string& input, const InputOptions& in, bool quiet) {
  // Rows typed at a terminal are unusual enough to say what is going on.
  if (input == "-" && !quiet && isatty(STDIN_FILENO))
    std::fputs("lorvane: reading rows from the terminal; end them with Ctrl-D\n", stderr);
  if (input != "-" && is_workbook_path(input)) return std::make_unique<WorkbookRows>(input, !in.no_header);
  CsvOptions o;
  o.header = !in.no_header;
  if (!in.delimiter.empty()) {
    if (in.delimiter == "\\t" || in.delimiter == "tab")
      o.delimiter = '\t';
    else if (in.delimiter == "\"" || in.delimiter == "\n" || in.delimiter == "\r")
      raise_input("--delimiter cannot be a quote or a line break");
    else if (in.delimiter.size() == 1)
      o.delimiter = in.delimiter[0];
    else
      raise_input("--delimiter takes one character (or \\t), not " + quote_text(in.delimiter));
  }
  return std::make_unique<CsvSource>(input, o);
}

// A comma inside parentheses belongs to a derived key: "bin(distance,500),region" is two columns.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out(1);
  int depth = 0;
  for (char c : text) {
    if (c == ',' && depth == 0) {
      out.emplace_back();
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    out.back() += c;
  }
  return out;
}

// Blanks around a name of a list ("origin, weekday") are the list's, not the name's.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// The column names of --x or --y; an empty name (",region", "region,") is a slip, never a column.
std::vector<std::string> column_list(const char* option, const std::string& text) {
  std::vector<std::string> out = split_list(text);
  for (std::string& name : out) name = trimmed(name);
  for (const std::string& name : out)
    if (name.empty())
      raise_input(std::string(option) + " " + quote_text(text) +
                  (out.size() == 1 ? ": no column named" : ": an empty column name"));
  return out;
}

// `text` on one line: the line breaks of a chained library message ("...\r\n// ...") become " // ".
std::string one_line(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c == '\0' ? ' ' : c;
      continue;
    }
    while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    if (text.compare(i + 1, 3, "// ") == 0) i += 3;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (i + 1 < text.size()) out += " // ";
  }
  return out;
}

void print_error(const std::string& message) {
  const std::string line = "lorvane: " + one_line(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int report_error(ProgressDisplay& display, const std::exception& e, int code) {
  display.clear();
  print_error(message_of(e));
  return code;
}

// Runs `work` with the exit status its outcome calls for.
template <class F>
int guarded(ProgressDisplay& display, F&& work) {
  // The first matching handler wins, so std::exception must stay last or it would swallow the more
  // specific types and their exit codes.
  try {
    work();
    return kExitOk;
  } catch (const CrosstabError& e) {
    return report_error(display, e, e.kind() == ErrorKind::Input ? kExitUsage : kExitFailure);
  } catch (const AutomationError& e) {
    return report_error(display, e, kExitFailure);
  } catch (const std::bad_alloc&) {
    // Prints a literal instead of going through message_of, which needs a string when memory has
    // just run out.
    display.clear();
    std::fprintf(stderr, "lorvane: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    return report_error(display, e, kExitFailure);
  }
}

// The width to print a table in: the terminal's, else $COLUMNS, else none (a pipe takes every column).
int terminal_width() {
  struct winsize ws {};
  if (isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  if (const char* c = std::getenv("COLUMNS")) {
    const int n = std::atoi(c);
    if (n > 0) return n;
  }
  return 0;
}

// The output's folder before a save: temporaries an earlier run left when it was killed go, and this
// run's own go if it is interrupted.
void prepare_folder(const std::string& output) {
  const std::string folder = folder_of(output);
  platform::remove_stale_temporaries(folder);
  lorvane::cli::remove_on_interrupt(folder, platform::temporary_name_prefix());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lorvane: formatted cross-table and table workbooks from CSV files and workbooks"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("lorvane ") + LORVANE_VERSION);
  app.set_help_all_flag("--help-all", "every command's options (the manual page is made of them)");
  app.footer("Run 'lorvane COMMAND --help' for a command's options and an example.");
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "no progress on standard error")->configurable(false);

  // ---- crosstab
  CLI::App* ct = app.add_subcommand("crosstab", "rows of data -> a formatted cross-table workbook (.xlsx)");
  InputOptions ct_in;
  add_input_options(*ct, ct_in);
  std::string x_cols, y_cols, names, subtotals, output;
  lorvane::cli::CrosstabFlags flags;
  CrosstabOptions co;
  std::vector<std::string> formats;
  bool faithful = false;
  ct->add_option("--x", x_cols, "columns of the X axis (across), outermost first: region,product")
      ->required();
  ct->add_option("--y", y_cols, "columns of the Y axis (down), outermost first: month,day")->required();
  lorvane::cli::add_crosstab_flags(*ct, flags);
  ct->add_option("--names", names,
                 "coordinate names shown, X then Y, comma-separated (default: the column names)");
  ct->add_option("--subtotals", subtotals, "subtotals and grand total on the x axis, the y axis or both")
      ->check(CLI::IsMember({"x", "y", "both"}));
  ct->add_option("--total-label", co.total_label, "label of the subtotal headings (default: Total)");
  ct->add_option("--title", co.titles, "a heading line above the table (repeatable)")
      ->allow_extra_args(false);
  ct->add_option(
        "--format", formats,
        "PATTERN=FORMATSTRING (repeatable): a format for the cells the pattern selects; the pattern is "
        "the coordinate values, X then Y, comma-separated, * for any value, empty for the subtotal: "
        "--format 'North,*,*=fill_color_index=36'")
      ->allow_extra_args(false);
  ct->add_option("--params", co.visualize_params,
                 "visualization parameters passed to Visualize: 'crdval_mode=1'");
  ct->add_option("--sheet", co.sheet_name, "name of the output sheet");
  ct->add_flag(
      "--faithful-headings", faithful,
      "size and word-break the headings exactly as Visualize does by default (names may split inside "
      "a word)");
  ct->add_option(
      "-o,--output", output,
      "where the table goes, by its extension: .xlsx (a workbook), .csv (the sheet's rows), .md (a "
      "Markdown table), .html (one page), or - (printed aligned here); a file is replaced only "
      "when the run succeeds");
  bool in_office = false;
  ct->add_flag("--libreoffice", in_office,
               "render into a new document of the LibreOffice listening on $LORVANE_OFFICE (default "
               "pipe,name=lorvane; started if none) and leave it open there; -o saves it too");
  ct->footer(
      "Example:\n"
      "  lorvane crosstab examples/sales.csv --x region,product --y month --value amount \\\n"
      "      --subtotals both --title 'Sales 2026' --number-format '#,##0.00' -o sales.xlsx\n");

  // ---- table
  CLI::App* tb =
      app.add_subcommand("table", "rows of data -> a named table workbook the library's iterator reads");
  InputOptions tb_in;
  add_input_options(*tb, tb_in);
  TableOptions to;
  std::string tb_output;
  tb->add_option("-o,--output", tb_output, "the workbook to write (replaced only when the run succeeds)")
      ->required();
  tb->add_option("--name", to.name, "the table's workbook name (default: table1)");
  tb->add_option("--title", to.title, "the title row above the table");
  tb->add_option("--sheet", to.sheet_name, "name of the sheet");
  std::string text_columns;
  tb->add_option("--text-columns", text_columns,
                 "columns kept as texts even where they read as numbers: zip,account (a field whose "
                 "number would show otherwise, 00501, +1, 16 digits or more, is a text anyway)");
  tb->footer(
      "Example:\n  lorvane table examples/sales.csv --name sales --title 'Sales 2026' -o table.xlsx\n");

  // ---- info
  CLI::App* in = app.add_subcommand("info", "sheets, used ranges, names and tables of a workbook");
  std::string book_path;
  in->add_option("BOOK", book_path, "the workbook (.xlsx)")->required();
  in->footer("Example:\n  lorvane info table.xlsx\n");

  for (CLI::App* sub : {ct, tb, in}) sub->add_flag("-q,--quiet", quiet, "no progress on standard error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line, in the form of every other error, naming the help of the command at fault.
    std::string help = "lorvane --help";
    for (CLI::App* sub : {ct, tb, in})
      if (sub->parsed()) help = "lorvane " + sub->get_name() + " --help";
    print_error(std::string(e.what()) + " (" + help + " shows the options)");
    return kExitUsage;
  }

  ProgressDisplay display(!quiet);
  if (ct->parsed()) {
    return guarded(display, [&] {
      co.x = column_list("--x", x_cols);
      co.y = column_list("--y", y_cols);
      if (!names.empty())
        for (const std::string& name : split_list(names)) co.names.push_back(trimmed(name));
      if (!subtotals.empty()) parse_subtotals(subtotals, co.subtotals);
      for (const std::string& f : formats) {
        FormatRule rule;
        if (!parse_format_rule(f, rule))
          raise_input("--format " + quote_text(f) + ": PATTERN=FORMATSTRING expected");
        co.formats.push_back(rule);
      }
      co.readable_headings = !faithful;
      lorvane::cli::apply_crosstab_flags(*ct, flags, co);
      if (output.empty() && !in_office) raise_input("-o,--output is required (or --libreoffice)");
      if (in_office && !output.empty() && !is_workbook_path(output))
        raise_input("--libreoffice saves the document as a workbook: -o book.xlsx");
      if (!output.empty()) {
        // Against the files the inputs name: a pattern may match an earlier run's output.
        for (const InputFile& f : expand_inputs(ct_in.inputs)) check_output_path(output, f.path, true);
        if (output != "-") prepare_folder(output);
      }
      std::unique_ptr<RowSource> source = open_source(ct_in, quiet);
      if (in_office) {
        lorvane::cli::OfficeResult o =
            lorvane::cli::run_crosstab_in_office(*source, co, output, display.callback());
        display.clear();
        std::printf("LibreOffice: %s%s: %lld rows, a table of %d columns and %d rows\n", o.document.c_str(),
                    o.started ? " (office started)" : "", (long long)o.table.rows, o.table.sheet_columns,
                    o.table.sheet_rows);
        return;
      }
      CrosstabResult r = run_crosstab(*source, co, output, display.callback());
      display.clear();
      for (const std::string& w : r.warnings) print_error("warning: " + w);
      if (r.grid) {
        const std::string table = grid_to_terminal(*r.grid, terminal_width());
        std::fwrite(table.data(), 1, table.size(), stdout);
        return;
      }
      std::printf("%s: %lld rows, a table of %d columns and %d rows\n", output.c_str(), (long long)r.rows,
                  r.sheet_columns, r.sheet_rows);
    });
  }
  if (tb->parsed()) {
    return guarded(display, [&] {
      if (!text_columns.empty()) to.text_columns = column_list("--text-columns", text_columns);
      for (const InputFile& f : expand_inputs(tb_in.inputs)) check_output_path(tb_output, f.path);
      prepare_folder(tb_output);
      std::unique_ptr<RowSource> source = open_source(tb_in, quiet);
      int64_t rows = 0;
      Variant book = write_table(*source, to, display.callback(), &rows);
      const ProgressFn progress = display.callback();
      try {
        if (progress) progress(ProgressEvent{Phase::Saving, rows, 0, 0, false});
        lorvane::server::SaveProgressScope cells([&](uint64_t done, uint64_t total) {
          if (progress) progress(ProgressEvent{Phase::Saving, rows, int64_t(done), int64_t(total), false});
        });
        save_workbook_atomically(book, tb_output);
        if (progress) progress(ProgressEvent{Phase::Saving, rows, 0, 0, true});
      } catch (...) {
        close_workbook(book);
        throw;
      }
      close_workbook(book);
      display.clear();
      std::printf("%s: table %s of %lld rows\n", tb_output.c_str(), workbook_name_of(to.name).c_str(),
                  (long long)rows);
    });
  }
  return guarded(display, [&] {
    const std::string file = WorkbookPath::parse(book_path).file;
    Variant book = open_workbook(file);
    WorkbookInfo info;
    try {
      info = describe_workbook(book);
    } catch (...) {
      close_workbook(book);
      throw;
    }
    close_workbook(book);
    std::fputs(format_workbook_info(file, info).c_str(), stdout);
  });
}
