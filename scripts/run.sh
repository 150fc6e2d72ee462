#!/usr/bin/env bash
# Starts the built program in its own folder (build/bin): the remembered signatory names,
# Bazy/3.txt to Bazy/8.txt, are named relative to the folder the program is started from,
# so started there they lie in the same Bazy as 1.txt, 2.txt and 9.txt.
set -euo pipefail
cd "$(dirname "$0")/../build/bin"
exec ./brivna
