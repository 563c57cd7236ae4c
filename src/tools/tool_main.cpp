#include <cstdio>
#include <cstring>
#include "board/hash.h"
#include "board/move_do.h"
#include "board/piece.h"
#include "board/square.h"
#include "movegen/attack.h"
#include "tools/book_show.h"
int main(int argc, char** argv) {
  square_init(); piece_init(); value_init(); hash_init(); move_do_init(); attack_init();
  if (argc >= 2 && strcmp(argv[1], "book") == 0) return book_main(argc - 1, argv + 1);
  fprintf(stderr, "usage\n"); return 2;
}
