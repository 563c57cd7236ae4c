#!/bin/sh
# A UCI engine that never answers "go": it waits on a child process and ignores "quit",
# so only a kill ends it. With an argument it writes the child's process id to that file.
while read -r line; do
  case "$line" in
    uci) echo "id name Sleeper"; echo "uciok" ;;
    isready) echo "readyok" ;;
    go*)
      sleep 300 &
      if [ -n "$1" ]; then echo $! > "$1"; fi
      trap '' TERM INT
      wait ;;
  esac
done
