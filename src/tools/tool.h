// Shared parts of the developer tool's subcommands.
#pragma once

// Subcommand result for bad arguments: the dispatcher prints the row's usage line on
// standard error and exits with status 2.
enum { ToolBadUsage = -1 };

// Joins args[0..count-1] with single blanks into `text` (a FEN given as several
// arguments); false when it does not fit.
bool tool_join_args(int count, char** args, char* text, int size);
// Reads a whole decimal number in [min, max] (digits only); false for anything else.
bool tool_read_int(const char* text, int min, int max, int* value);
bool tool_read_long(const char* text, long long min, long long max, long long* value);
// Reads a decimal number with an optional sign and fraction in [min, max]; false for
// anything else (an exponent, "inf" and "nan" included).
bool tool_read_double(const char* text, double min, double max, double* value);
// Takes a leading "--chess960" off the arguments: true when it was there. The FEN is then
// read with Chess960 castling rights and castles are written as the king taking its rook.
bool tool_take_chess960(int* argc, char*** argv);
