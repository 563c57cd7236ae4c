/*
 * Turns the command line of a match into a match_config_t, and writes the help text and the short
 * text of a time control. match_args_parse makes one pass over the arguments, filling the config
 * directly but holding back the --each settings and the key=value settings of each engine. After
 * the pass it merges them, so an engine's own settings win wherever --each stood on the line. The
 * read_ helpers check one kind of value each and report trouble through fail, whose false travels
 * up to the caller with the error text set.
 */
#include "tools/match_args.h"

#include <cmath>
#include <cstring>

#include "tools/tool.h"

namespace {

// Upper bounds for the flags' numbers; GamesMax also limits --report, which counts pairs.
enum {
  GamesMax = 1000000,
  ConcurrencyMax = 256,
};

// One line per flag: the flag with its arguments, and what it does.
struct help_row_t {
  // Printed as it stands after two blanks; its length decides whether the explanation starts on
  // the same line.
  const char* flag;
  // One run of words without line breaks: match_args_help wraps it at blanks.
  const char* text;
};

// Printed in this order. The parser does not read this table, so a new flag needs a row here and a
// branch in match_args_parse.
const help_row_t HelpRows[] = {
    {"--engine SETTING...",
     "an engine: name=NAME cmd=PROGRAM [args=\"ARGS\"] [dir=DIR] [option.NAME=VALUE ...] "
     "[tc=...|st=...|nodes=N|depth=N]; the shorthand --engine CMD [NAME=VALUE...] runs CMD "
     "(a shell command line when it holds a blank) with those options. Give it twice"},
    {"--each SETTING...",
     "settings for both engines (dir=, option.NAME=VALUE, tc=, st=, nodes=, "
     "depth=); an engine's own settings come after them"},
    {"--tc [MOVES/]BASE[+INC]",
     "a clock for both: BASE seconds (or m:ss) for the game, or for every MOVES moves, and "
     "INC seconds after every move; the same as --each tc=..."},
    {"--st SECONDS", "a fixed time for every move (go movetime); the same as --each st=..."},
    {"--nodes N", "go nodes N for every move; the same as --each nodes=N"},
    {"--depth N", "go depth N for every move; the same as --each depth=N"},
    {"--time-margin MS",
     "an overrun of the clock or of the move time up to MS milliseconds "
     "is forgiven (default 0)"},
    {"--move-timeout S",
     "with nodes or depth, an engine that gives no move within S seconds loses (default 60)"},
    {"--openings SETTING...",
     "file=FILE [format=pgn|epd] [order=sequential|random] [plies=N] [start=N], or "
     "format=chess960 for the 960 start positions by their numbers; the shorthand "
     "--openings FILE reads a PGN or EPD file by its name. Each opening is played with both "
     "colours"},
    {"--plies N", "at most the first N plies of each opening (default: all)"},
    {"--seed N",
     "openings in a random order drawn from N (order=random without a seed "
     "draws one from the clock and prints it)"},
    {"--variant standard|fischerandom",
     "fischerandom plays Chess960: UCI_Chess960 is set on both engines, and the PGN gets "
     "Variant and FEN tags"},
    {"--games N",
     "games to play (default 2); games 2k+1 and 2k+2 are one opening with the "
     "colours swapped, a pair"},
    {"--concurrency N", "games played at once (default 1)"},
    {"--pgn FILE", "writes every finished game to FILE, and the match state to FILE.state"},
    {"--log FILE",
     "every line to and from each engine, and its standard error, with the time "
     "and the engine's name"},
    {"--resume STATE",
     "continues the match of the state file STATE with the same openings and colours; the "
     "arguments are taken from STATE (others given must be the same)"},
    {"--report N", "a status line every N pairs (default 10)"},
    {"--sprt ELO0 ELO1",
     "a sequential probability ratio test on the pair scores, logistic "
     "Elo; stops the match when it accepts H0 (Elo <= ELO0) or H1 (Elo >= "
     "ELO1)"},
    {"--alpha A", "the test's false-positive rate (default 0.05)"},
    {"--beta B", "the test's false-negative rate (default 0.05)"},
    {"--draw movenumber=M movecount=N score=CP",
     "from move M on, a draw when both engines reported scores within CP centipawns for N "
     "moves each in a row"},
    {"--adjudicate-draw M N CP", "the same as --draw movenumber=M movecount=N score=CP"},
    {"--resign movecount=N score=CP [twosided=true]",
     "a loss for the engine whose own score was -CP or worse for N moves in a row (with "
     "twosided=true, both engines must agree on the winner for N moves each)"},
    {"--adjudicate-win N CP", "the same as --resign movecount=N score=CP twosided=true"},
    {"--tb PATH",
     "adjudicates a position that the Syzygy tables of PATH hold (folders "
     "separated by ':'), through the engine's own probing code"},
    {"--max-moves N", "a draw when the game reaches N moves"},
    {"--help", "prints this text"},
};

// Builds the message and returns false, so that a caller can write "return fail(...)". A null
// `got` stands for something absent and drops the last part; otherwise the text reads like:
// --games: expected a whole number from 1 to 1000000, not "0".
bool fail(std::string* error, const std::string& what, const std::string& expected,
          const char* got) {
  *error = what + ": expected " + expected;
  if (got != nullptr) *error += ", not \"" + std::string(got) + "\"";
  return false;
}

// Seconds as a decimal number or as m:ss (minutes, and seconds with a fraction).
bool read_seconds(const std::string& text, double* seconds) {
  const size_t colon = text.find(':');
  // Without a colon the whole text is a number of seconds, so "90" and "1:30" give the same 90.
  if (colon == std::string::npos) return tool_read_double(text.c_str(), 0, 1e7, seconds);
  int minutes;
  double rest;
  const std::string second_part = text.substr(colon + 1);
  if (!tool_read_int(text.substr(0, colon).c_str(), 0, 100000, &minutes)) return false;
  // The part after the colon needs at least two characters, so "1:05" is read and "1:5" is
  // refused. The sign is tested here because a range that starts at 0 does not by itself rule out
  // "+5" or "-0".
  if (second_part.size() < 2 || !tool_read_double(second_part.c_str(), 0, 59.9999999, &rest) ||
      second_part[0] == '-' || second_part[0] == '+') {
    return false;
  }
  *seconds = minutes * 60.0 + rest;
  return true;
}

// Rounds instead of cutting off, since a decimal fraction such as 0.1 has no exact double: 0.1 s
// must become 100000, not one less.
int64_t microseconds(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

// [MOVES/]BASE[+INC]
bool read_clock(const std::string& text, match_limit_t* limit) {
  // Peels the text from both ends. "40/1:30+0.5" gives moves 40, then increment "0.5", and leaves
  // "1:30" as the base, stored as 90000000 and 500000 microseconds. `limit` is written only after
  // every part has been read.
  std::string rest = text;
  // Stays 0 without a slash, which means BASE is for the whole game; a written MOVES starts at 1,
  // so the two cannot be confused.
  int moves = 0;
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    if (!tool_read_int(rest.substr(0, slash).c_str(), 1, 10000, &moves)) return false;
    rest.erase(0, slash + 1);
  }
  std::string increment = "0";
  const size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    increment = rest.substr(plus + 1);
    rest.erase(plus);
  }
  double base_s, increment_s;
  // A base of zero is refused even when an increment is given, so "0+1" is no clock.
  if (!read_seconds(rest, &base_s) || base_s <= 0) return false;
  if (!tool_read_double(increment.c_str(), 0, 1e6, &increment_s)) return false;
  limit->kind = LimitClock;
  limit->moves = moves;
  limit->base_us = microseconds(base_s);
  limit->increment_us = microseconds(increment_s);
  return true;
}

