// quillfin-tool: the developer tool. One row per subcommand; each takes the arguments
// after its name and returns the exit status, or ToolBadUsage for bad arguments.
#include <cstdio>
#include <cstring>

#include "shell/startup.h"
#include "tools/bench.h"
#include "tools/book_show.h"
#include "tools/datagen.h"
#include "tools/eval_tool.h"
#include "tools/match.h"
#include "tools/perft.h"
#include "tools/tool.h"
#include "tools/train.h"

namespace {

// A row drives both lookup and help; usage begins with the command's name because it is printed
// straight after the program's name.
struct tool_command_t {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// usage_all and main both walk this table, so a new row is enough to make a subcommand callable
// and listed. Lookup takes the first row whose name matches exactly.
const tool_command_t ToolCommands[] = {
    {"perft", tool_perft, "perft [--chess960] DEPTH [FEN]"},
    {"key", tool_key, "key [--chess960] FEN"},
    {"see", tool_see, "see [--chess960] FEN MOVE"},
    {"eval", tool_eval, "eval [--chess960] [--classic] FEN"},
    {"bench", tool_bench, "bench [DEPTH] [THREADS] [NAME=VALUE...]"},
    {"book", book_main, "book build OUT PGN... [--plies N] [--min-count N] | book show BOOK [FEN]"},
    {"match", tool_match,
     "match --engine name=NAME cmd=PROGRAM [option.NAME=VALUE...] [tc=...] --engine ... "
     "[--each SETTING...] [--tc [MOVES/]BASE[+INC] | --st S | --nodes N | --depth N] "
     "[--openings file=FILE [format=pgn|epd|chess960] [order=sequential|random] [plies=N] "
     "[start=N]] [--variant fischerandom] [--games N] [--concurrency N] [--pgn OUT] "
     "[--log FILE] [--resume STATE] [--report N] [--sprt ELO0 ELO1 [--alpha A] [--beta B]] "
     "[--draw movenumber=M movecount=N score=CP] [--resign movecount=N score=CP] [--tb PATH] "
     "[--max-moves N] [--help]"},
    {"datagen", tool_datagen,
     "datagen --out FILE [--engine CMD] [--option NAME=VALUE]... [--nodes N | --depth N] "
     "[--threads N] [--games N] [--positions N] [--seed N] [--random-plies N] "
     "[--max-opening-score CP] [--score-limit CP] [--max-plies N] [--hash MB] [--progress S]"},
    {"train", tool_train,
     "train --out FILE|FOLDER [--hidden N] [--buckets N] [--epochs N] [--batch N] [--lr X] "
     "[--lr-step N] [--lr-gamma X] [--lambda X] [--validation X] [--threads N] [--seed N] "
     "[--scale N] [--max-positions N] [--init NETFILE] [--quiet] DATA..."},
};

// The separator starts as a blank and becomes " | " after the first row. Returns 2, the status for
// bad usage, so that main can pass it straight on.
int usage_all() {
  fprintf(stderr, "usage: quillfin-tool COMMAND ARGS...; commands:");
  const char* separator = " ";
  for (const tool_command_t& command : ToolCommands) {
    fprintf(stderr, "%s%s", separator, command.usage);
    separator = " | ";
  }
  fputc('\n', stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_all();
  for (const tool_command_t& command : ToolCommands) {
    if (strcmp(argv[1], command.name) != 0) continue;
    // Runs once the name is known and before the command starts, so a missing or unknown name gets
    // its usage text without this work.
    startup_fill_tables();
    int status = command.run(argc - 2, argv + 2);
    // ToolBadUsage is -1 and is turned into status 2 here; other results, such as 0 or 1, become
    // the exit status as they are.
    if (status == ToolBadUsage) {
      fprintf(stderr, "usage: quillfin-tool %s\n", command.usage);
      return 2;
    }
    return status;
  }
  // Reached when no row has the name.
  return usage_all();
}
