#include "search/report.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>

#include "base/output.h"
#include "base/system.h"
#include "board/move.h"
#include "search/limits.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/trans.h"
#include "tb/tb.h"

enum { PvTextSize = 512 };

namespace {

void (*InputPoll)() = nullptr;  // the command loop's look at its waiting input

}  // namespace

void search_set_input_poll(void (*poll)()) { InputPoll = poll; }

void search_update_current() {
  double elapsed = stopwatch_elapsed_real(&SearchCurrent.clock);
  if (elapsed < 0.0) elapsed = 0.0;
  SearchCurrent.elapsed = elapsed;
  SearchCurrent.total_nodes = SearchCurrent.nodes + threads_nodes();
  threads_report_main_nodes(SearchCurrent.nodes);
  SearchCurrent.total_tb_hits = SearchCurrent.tb_hits + threads_tb_hits();
  // From the milliseconds that the lines show, so that nps agrees with their time and
  // nodes figures from the first millisecond on.
  const double milliseconds = std::floor(elapsed * 1000.0 + 0.5);
  SearchCurrent.nps =
      milliseconds > 0.0 ? double(SearchCurrent.total_nodes) * 1000.0 / milliseconds : 0.0;
  SearchCurrent.cpu_load = stopwatch_cpu_usage(&SearchCurrent.clock, threads_count());
}

// Writes the moves of `line` up to its end (NoMove, or NullMove which never belongs to a
// line) into `text`; a move is written only while it fits whole.
static void pv_to_text(const uint16_t* line, char* text, int size) {
  int length = 0;
  text[0] = '\0';
  for (int i = 0; i < PlyLimit; i++) {
    int move = line[i];
    if (move == NoMove || move == NullMove) break;
    int blank = length > 0 ? 1 : 0;
    int room = size - length - blank;
    if (room < MoveStringSize) break;
    if (blank) text[length++] = ' ';
    move_to_string(move, text + length, room);
    while (text[length] != '\0') length++;
  }
}

// " tbhits N" while endgame tables are open, nothing otherwise.
static void tb_hits_text(char* text, int size) {
  text[0] = '\0';
  if (tb_largest() > 0)
    snprintf(text, size, " tbhits %lld", (long long)SearchCurrent.total_tb_hits);
}

// One "info depth" line for the line of root move `move`; `rank` (from 1) adds the
// "multipv" field when several lines are shown.
static void send_pv_line(int depth, int rank, int move, int score, int bound,
                         const uint16_t* line) {
  char pv[PvTextSize];
  pv_to_text(line, pv, PvTextSize);

  // In the endgame tables the root move's table score is shown unless a mate is proven.
  int shown = tb_root_score(move, score);
  int mate = search_mate_count(shown);
  const char* bound_text = "";
  if (bound == BoundLower) bound_text = " lowerbound";
  if (bound == BoundUpper) bound_text = " upperbound";
  char multipv[24] = "";
  if (rank > 0) snprintf(multipv, sizeof multipv, " multipv %d", rank);
  char tb_hits[32];
  tb_hits_text(tb_hits, sizeof tb_hits);
  send("info depth %d seldepth %d%s score %s %d%s time %.0f nodes %lld%s pv %s", depth,
       SearchCurrent.sel_depth, multipv, mate != 0 ? "mate" : "cp", mate != 0 ? mate : shown,
       bound_text, SearchCurrent.elapsed * 1000.0, (long long)SearchCurrent.total_nodes, tb_hits,
       pv);
}

void search_update_best() {
  if (SearchInfo.thread_index != 0) return;  // a helper's lines are its own affair
  search_update_current();
  send_pv_line(SearchBest.at_depth, 0, SearchBest.root_move, SearchBest.score, SearchBest.bound,
               SearchBest.line);
  search_note_best();
}

void search_note_best() {
  if (SearchBest.at_depth > 1) {
    if (SearchBest.score < SearchRoot.prev_score - 49) {
      SearchRoot.dropped = true;
      SearchRoot.obvious_move = false;
      SearchRoot.stop_pending = false;
    } else {
      SearchRoot.dropped = false;
    }
  }
}

void search_send_multipv() {
  search_update_current();
  int shown = SearchMulti.shown < SearchMulti.count ? SearchMulti.shown : SearchMulti.count;
  for (int i = 0; i < shown; i++) {
    send_pv_line(SearchMulti.depth, i + 1, SearchMulti.line[i][0], SearchMulti.score[i], BoundExact,
                 SearchMulti.line[i]);
  }
}

void search_send_progress() {
  char tb_hits[32];
  tb_hits_text(tb_hits, sizeof tb_hits);
  send("info time %.0f nodes %lld nps %.0f%s cpuload %.0f", SearchCurrent.elapsed * 1000.0,
       (long long)SearchCurrent.total_nodes, SearchCurrent.nps, tb_hits,
       SearchCurrent.cpu_load * 1000.0);
  send("info hashfull %.0f", trans_hashfull(threads_fresh()));
}

void search_check() {
  if (SearchInfo.thread_index != 0) {
    // A helper: it reports its figures and ends its search with the main thread's.
    if (threads_helper_check()) {
      longjmp(SearchInfo.abort_point, 1);
    }
    return;
  }
  search_update_current();

  if (SearchCurrent.elapsed >= SearchInfo.last_report + 1.0) {
    SearchInfo.last_report = SearchCurrent.elapsed;
    search_send_progress();
  }

  // The commands that arrived meanwhile ("stop", "ponderhit", "isready", ...).
  if (InputPoll != nullptr) InputPoll();

  limits_in_search();
  if (SearchInfo.may_abort && (SearchInfo.stop_requested || limits_budget_spent() ||
                               (SearchRoot.stop_pending && !SearchLimits.until_stopped))) {
    longjmp(SearchInfo.abort_point, 1);
  }
}