// A time control setting "tc=", "st=", "nodes=" or "depth="; false when `key` is none of
// them. `ok` tells whether the value was good.
bool read_limit(const std::string& key, const std::string& value, match_limit_t* limit, bool* ok) {
  // Works on a copy, so a bad value leaves the caller's limit as it was. The copy also keeps the
  // fields of an earlier setting: after "tc=10" and then "nodes=5000" the base is still there, but
  // `kind` says that the nodes count.
  match_limit_t read = *limit;
  if (key == "tc") {
    *ok = read_clock(value, &read);
  } else if (key == "st") {
    double seconds;
    *ok = tool_read_double(value.c_str(), 0.001, 1e6, &seconds);
    // A move time shares base_us with the clock; `kind` tells which of the two it is.
    read.kind = LimitMoveTime;
    read.base_us = microseconds(seconds);
  } else if (key == "nodes") {
    *ok = tool_read_long(value.c_str(), 1, 1000000000000LL, &read.nodes);
    read.kind = LimitNodes;
  } else if (key == "depth") {
    *ok = tool_read_int(value.c_str(), 1, 200, &read.depth);
    read.kind = LimitDepth;
  } else {
    // `ok` is left untouched here: the false result only tells the caller to try the key against
    // its other settings.
    return false;
  }
  if (*ok) *limit = read;
  return true;
}

