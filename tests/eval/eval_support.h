// Shared set-up of the evaluation tests: the start-up tables, the evaluation tables at
// given weights, positions from FEN text, and colour-mirrored FEN text.
#pragma once

#include <string>

#include "board/board.h"
#include "board/fen.h"
#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/score.h"
#include "eval/weight.h"
#include "movegen/attack.h"
#include "shell/setoption.h"
#include "shell/startup.h"

// The fixed tables of start-up, once per process.
inline void eval_test_startup() {
  static bool done = false;
  if (done) return;
  done = true;
  setoption_defaults();
  setoption_apply("Use NNUE", "false");  // these tests are of the hand-written evaluation
  startup_fill_tables();
}

// The evaluation tables at the given percentages (100 = normal), tables cleared.
inline void eval_test_weights(int material = 100, int activity = 100, int king = 100,
                              int pawns = 100, int passed = 100) {
  eval_test_startup();
  pawn_init_weight(weight_from_percent(pawns));
  material_init_weight(weight_from_percent(material));
  pst_build_weights(weight_from_percent(pawns), weight_from_percent(activity),
                    weight_from_percent(king));
  score_init_weights(weight_from_percent(activity), weight_from_percent(king),
                     weight_from_percent(passed));
}

// The FEN of the colour-mirrored position: ranks flipped, colours of all men exchanged,
// the other side to move, castling rights exchanged, the en-passant square mirrored.
inline std::string fen_mirror(const std::string& fen) {
  size_t end = fen.find(' ');
  std::string placement = fen.substr(0, end);
  std::string rest = end == std::string::npos ? "" : fen.substr(end + 1);

  std::string ranks[8];
  int rank = 0;
  for (char c : placement) {
    if (c == '/') rank++;
    else ranks[rank] += c;
  }
  std::string mirrored;
  for (int r = 7; r >= 0; r--) {
    for (char c : ranks[r]) {
      if (c >= 'a' && c <= 'z') mirrored += static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z') mirrored += static_cast<char>(c - 'A' + 'a');
      else mirrored += c;
    }
    if (r > 0) mirrored += '/';
  }

  // Side, castling, en passant; counters are kept.
  std::string fields[3];
  std::string tail;
  size_t pos = 0;
  for (int i = 0; i < 3; i++) {
    size_t next = rest.find(' ', pos);
    fields[i] = rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    pos = next == std::string::npos ? rest.size() : next + 1;
  }
  tail = rest.substr(pos);

  std::string side = fields[0] == "w" ? "b" : "w";
  std::string castle;
  if (fields[1] == "-" || fields[1].empty()) {
    castle = "-";
  } else {
    const char order[] = "KQkq";
    for (char want : std::string(order)) {
      char source =
          want >= 'a' ? static_cast<char>(want - 'a' + 'A') : static_cast<char>(want - 'A' + 'a');
      if (fields[1].find(source) != std::string::npos) castle += want;
    }
  }
  std::string ep = fields[2];
  if (ep.size() == 2) ep[1] = static_cast<char>('1' + '8' - ep[1]);
  if (ep.empty()) ep = "-";

  std::string out = mirrored + " " + side + " " + castle + " " + ep;
  if (!tail.empty()) out += " " + tail;
  return out;
}
