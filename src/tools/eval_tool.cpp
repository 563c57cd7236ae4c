/*
 * Evaluates one FEN and prints the result. tool_eval strips its flags, joins the remaining words
 * into one FEN, has eval_tool_init build the tables, and only then reads the position into the
 * shared EvalBoard. Output then goes one of two ways: the network's value with the engine's own,
 * or the table of terms that eval_tool_print writes from a single eval_detail call.
 */
#include "tools/eval_tool.h"

#include <cstring>

#include "board/fen.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/score.h"
#include "eval/nnue.h"
#include "shell/setoption.h"
#include "tools/tool.h"

namespace {

enum { FenTextSize = 4096 };

// Boards hold a key stack of several thousand entries: keep them off the stack.
board_t EvalBoard;

}  // namespace

// The weights go first: the option defaults are set and handed down before the table builders run,
// because the tables are made from them.
void eval_tool_init() {
  setoption_defaults();
  setoption_hand_down_weights();
  // The engine's one-time initialisation order for the evaluation.
  pawn_init();
  material_init();
  pst_build();
  score_init();
}

void eval_tool_print(const board_t* board, FILE* out) {
  eval_detail_t d;
  eval_detail(board, &d);
  std::fprintf(out, "material      opening %6d  endgame %6d\n", d.material[Opening],
               d.material[Endgame]);
  std::fprintf(out, "piece-square  opening %6d  endgame %6d\n", d.pst[Opening], d.pst[Endgame]);
  std::fprintf(out, "pawns         opening %6d  endgame %6d\n", d.pawns[Opening], d.pawns[Endgame]);
  std::fprintf(out, "pieces        opening %6d  endgame %6d\n", d.pieces[Opening],
               d.pieces[Endgame]);
  // King safety has one figure, shown in the opening column; the terms around it have two.
  std::fprintf(out, "king safety   opening %6d\n", d.king_safety);
  std::fprintf(out, "passed pawns  opening %6d  endgame %6d\n", d.passed[Opening],
               d.passed[Endgame]);
  std::fprintf(out, "patterns      opening %6d  endgame %6d\n", d.patterns[Opening],
               d.patterns[Endgame]);
  std::fprintf(out, "total         opening %6d  endgame %6d\n", d.total[Opening], d.total[Endgame]);
  std::fprintf(out, "phase %d\n", d.phase);
  std::fprintf(out, "scale white %d black %d\n", d.scale[0], d.scale[1]);
  std::fprintf(out, "blend %d\n", d.blend);
  std::fprintf(out, "eval %d\n", d.value);
}

int tool_eval(int argc, char** argv) {
  bool chess960 = false, classic = false;
  // The flags may come in either order or repeat, but only ahead of the FEN: the first other word
  // ends the loop.
  while (argc > 0 && (strcmp(argv[0], "--chess960") == 0 || strcmp(argv[0], "--classic") == 0)) {
    if (strcmp(argv[0], "--classic") == 0) classic = true;
    else chess960 = true;
    argc--;
    argv++;
  }
  if (argc < 1) return ToolBadUsage;
  char fen[FenTextSize];
  if (!tool_join_args(argc, argv, fen, sizeof fen)) return ToolBadUsage;
  eval_tool_init();  // before the board is read: its piece-square sums come from Pst
  board_from_fen(&EvalBoard, fen, chess960);
  if (UseNnue && !classic) {
    // The network's own value, then the engine's: the same under the draw rules.
    std::printf("network %s\n", NetworkName);
    std::printf("network value %d\n", nnue_evaluate(&EvalBoard));
    std::printf("eval %d\n", eval(&EvalBoard));
  } else {
    eval_tool_print(&EvalBoard, stdout);
  }
  return 0;
}
