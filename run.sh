#!/usr/bin/env bash
# Installs what is missing, builds the program, makes an empty data folder beside it when there
# is none, and starts it. Arguments go to the program ("./run.sh /L" writes the exchange log).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target scales scales-empty-tables scale-sim

program=build/app/scales
data="$(dirname "$program")/Data"
if [ ! -d "$data" ]; then
    build/tools/empty-tables/scales-empty-tables "$data"
fi
exec "$program" "$@"
