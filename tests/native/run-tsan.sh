#!/usr/bin/env bash
# ThreadSanitizer run of the streaming cycle on real threads (build/tsan).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZ_SANITIZE=thread >/dev/null
cmake --build build/tsan -j "$(nproc)" --target threaded_streaming_test >/dev/null
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build/tsan -R ThreadedStreaming --output-on-failure
