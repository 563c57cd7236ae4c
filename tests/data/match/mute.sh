#!/bin/sh
# A program that is no UCI engine: it exits at the first line it reads.
read -r line
exit 0