// Indexed by the limit's kind through limit_kind_of_key, so the entries must stay in the order of
// the Limit values. The empty first one belongs to no time control.
const char* const LimitExpected[] = {
    "", "[MOVES/]BASE[+INC], BASE in seconds or m:ss, INC in seconds (\"40/1:30+0.5\")",
    "seconds from 0.001", "a whole number from 1", "a whole number from 1 to 200"};

// Expects one of the four time control keys; whatever is not tc, st or nodes counts as depth.
// Callers ask only after read_limit or the flag test has matched the key.
int limit_kind_of_key(const std::string& key) {
  return key == "tc"      ? LimitClock
         : key == "st"    ? LimitMoveTime
         : key == "nodes" ? LimitNodes
                          : LimitDepth;
}

// Splits words on blanks (args="...").
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t pos = 0;
  // Runs of blanks yield no empty words: "-a  b " gives "-a" and "b". Only the blank separates and
  // quotes mean nothing here, so a single argument holding a blank cannot be passed this way.
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    const size_t end = text.find(' ', start);
    words.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    pos = end == std::string::npos ? text.size() : end;
  }
  return words;
}

// Sets or replaces a UCI option of an engine (names compare without regard to case).
void set_option(match_engine_t* engine, const std::string& name, const std::string& value) {
  // A replaced option keeps its place in the list and the spelling of its first mention: "hash"
  // set over "Hash" changes only the value.
  for (auto& option : engine->options) {
    if (strcasecmp(option.first.c_str(), name.c_str()) == 0) {
      option.second = value;
      return;
    }
  }
  engine->options.emplace_back(name, value);
}

// The key=value settings of --engine or --each. `each` refuses name, cmd and args.
bool read_engine_settings(const std::vector<std::string>& settings, bool each,
                          match_engine_t* engine, std::string* error) {
  const char* const flag = each ? "--each" : "--engine";
  for (const std::string& setting : settings) {
    const size_t equals = setting.find('=');
    // A setting needs a key before the equals sign. The first sign is the one that splits, so a
    // value may hold more of them.
    if (equals == std::string::npos || equals == 0) {
      return fail(error, flag, "KEY=VALUE settings", setting.c_str());
    }
    const std::string key = setting.substr(0, equals), value = setting.substr(equals + 1);
    bool ok = true;
    // Time controls are tried first. read_limit returning true with `ok` false means a known key
    // with a bad value, which deserves the message for that key and not the general one.
    if (read_limit(key, value, &engine->limit, &ok)) {
      if (!ok) {
        return fail(error, std::string(flag) + " " + key + "=",
                    LimitExpected[limit_kind_of_key(key)], value.c_str());
      }
    } else if (key.compare(0, 7, "option.") == 0 && key.size() > 7) {
      set_option(engine, key.substr(7), value);
    } else if (key == "dir") {
      engine->dir = value;
    } else if (!each && key == "name" && !value.empty()) {
      engine->name = value;
    } else if (!each && key == "cmd" && !value.empty()) {
      // Swaps the program and keeps its arguments, so cmd= and args= may come in either order.
      // With args="a b" read first, argv is "", "a", "b", and cmd=prog turns it into "prog", "a",
      // "b".
      const std::vector<std::string> rest(engine->argv.begin() + (engine->argv.empty() ? 0 : 1),
                                          engine->argv.end());
      engine->argv.assign(1, value);
      engine->argv.insert(engine->argv.end(), rest.begin(), rest.end());
    } else if (!each && key == "args") {
      // Element 0 is reserved for the program even when cmd= has not been read yet. An empty
      // string holds the place, and match_args_parse refuses the engine if it is still empty at
      // the end.
      const std::string program = engine->argv.empty() ? "" : engine->argv[0];
      engine->argv = split_words(value);
      engine->argv.insert(engine->argv.begin(), program);
    } else {
      return fail(error, flag,
                  each ? "dir=, option.NAME=VALUE, tc=, st=, nodes= or depth="
                       : "name=, cmd=, args=, dir=, option.NAME=VALUE, tc=, st=, nodes= or "
                         "depth=",
                  setting.c_str());
    }
  }
  return true;
}

