#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The in-process figures beside their naive versions, from the CSV that
# kvalitor_bench writes with --benchmark_out_format=csv:
#   bench/ratios.sh RESULTS.csv
# prints, per pair, both CPU times and how many times faster the one in use
# is.
set -euo pipefail

results=${1:?usage: bench/ratios.sh RESULTS.csv}

# naive benchmark | the one in use | what it is
pairs=(
  "BM_RenderFrame640x480PixelByPixel|BM_RenderFrame640x480|planes to RGB, 640 x 480"
  "BM_PutImageNaive/0|BM_PutImage/0/0|put image, 640 x 350 at column 0"
  "BM_PutImageNaive/5|BM_PutImage/5/0|put image, 635 x 350 at column 5"
  "BM_PickTasksEntryByEntry/32767/13000|BM_PickTasks/32767/13000|drawing 13000 of 32767 tasks"
)

echo "Against the naive versions ($(nproc) CPUs; CPU time per iteration)"
for pair in "${pairs[@]}"; do
  IFS='|' read -r naive now what <<< "$pair"
  awk -F, -v naive="\"$naive\"" -v now="\"$now\"" -v what="$what" '
    function ns(time, unit) {
      return time * (unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1)
    }
    $1 == naive { before = ns($4, $5) }
    $1 == now { after = ns($4, $5) }
    END {
      if (before == "" || after == "" || after == 0) {
        printf "%-44s not measured\n", what
      } else {
        printf "%-44s naive %.3g ms, now %.3g ms: %.1fx\n", what, before / 1e6, after / 1e6,
          before / after
      }
    }' "$results"
done
