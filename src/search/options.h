// The options that the search reads, as one typed record. The command loop fills it
// through search_set_options, each value already clamped to its option's range; the
// search reads it at every search start.
#pragma once

// The three settings of "NullMove Pruning" and "Verification Search".
enum {
  SearchModeAlways = 0,
  SearchModeSome = 1,  // "Fail High" (null move only above beta) / "Endgame" (verify there)
  SearchModeNever = 2,
};

struct search_options_t {
  int null_mode;                    // "NullMove Pruning": SearchModeAlways .. SearchModeNever
  int null_reduction;               // "NullMove Reduction", 1 .. 3
  int verification_mode;            // "Verification Search": SearchModeAlways .. SearchModeNever
  int verification_reduction;       // "Verification Reduction", 1 .. 6
  bool history_pruning;             // "History Pruning"
  int history_threshold;            // "History Threshold", percent 0 .. 100
  bool futility_pruning;            // "Futility Pruning"
  int futility_base;                // "Futility Base", 0 .. 500
  int futility_step;                // "Futility Step", 0 .. 100
  int futility_depth;               // "Futility Depth", 0 .. 5
  bool delta_pruning;               // "Delta Pruning"
  int delta_margin;                 // "Delta Margin", 0 .. 500
  int quiescence_check_plies;       // "Quiescence Check Plies", 0 .. 2
  bool quiescence_capture_pruning;  // "Quiescence Capture Pruning"
  int threads;                      // "Threads", 1 .. 256
  int multipv;                      // "MultiPV", 1 .. 256
  bool limit_strength;              // "UCI_LimitStrength"
  int elo;                          // "UCI_Elo", 1350 .. 2450
  bool own_book;                    // "OwnBook"
  bool chess960;                    // "UCI_Chess960"
  bool classic_search;              // "Classic Search"
};

// The values the next search uses.
extern search_options_t SearchOptions;

// Replaces SearchOptions; only while no search runs.
void search_set_options(const search_options_t* options);
