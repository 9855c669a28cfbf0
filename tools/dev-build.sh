#!/usr/bin/env bash
# Developer shortcut: tools/run-tests.sh into a build folder of your own.
exec bash "$(dirname "${BASH_SOURCE[0]}")/run-tests.sh" "$(pwd)/${1:-build}"
