#include "tools/tool.h"

#include <cstring>

bool tool_join_args(int count, char** args, char* text, int size) {
  int pos = 0;
  for (int i = 0; i < count; i++) {
    const int length = static_cast<int>(std::strlen(args[i]));
    if (pos + length + 1 > size) return false;
    if (i > 0) text[pos - 1] = ' ';
    std::memcpy(text + pos, args[i], length);
    pos += length + 1;
    text[pos - 1] = '\0';
  }
  if (count == 0) {
    if (size < 1) return false;
    text[0] = '\0';
  }
  return true;
}

bool tool_read_int(const char* text, int min, int max, int* value) {
  if (*text == '\0') return false;
  long long n = 0;
  for (const char* c = text; *c != '\0'; c++) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + (*c - '0');
    if (n > max) return false;
  }
  if (n < min) return false;
  *value = static_cast<int>(n);
  return true;
}

bool tool_take_chess960(int* argc, char*** argv) {
  if (*argc < 1 || std::strcmp((*argv)[0], "--chess960") != 0) return false;
  (*argc)--;
  (*argv)++;
  return true;
}
