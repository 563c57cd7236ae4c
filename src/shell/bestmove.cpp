#include "shell/bestmove.h"

#include "base/output.h"
#include "board/move.h"
#include "search/report.h"
#include "search/search.h"

void send_best_move() {
  search_send_progress();

  // A position without legal moves has no best move: UCI's null move says so.
  char move[MoveStringSize] = "0000";
  if (SearchBest.root_move != NoMove) move_to_string(SearchBest.root_move, move, sizeof move);

  int reply = SearchBest.line[1];
  if (SearchBest.root_move != NoMove && SearchBest.line[0] == SearchBest.root_move &&
      reply != NoMove && reply != NullMove) {
    char ponder[MoveStringSize];
    move_to_string(reply, ponder, sizeof ponder);
    send("bestmove %s ponder %s", move, ponder);
  } else {
    send("bestmove %s", move);
  }
}
