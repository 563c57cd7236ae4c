// The table files of a SyzygyPath: the list of folders read and reported part by part,
// every table file checked (its name, its header, then a probe in a child process), and
// the accepted ones gathered as links in a private folder, the only one the probing
// library is given. Verdicts are kept by file name, size and modification time, so that
// setting the same folders again reads no file twice.
#pragma once

enum {
  TbFolderSize = 4096,  // a folder's name, its terminator included
  TbPartsMax = 64,      // parts of a path list beyond these are dropped
};

// Splits a ':'-separated path list into its parts, without the blanks around each part;
// empty parts are dropped. Returns the number of parts kept (at most TbPartsMax).
int tb_path_split(const char* path, char parts[][TbFolderSize], int max);

// Checks the tables of every part of `path`, sending one "info string" line per part and
// one per refused file, and links the accepted ones into the private folder, whose name it
// writes into `folder` (TbFolderSize bytes). Returns the largest number of men among the
// accepted tables (0: none, and `folder` holds no table).
int tb_files_gather(const char* path, char* folder);

// Forgets every verdict (the next check reads each file again).
void tb_files_forget();
