#!/usr/bin/env bash
# Runs a command under a private X server of its own, with the screen every
# window test and screenshot of the project is made for.
#
#   bash tools/xvfb.sh COMMAND [ARGUMENTS...]
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