// The settings after a flag, up to the next argument that starts with "--".
std::vector<std::string> settings_after(int argc, char** argv, int* i) {
  // Leaves `i` on the last setting taken, so the caller's own i++ lands on the next flag. With
  // nothing to take, `i` stays on the flag and the list is empty, which the callers turn into an
  // error.
  std::vector<std::string> settings;
  while (*i + 1 < argc && strncmp(argv[*i + 1], "--", 2) != 0) settings.push_back(argv[++*i]);
  return settings;
}

// Compares without regard to case, so "BOOK.EPD" counts as an EPD file too.
bool ends_with(const std::string& text, const char* end) {
  const size_t length = strlen(end);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, end) == 0;
}

bool read_openings(const std::vector<std::string>& settings, match_config_t* config,
                   std::string* error) {
  if (settings.empty()) return fail(error, "--openings", "FILE or file=FILE settings", nullptr);
  // Kept apart from the config until the loop is over, because format= may come before or after
  // the file name. The config's own format is set only when the whole list has been accepted.
  int format = OpeningsNone;
  for (const std::string& setting : settings) {
    const size_t equals = setting.find('=');
    const std::string key = equals == std::string::npos ? "" : setting.substr(0, equals);
    // A word without an equals sign is the file itself, the shorthand form.
    const std::string value = equals == std::string::npos ? setting : setting.substr(equals + 1);
    if (key.empty() || key == "file") {
      if (value.empty()) return fail(error, "--openings file=", "a file name", nullptr);
      config->openings = value;
    } else if (key == "format") {
      if (value == "pgn") {
        format = OpeningsPgn;
      } else if (value == "epd") {
        format = OpeningsEpd;
      } else if (value == "chess960") {
        format = OpeningsChess960;
      } else {
        return fail(error, "--openings format=", "pgn, epd or chess960", value.c_str());
      }
    } else if (key == "order") {
      if (value != "sequential" && value != "random") {
        return fail(error, "--openings order=", "sequential or random", value.c_str());
      }
      config->random_order = value == "random";
    } else if (key == "plies") {
      if (!tool_read_int(value.c_str(), 0, 10000, &config->plies)) {
        return fail(error, "--openings plies=", "a whole number from 0 to 10000", value.c_str());
      }
    } else if (key == "start") {
      if (!tool_read_int(value.c_str(), 1, 100000000, &config->start)) {
        return fail(error, "--openings start=", "a whole number from 1", value.c_str());
      }
    } else {
      return fail(error, "--openings", "file=, format=, order=, plies= or start=", setting.c_str());
    }
  }
  // Without format= the name decides: ".epd" means EPD, and any other ending is taken for PGN.
  if (format == OpeningsNone && !config->openings.empty()) {
    format = ends_with(config->openings, ".epd") ? OpeningsEpd : OpeningsPgn;
  }
  if (format == OpeningsNone) return fail(error, "--openings", "file=FILE", nullptr);
  // The 960 start positions are made from their numbers, so a file beside them is a contradiction,
  // including one named by an earlier --openings.
  if (format == OpeningsChess960 && !config->openings.empty()) {
    return fail(error, "--openings format=chess960", "no file", config->openings.c_str());
  }
  config->openings_format = format;
  return true;
}

// key=value settings of --draw and --resign into the named fields.
struct int_setting_t {
  // Compared exactly, with case.
  const char* key;
  // The range handed to tool_read_int, also quoted in the error message.
  int low, high;
  // The config field to fill. It is written as soon as its setting is read, so after a failure
  // some fields may already be changed; the caller then gives up the whole config.
  int* value;
};

// Every key in `keys` must appear, in any order, and a repeated one takes its last value.
// `two_sided` is null for a flag without that switch; where it exists it is optional and keeps the
// caller's value when not given.
bool read_int_settings(const char* flag, const std::vector<std::string>& settings,
                       const std::vector<int_setting_t>& keys, bool* two_sided,
                       std::string* error) {
  // Runs parallel to `keys`, so that a setting left out can be named at the end instead of leaving
  // a rule half configured.
  std::vector<bool> seen(keys.size(), false);
  for (const std::string& setting : settings) {
    const size_t equals = setting.find('=');
    const std::string key = equals == std::string::npos ? "" : setting.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
    bool known = false;
    for (size_t k = 0; k < keys.size(); k++) {
      if (key != keys[k].key) continue;
      known = true;
      seen[k] = true;
      if (!tool_read_int(value.c_str(), keys[k].low, keys[k].high, keys[k].value)) {
        return fail(error, std::string(flag) + " " + key + "=",
                    "a whole number from " + std::to_string(keys[k].low) + " to " +
                        std::to_string(keys[k].high),
                    value.c_str());
      }
    }
    if (two_sided != nullptr && key == "twosided") {
      if (value != "true" && value != "false") {
        return fail(error, std::string(flag) + " twosided=", "true or false", value.c_str());
      }
      *two_sided = value == "true";
      known = true;
    }
    // Also catches a word without an equals sign: its key is empty and matches nothing. The
    // message lists what the flag takes, for --draw "movenumber=N movecount=N score=N".
    if (!known) {
      std::string expected;
      for (const int_setting_t& k : keys) expected += std::string(k.key) + "=N ";
      if (two_sided != nullptr) expected += "twosided=true|false";
      return fail(error, flag, expected, setting.c_str());
    }
  }
  for (size_t k = 0; k < keys.size(); k++) {
    if (!seen[k]) return fail(error, flag, std::string(keys[k].key) + "=N", nullptr);
  }
  return true;
}

}  // namespace

// Looks at every argument before any parsing, so help is given even when the rest of the line is
// incomplete or wrong.
bool match_args_wants_help(int argc, char** argv) {
  for (int i = 0; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

void match_args_help(FILE* out) {
  fputs(
      "usage: quillfin-tool match --engine SETTING... --engine SETTING... [--each SETTING...] "
      "[options]\n"
      "Plays two UCI engines against each other and prints the games' results, the Elo\n"
      "difference with its 95% interval, LOS and, with --sprt, the test's verdict.\n\n",
      out);
  // The flag, then its explanation from column HelpColumn on, wrapped at HelpWidth; a flag
  // too long for the column has a line of its own.
  const size_t HelpColumn = 28, HelpWidth = 100;
  for (const help_row_t& row : HelpRows) {
    std::string line = std::string("  ") + row.flag;
    // The extra 1 keeps at least one blank between flag and text. "--adjudicate-draw M N CP" makes
    // a line of 26 characters and stays; one of 28 or more is printed by itself and the text
    // starts below it.
    if (line.size() + 1 > HelpColumn) {
      fprintf(out, "%s\n", line.c_str());
      line.clear();
    }
    // Pads up to the text column, whether the flag is still on the line or was printed above.
    line.resize(HelpColumn, ' ');
    size_t start = 0;
    const std::string text = row.text;
    while (start < text.size()) {
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      // The second test stops a word wider than the space from printing an empty line first: it
      // goes over the width on a line of its own.
      if (line.size() + word.size() + 1 > HelpWidth && line.size() > HelpColumn) {
        fprintf(out, "%s\n", line.c_str());
        line.assign(HelpColumn, ' ');
      }
      // A line longer than the column already holds a word, so only words after the first get a
      // blank before them.
      if (line.size() > HelpColumn) line += ' ';
      line += word;
      start = end + 1;
    }
    // The loop prints a line only when the next word does not fit, so the last one is still
    // waiting here.
    fprintf(out, "%s\n", line.c_str());
  }
  fputs(
      "\nExit status: 0 when the match is complete (or the test decided), 1 when an engine,\n"
      "the openings or a file cannot be used, 2 for bad arguments, 130 (143) after Ctrl-C\n"
      "(SIGTERM).\n",
      out);
}

// Shows times in seconds whatever form they were typed in: "40/1:30+0.5" comes back as
// "40/90+0.5". match_run compares the texts of both engines to decide whether to print one limit
// or two.
std::string match_args_limit_text(const match_limit_t* limit) {
  char text[96];
  auto seconds = [](int64_t us) {
    char number[32];
    snprintf(number, sizeof number, "%g", us / 1e6);
    return std::string(number);
  };
  switch (limit->kind) {
    case LimitClock:
      // Moves and increment are left out when they are 0. The temporary strings behind the c_str()
      // calls live until the end of this statement, long enough for snprintf to copy them.
      snprintf(text, sizeof text, "%s%s%s",
               limit->moves > 0 ? (std::to_string(limit->moves) + "/").c_str() : "",
               seconds(limit->base_us).c_str(),
               limit->increment_us > 0 ? ("+" + seconds(limit->increment_us)).c_str() : "");
      return text;
    case LimitMoveTime:
      return seconds(limit->base_us) + "/move";
    case LimitNodes:
      return std::to_string(limit->nodes) + " nodes";
    case LimitDepth:
      return "depth " + std::to_string(limit->depth);
    default:
      return "-";
  }
}

// Resets `config` before reading, so nothing of an earlier parse survives and `argv` must not
// point into that same config's strings. tool_match relies on this when it parses a second time
// with the arguments saved in a state file, and sets the state name and seed again afterwards.
bool match_args_parse(int argc, char** argv, match_config_t* config, std::string* error) {
  *config = match_config_t();
  for (match_engine_t& engine : config->engines) engine.limit = match_limit_t();
  config->margin_us = 0;
  // In microseconds, like the other times in the config: 60 seconds.
  config->move_timeout_us = 60000000;
  config->openings_format = OpeningsNone;
  // Stands for no limit. It cannot be 0, since --plies 0 is a valid request.
  config->plies = -1;
  config->start = 1;
  config->random_order = false;
  config->seed_given = false;
  config->seed = 0;
  config->chess960 = false;
  config->games = 2;
  config->concurrency = 1;
  config->report = 10;
  config->sprt = false;
  config->elo0 = config->elo1 = 0;
  config->alpha = config->beta = 0.05;
  // The flags accept no move count below 1, so a 0 here can only mean that the rule was not asked
  // for.
  config->draw_move_number = config->draw_moves = config->draw_score = 0;
  config->resign_moves = config->resign_score = 0;
  config->resign_two_sided = false;
  config->max_moves = 0;
  // Kept word for word: this list, less --resume and its file, is what a state file's arguments
  // are compared with when a match is taken up again.
  for (int i = 0; i < argc; i++) config->args.push_back(argv[i]);

  // Gathers --each and the --tc, --st, --nodes and --depth flags in command line order, so a later
  // time control replaces an earlier one.
  match_engine_t each;
  each.limit = match_limit_t();
  // Settings of the key=value form wait here, because an --each further along the line must still
  // be applied before them.
  std::vector<std::string> engine_settings[2];
  bool shorthand[2] = {false, false};
  int engines = 0;
  // True when `count` more arguments follow. With argc 5 and the flag at 4, one value is already
  // too many, and the error names what was expected.
  auto need = [&](int i, int count, const char* flag, const char* expected) {
    if (i + count < argc) return true;
    fail(error, flag, expected, nullptr);
    return false;
  };
  for (int i = 0; i < argc; i++) {
    const std::string arg = argv[i];
    const char* flag = argv[i];
    if (arg == "--engine") {
      if (engines == 2) return fail(error, flag, "two engines, not three", nullptr);
      const int e = engines++;
      std::vector<std::string> settings = settings_after(argc, argv, &i);
      if (settings.empty()) return fail(error, flag, "cmd=PROGRAM or a command", nullptr);
      // The shorthand: a command, then NAME=VALUE options.
      const std::string& first = settings[0];
      const size_t equals = first.find('=');
      const std::string key = equals == std::string::npos ? "" : first.substr(0, equals);
      // The first word alone picks the form, so the key=value form has to open with cmd= or name=.
      // Anything else is run as a command, with UCI options after it.
      if (key != "cmd" && key != "name") {
        shorthand[e] = true;
        match_engine_t* engine = &config->engines[e];
        // A command with a blank goes through the shell. The "exec" makes the shell replace itself
        // with the engine, so the process started is the engine and not a shell waiting on it.
        engine->argv = first.find(' ') == std::string::npos
                           ? std::vector<std::string>{first}
                           : std::vector<std::string>{"/bin/sh", "-c", "exec " + first};
        for (size_t k = 1; k < settings.size(); k++) {
          const size_t at = settings[k].find('=');
          if (at == std::string::npos || at == 0) {
            return fail(error, flag, "NAME=VALUE options after the command", settings[k].c_str());
          }
          engine->options.emplace_back(settings[k].substr(0, at), settings[k].substr(at + 1));
        }
      } else {
        engine_settings[e] = settings;
      }
    } else if (arg == "--each") {
      const std::vector<std::string> settings = settings_after(argc, argv, &i);
      if (settings.empty()) return fail(error, flag, "settings", nullptr);
      if (!read_engine_settings(settings, true, &each, error)) return false;
    } else if (arg == "--tc" || arg == "--st" || arg == "--nodes" || arg == "--depth") {
      const std::string key = arg.substr(2);
      if (!need(i, 1, flag, LimitExpected[limit_kind_of_key(key)])) return false;
      bool ok = true;
      // The result can be ignored: the key is one of the four that read_limit knows, and `ok`
      // reports on the value.
      read_limit(key, argv[i + 1], &each.limit, &ok);
      if (!ok) return fail(error, flag, LimitExpected[limit_kind_of_key(key)], argv[i + 1]);
      i++;
    } else if (arg == "--time-margin") {
      int ms;
      if (!need(i, 1, flag, "milliseconds")) return false;
      if (!tool_read_int(argv[i + 1], 0, 1000000, &ms)) {
        return fail(error, flag, "milliseconds from 0 to 1000000", argv[i + 1]);
      }
      // Widened before the multiplication: 1000000 ms makes 1000000000 microseconds, and the field
      // is 64 bits wide.
      config->margin_us = int64_t(ms) * 1000;
      i++;
    } else if (arg == "--move-timeout") {
      double seconds;
      if (!need(i, 1, flag, "seconds")) return false;
      if (!tool_read_double(argv[i + 1], 0.001, 1e6, &seconds)) {
        return fail(error, flag, "seconds from 0.001", argv[i + 1]);
      }
      config->move_timeout_us = microseconds(seconds);
      i++;
    } else if (arg == "--openings") {
      if (!read_openings(settings_after(argc, argv, &i), config, error)) return false;
    } else if (arg == "--plies") {
      // Writes the same field as plies= of --openings, so the later of the two counts.
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_int(argv[i + 1], 0, 10000, &config->plies)) {
        return fail(error, flag, "a whole number from 0 to 10000", argv[i + 1]);
      }
      i++;
    } else if (arg == "--seed") {
      long long seed;
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_long(argv[i + 1], 0, INT64_MAX, &seed)) {
        return fail(error, flag, "a whole number from 0", argv[i + 1]);
      }
      // A seed implies the random order. An order=sequential in a later --openings switches it off
      // again, since both write the same field.
      config->random_order = true;
      config->seed_given = true;
      config->seed = static_cast<uint64_t>(seed);
      i++;
    } else if (arg == "--variant") {
      if (!need(i, 1, flag, "standard or fischerandom")) return false;
      const std::string variant = argv[++i];
      // "chess960" is taken as another name for fischerandom.
      if (variant != "standard" && variant != "fischerandom" && variant != "chess960") {
        return fail(error, flag, "standard or fischerandom", argv[i]);
      }
      config->chess960 = variant != "standard";
    } else if (arg == "--games") {
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_int(argv[i + 1], 1, GamesMax, &config->games)) {
        return fail(error, flag, "a whole number from 1 to " + std::to_string(GamesMax),
                    argv[i + 1]);
      }
      i++;
    } else if (arg == "--concurrency") {
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_int(argv[i + 1], 1, ConcurrencyMax, &config->concurrency)) {
        return fail(error, flag, "a whole number from 1 to " + std::to_string(ConcurrencyMax),
                    argv[i + 1]);
      }
      i++;
    } else if (arg == "--pgn" || arg == "--log" || arg == "--resume" || arg == "--tb") {
      if (!need(i, 1, flag, "a file name")) return false;
      // An empty name in the config means that the file was not asked for, so an empty argument
      // would silently switch the feature off.
      if (argv[i + 1][0] == '\0') {
        return fail(error, flag, arg == "--tb" ? "a folder" : "a file name", nullptr);
      }
      (arg == "--pgn"   ? config->pgn
       : arg == "--log" ? config->log
       : arg == "--tb"  ? config->tb_path
                        : config->state) = argv[++i];
    } else if (arg == "--report") {
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_int(argv[i + 1], 1, GamesMax, &config->report)) {
        return fail(error, flag, "a whole number of pairs from 1", argv[i + 1]);
      }
      i++;
    } else if (arg == "--sprt") {
      if (!need(i, 2, flag, "ELO0 ELO1")) return false;
      // The comparison comes last, after both numbers have been read. Equal values are refused
      // along with reversed ones.
      if (!tool_read_double(argv[i + 1], -2000, 2000, &config->elo0) ||
          !tool_read_double(argv[i + 2], -2000, 2000, &config->elo1) ||
          config->elo1 <= config->elo0) {
        return fail(error, flag, "ELO0 ELO1, two Elo values with ELO0 < ELO1", nullptr);
      }
      config->sprt = true;
      i += 2;
    } else if (arg == "--alpha" || arg == "--beta") {
      double p;
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_double(argv[i + 1], 1e-9, 0.5, &p)) {
        return fail(error, flag, "a probability above 0, at most 0.5", argv[i + 1]);
      }
      (arg == "--alpha" ? config->alpha : config->beta) = p;
      i++;
    } else if (arg == "--draw") {
      if (!read_int_settings(flag, settings_after(argc, argv, &i),
                             {{"movenumber", 1, 10000, &config->draw_move_number},
                              {"movecount", 1, 10000, &config->draw_moves},
                              {"score", 0, 100000, &config->draw_score}},
                             nullptr, error)) {
        return false;
      }
    } else if (arg == "--resign") {
      // Cleared first, so that a --resign without twosided= does not inherit the two-sided rule of
      // an earlier --adjudicate-win.
      config->resign_two_sided = false;
      if (!read_int_settings(flag, settings_after(argc, argv, &i),
                             {{"movecount", 1, 10000, &config->resign_moves},
                              {"score", 1, 100000, &config->resign_score}},
                             &config->resign_two_sided, error)) {
        return false;
      }
    } else if (arg == "--adjudicate-draw") {
      if (!need(i, 3, flag, "MOVE N CP")) return false;
      if (!tool_read_int(argv[i + 1], 1, 10000, &config->draw_move_number) ||
          !tool_read_int(argv[i + 2], 1, 10000, &config->draw_moves) ||
          !tool_read_int(argv[i + 3], 0, 100000, &config->draw_score)) {
        return fail(error, flag, "MOVE N CP, three whole numbers", nullptr);
      }
      i += 3;
    } else if (arg == "--adjudicate-win") {
      if (!need(i, 2, flag, "N CP")) return false;
      if (!tool_read_int(argv[i + 1], 1, 10000, &config->resign_moves) ||
          !tool_read_int(argv[i + 2], 1, 100000, &config->resign_score)) {
        return fail(error, flag, "N CP, two whole numbers", nullptr);
      }
      // This form has no switch for it: agreement of both engines is part of its meaning.
      config->resign_two_sided = true;
      i += 2;
    } else if (arg == "--max-moves") {
      if (!need(i, 1, flag, "a number")) return false;
      if (!tool_read_int(argv[i + 1], 1, 100000, &config->max_moves)) {
        return fail(error, flag, "a whole number from 1", argv[i + 1]);
      }
      i++;
    } else {
      // Also reached by a stray word left behind a flag that takes a fixed number of values, as
      // the "5" in "--games 4 5".
      return fail(error, "match", "a flag (see --help)", argv[i]);
    }
  }

  // --resume alone takes every other argument from the state file: checked by the caller.
  if (engines == 0 && !config->state.empty()) return true;
  // A --resume without engines has already returned above, its config incomplete on purpose. One
  // engine, or none without --resume, ends here.
  if (engines != 2) return fail(error, "--engine", "two engines", nullptr);
  for (int e = 0; e < 2; e++) {
    match_engine_t* engine = &config->engines[e];
    // Only now are the --each settings complete, so both branches start from them and lay the
    // engine's own on top.
    if (!shorthand[e]) {
      // --each first, then the engine's own settings over it
      engine->dir = each.dir;
      engine->options = each.options;
      engine->limit = each.limit;
      if (!read_engine_settings(engine_settings[e], false, engine, error)) return false;
      // Catches a missing cmd= in both of its forms: no argv at all, or the empty placeholder that
      // args= put in the program's place.
      if (engine->argv.empty() || engine->argv[0].empty()) {
        return fail(error, "--engine", "cmd=PROGRAM", nullptr);
      }
    } else {
      // Copied aside because the next line overwrites the list. Adding them back through
      // set_option lets Hash=64 here replace a Hash from --each, and leaves one entry where a name
      // was given twice.
      std::vector<std::pair<std::string, std::string>> own = engine->options;
      engine->options = each.options;
      for (const auto& option : own) set_option(engine, option.first, option.second);
      if (engine->dir.empty()) engine->dir = each.dir;
      // The shorthand takes only UCI options after the command, so its time control comes from
      // --each or the common flags.
      engine->limit = each.limit;
    }
    // Checked per engine after the merge, since one may have its own limit while the other has
    // none.
    if (engine->limit.kind == LimitNone) {
      return fail(error, "engine " + std::to_string(e + 1),
                  "a time control: tc=, st=, nodes= or depth= (or --tc, --st, --nodes, --depth)",
                  nullptr);
    }
  }
  // Done last, so it replaces any other value given for this option, and both engines play the
  // variant that the match uses.
  if (config->chess960) {
    for (match_engine_t& engine : config->engines) set_option(&engine, "UCI_Chess960", "true");
  }
  // Has to wait for the end of the line, because --variant may come after --openings.
  if (config->openings_format == OpeningsChess960 && !config->chess960) {
    return fail(error, "--openings format=chess960", "--variant fischerandom", nullptr);
  }
  return true;
}
